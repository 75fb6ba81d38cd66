// A small HTTP server on 127.0.0.1 for capture tests: fixed routes, optional delays, its own thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class QTcpServer;

namespace testpages {

struct Route {
    Route(QByteArray body_ = {}, QByteArray contentType_ = "text/html; charset=utf-8", int status_ = 200,
        int delayMs_ = 0, QList<QPair<QByteArray, QByteArray>> headers_ = {})
        : body(std::move(body_))
        , contentType(std::move(contentType_))
        , status(status_)
        , delayMs(delayMs_)
        , headers(std::move(headers_))
    {
    }
    QByteArray body;
    QByteArray contentType;
    int status;
    int delayMs; ///< before the response starts
    QList<QPair<QByteArray, QByteArray>> headers;
};

/// Serves the routes given before start(); anything else is a 404.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void addRoute(const QByteArray& path, Route route);
    void addPage(const QByteArray& path, const QByteArray& html) { addRoute(path, Route {html}); }
    /// Starts listening on a free loopback port; false when it cannot.
    bool start();
    quint16 port() const { return m_port; }
    QString url(const QByteArray& path) const;
    /// How many requests reached this path.
    int hits(const QByteArray& path) const;

    /// A port on which nothing listens (bound once, then released).
    static quint16 closedPort();

private:
    friend class ServerWorker;
    QHash<QByteArray, Route> m_routes;
    mutable QMutex m_mutex;
    QHash<QByteArray, int> m_hits;
    QThread m_thread;
    class ServerWorker* m_worker = nullptr;
    quint16 m_port = 0;
};

/// A page of solid blocks `height` CSS pixels tall (at least one viewport).
QByteArray tallPage(int height, const QByteArray& title = "page");

} // namespace testpages
