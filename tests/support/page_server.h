// A small HTTP server on 127.0.0.1 for the end-to-end run: fixed pages, a 404, a page that
// answers late and one that never answers. It runs on its own thread, so pages are served while the run is busy.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace batchtest {

class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    /// A page served with status 200.
    void addPage(const QByteArray& path, const QByteArray& html);
    /// A page served with status 200 only after `delayMs` milliseconds.
    void addSlowPage(const QByteArray& path, const QByteArray& html, int delayMs);
    /// A path that receives no answer at all (the connection is held open).
    void addSilent(const QByteArray& path);
    /// The body of the 404 answer to every path not added.
    void setNotFoundPage(const QByteArray& html);
    /// Listens on a free loopback port; false when it cannot.
    bool start();
    QString url(const QByteArray& path) const;

    /// A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    friend class PageServerWorker;
    struct Page {
        QByteArray html;
        bool silent = false;
        int delayMs = 0;
    };
    QHash<QByteArray, Page> m_pages;
    QByteArray m_notFound = "<html><body style='background:#0000ff'>Not found</body></html>";
    QMutex m_mutex;
    QThread m_thread;
    class PageServerWorker* m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace batchtest
