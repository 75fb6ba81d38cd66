// Loopback HTTP server for capture tests.
#include "loopback_server.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testpages {

// Runs on the owner's thread after start(). It accepts loopback connections and reads each request
// up to the end of its headers. It then looks up the route under the owner's mutex, counts the
// hit, and answers once before closing.
class ServerWorker : public QObject {
public:
    explicit ServerWorker(LoopbackServer* owner)
        : m_owner(owner)
    {
    }

    // Must run on the worker's thread, as start() arranges, so that the QTcpServer created here
    // belongs to that thread. Port 0 lets the system pick a free port.
    bool listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so every pending one
            // is taken.
            while (QTcpSocket* s = m_server->nextPendingConnection())
                serve(s);
        });
        return m_server->listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server ? m_server->serverPort() : 0; }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Headers can arrive over several readyRead calls, so bytes gather per socket until
            // the blank line that ends them. A request body is never read.
            QByteArray& buffer = m_pending[socket];
            buffer += socket->readAll();
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            // For "GET /a?x=1 HTTP/1.1" the second field is "/a?x=1". It becomes "/a" once the
            // query is cut below, so it matches the route "/a" and counts toward its hits.
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray("/");
            const int q = path.indexOf('?');
            if (q >= 0) path.truncate(q);
            Route route;
            bool found = false;
            {
                QMutexLocker lock(&m_owner->m_mutex);
                auto it = m_owner->m_routes.constFind(path);
                if (it != m_owner->m_routes.constEnd()) {
                    route = *it;
                    found = true;
                }
                // Hits count every request, 404 answers included, and hits() reads them from the
                // test's thread.
                m_owner->m_hits[path] += 1;
            }
            if (!found) route = Route {"not found", "text/plain", 404};
            // The socket can be deleted by deleteLater after a disconnect while a delayed reply
            // waits. The guard then turns null and the reply is dropped.
            QPointer<QTcpSocket> guard(socket);
            auto respond = [guard, route] {
                if (!guard) return;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
                head += "Content-Type: " + route.contentType + "\r\n";
                head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
                // no-store asks the client not to cache, so repeated loads reach the server again.
                // Connection: close matches the disconnect after one response.
                head += "Cache-Control: no-store\r\nConnection: close\r\n";
                for (const auto& h : route.headers)
                    head += h.first + ": " + h.second + "\r\n";
                head += "\r\n";
                guard->write(head + route.body);
                guard->disconnectFromHost();
            };
            if (route.delayMs > 0)
                QTimer::singleShot(route.delayMs, socket, respond);
            else
                respond();
        });
    }

    LoopbackServer* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

LoopbackServer::LoopbackServer() = default;

// The worker, its server and its sockets live on m_thread, so they are deleted there while this
// thread blocks. Only then is the thread stopped.
LoopbackServer::~LoopbackServer()
{
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

void LoopbackServer::addRoute(const QByteArray& path, Route route)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, std::move(route));
}

// The thread must be running before the blocking call, or the call would never return. listen()
// runs on the worker thread, and m_port is set before start() returns.
bool LoopbackServer::start()
{
    m_thread.start();
    m_worker = new ServerWorker(this);
    m_worker->moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            ok = m_worker->listen();
            m_port = m_worker->port();
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

QString LoopbackServer::url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
}

int LoopbackServer::hits(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_hits.value(path);
}

// Binding port 0 and closing at once yields a port that was free a moment ago and now has no
// listener.
quint16 LoopbackServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One 100-pixel block for each full 100 requested, with at least one: height 250 gives two blocks,
// 200 pixels tall. Colours alternate so that neighbouring blocks differ.
QByteArray tallPage(int height, const QByteArray& title)
{
    QByteArray html = "<!doctype html><html><head><title>" + title
        + "</title><style>body{margin:0}div{height:100px}</style></head><body>";
    const int blocks = std::max(1, height / 100);
    for (int i = 0; i < blocks; ++i)
        html += "<div style=\"background:" + QByteArray(i % 2 ? "#3060c0" : "#f0d020") + "\">" + QByteArray::number(i)
            + "</div>";
    html += "</body></html>";
    return html;
}

} // namespace testpages
