// The loopback page server of the end-to-end run.
#include "page_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace batchtest {

// A worker that lives on PageServer's own thread owns a loopback TCP server on a free port. It
// buffers each connection's bytes until a blank line ends the request headers, then looks the path
// up in the owner's page table under the owner's mutex and writes a 200 or 404 response before
// closing. start() must run first: it starts the thread, moves the worker there and waits for
// listen(). The destructor deletes the worker on that thread before stopping it.
class PageServerWorker : public QObject {
public:
    explicit PageServerWorker(PageServer* owner)
        : m_owner(owner)
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server->serverPort();
    }

private:
    void serve(QTcpSocket* socket)
    {
        // One buffer per socket, kept until the whole header block has arrived, so a request that
        // comes in several pieces is joined here.
        QByteArray& pending = m_buffers[socket];
        pending += socket->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Only the request line is parsed, and its second word is the path: "GET /a.html HTTP/1.1"
        // gives "/a.html". A line without a second word gives an empty path, which is then looked
        // up like any other.
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QByteArray path = requestLine.value(1);
        PageServer::Page page;
        bool found = false;
        QByteArray notFound;
        {
            // The page is copied out under the lock, so the test thread can add pages while
            // requests are being served.
            QMutexLocker lock(&m_owner->m_mutex);
            auto it = m_owner->m_pages.find(path);
            found = it != m_owner->m_pages.end();
            if (found) page = *it;
            notFound = m_owner->m_notFound;
        }
        // Such a socket is kept open until the client closes it.
        if (found && page.silent) return; // held open, never answered
        QByteArray response = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        const QByteArray body = found ? page.html : notFound;
        response += "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (found && page.delayMs > 0) {
            // The client may have given up and closed the connection by then.
            QTimer::singleShot(page.delayMs, this, [socket = QPointer<QTcpSocket>(socket), response] {
                if (socket && socket->state() == QAbstractSocket::ConnectedState) answer(socket, response);
            });
            return;
        }
        answer(socket, response);
    }

    static void answer(QTcpSocket* socket, const QByteArray& response)
    {
        socket->write(response);
        socket->disconnectFromHost();
    }

    PageServer* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

PageServer::PageServer() = default;

// The worker's server and sockets belong to the server thread, so the worker is deleted there and
// this call waits for it; only then is the thread stopped.
PageServer::~PageServer()
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void PageServer::addPage(const QByteArray& path, const QByteArray& html)
{
    QMutexLocker lock(&m_mutex);
    m_pages.insert(path, Page {html, false, 0});
}

void PageServer::addSlowPage(const QByteArray& path, const QByteArray& html, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_pages.insert(path, Page {html, false, delayMs});
}

void PageServer::addSilent(const QByteArray& path)
{
    QMutexLocker lock(&m_mutex);
    m_pages.insert(path, Page {{}, true, 0});
}

void PageServer::setNotFoundPage(const QByteArray& html)
{
    QMutexLocker lock(&m_mutex);
    m_notFound = html;
}

bool PageServer::start()
{
    m_thread.start();
    m_worker = new PageServerWorker(this);
    m_worker->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

QString PageServer::url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + QString::fromLatin1(path);
}

quint16 PageServer::closedPort()
{
    // The port is one a probe listener has just given up, so nothing here listens on it; 9 is
    // returned if even the probe cannot listen.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 9;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace batchtest
