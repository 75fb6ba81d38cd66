// DevTools pipe transport: framing, the reading thread, command ids and reply routing.
#include "devtools_pipe.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPipe, "tavrine.pagecapture.pipe", QtWarningMsg)

namespace pagecapture {

namespace {

// Writing to a pipe whose reader died raises SIGPIPE, which would end the host program. The
// signal is blocked on this thread for the write and a pending one is consumed afterwards,
// so the process-wide disposition stays the host's business.
ssize_t writeNoSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int saved = errno;
    if (n < 0 && saved == EPIPE) {
        timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

} // namespace

DevToolsPipe::DevToolsPipe(int writeFd, int readFd, QObject* parent)
    : QObject(parent), m_writeFd(writeFd), m_readFd(readFd)
{
    ::fcntl(m_writeFd, F_SETFL, ::fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
    if (::pipe2(m_wakeFd, O_CLOEXEC) != 0) {
        m_open = false;
        return;
    }
    m_writeNotifier = new QSocketNotifier(m_writeFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flushWrites(); });
    m_reader = std::thread([this] { readLoop(); });
}

DevToolsPipe::~DevToolsPipe()
{
    close();
}

void DevToolsPipe::close()
{
    m_open = false;
    if (m_reader.joinable()) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeFd[1], &b, 1);
        m_reader.join();
    }
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    for (int* fd : {&m_writeFd, &m_readFd, &m_wakeFd[0], &m_wakeFd[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    m_handlers.clear();
    std::lock_guard lock(m_prepMutex);
    m_preparers.clear();
}

int DevToolsPipe::send(const std::string& method, Json params, const std::string& sessionId,
                       ReplyHandler onReply, Preparer prepare)
{
    if (!m_open) return 0;
    const int id = m_nextId++;
    Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    if (onReply) m_handlers.emplace(id, std::move(onReply));
    if (prepare) {
        std::lock_guard lock(m_prepMutex);
        m_preparers.emplace(id, std::move(prepare));
    }
    m_outBuffer += message.dump();
    m_outBuffer.push_back('\0');
    flushWrites();
    return id;
}

void DevToolsPipe::forget(int id)
{
    m_handlers.erase(id);
    std::lock_guard lock(m_prepMutex);
    m_preparers.erase(id);
}

void DevToolsPipe::flushWrites()
{
    while (!m_outBuffer.empty() && m_writeFd >= 0) {
        const ssize_t n = writeNoSigpipe(m_writeFd, m_outBuffer.data(), m_outBuffer.size());
        if (n > 0) {
            m_outBuffer.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_writeNotifier) m_writeNotifier->setEnabled(true);
            return;
        }
        // The browser's end is gone; the reading side reports the loss.
        qCDebug(lcPipe) << "write failed:" << strerror(errno);
        m_outBuffer.clear();
        break;
    }
    if (m_writeNotifier) m_writeNotifier->setEnabled(false);
}

void DevToolsPipe::readLoop()
{
    std::string buffer;
    size_t start = 0; // first byte of the message being assembled
    size_t scan = 0;  // where the search for its terminator resumes
    constexpr size_t kChunk = size_t(1) << 20;
    for (;;) {
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return; // close() asked us to stop: nothing more is delivered
        if (!fds[0].revents) continue;

        const size_t old = buffer.size();
        buffer.resize(old + kChunk);
        ssize_t n;
        do {
            n = ::read(m_readFd, buffer.data() + old, kChunk);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            buffer.resize(old);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            break; // end of file or a read error: the browser is gone
        }
        buffer.resize(old + size_t(n));

        size_t end;
        while ((end = buffer.find('\0', scan)) != std::string::npos) {
            auto message = std::make_shared<Json>(
                Json::parse(buffer.begin() + std::ptrdiff_t(start), buffer.begin() + std::ptrdiff_t(end), nullptr, false));
            start = scan = end + 1;
            if (message->is_discarded() || !message->is_object()) {
                qCWarning(lcPipe) << "unreadable DevTools message dropped";
                continue;
            }
            auto payload = std::make_shared<QByteArray>();
            auto idIt = message->find("id");
            if (idIt != message->end() && idIt->is_number_integer()) {
                Preparer prepare;
                {
                    std::lock_guard lock(m_prepMutex);
                    auto it = m_preparers.find(idIt->get<int>());
                    if (it != m_preparers.end()) {
                        prepare = std::move(it->second);
                        m_preparers.erase(it);
                    }
                }
                auto resultIt = message->find("result");
                if (prepare && resultIt != message->end()) {
                    try {
                        prepare(*resultIt, *payload);
                    } catch (...) {
                        payload->clear();
                    }
                }
            }
            deliver(std::move(message), std::move(payload));
        }
        if (start > 0) {
            buffer.erase(0, start);
            scan -= start;
            start = 0;
        }
        scan = buffer.size();
        if (buffer.size() > kMaxMessageBytes) {
            qCWarning(lcPipe) << "DevTools message over the size limit; dropping the browser";
            break;
        }
    }
    QMetaObject::invokeMethod(this, [this] { onReaderClosed(); }, Qt::QueuedConnection);
}

void DevToolsPipe::deliver(std::shared_ptr<Json> message, std::shared_ptr<QByteArray> payload)
{
    QMetaObject::invokeMethod(
        this,
        [this, message, payload] {
            if (!m_open) return;
            Json& m = *message;
            auto idIt = m.find("id");
            if (idIt != m.end() && idIt->is_number_integer()) {
                auto it = m_handlers.find(idIt->get<int>());
                if (it == m_handlers.end()) return;
                ReplyHandler handler = std::move(it->second);
                m_handlers.erase(it);
                Reply reply;
                auto err = m.find("error");
                if (err != m.end()) {
                    reply.ok = false;
                    reply.error = err->is_object() ? err->value("message", std::string("error")) : std::string("error");
                } else {
                    reply.ok = true;
                    auto res = m.find("result");
                    if (res != m.end()) reply.result = std::move(*res);
                    reply.payload = std::move(*payload);
                }
                handler(reply); // may destroy this pipe: nothing below touches it
                return;
            }
            auto methodIt = m.find("method");
            if (methodIt == m.end() || !methodIt->is_string() || !m_onEvent) return;
            const std::string method = methodIt->get<std::string>();
            const std::string session = m.value("sessionId", std::string());
            Json params = m.contains("params") ? std::move(m["params"]) : Json::object();
            auto handler = m_onEvent; // the handler may destroy this pipe
            handler(method, session, params);
        },
        Qt::QueuedConnection);
}

void DevToolsPipe::onReaderClosed()
{
    if (!m_open) return;
    m_open = false;
    m_handlers.clear();
    if (m_onClosed) {
        auto handler = m_onClosed; // the handler may destroy this pipe
        handler();
    }
}

} // namespace pagecapture
