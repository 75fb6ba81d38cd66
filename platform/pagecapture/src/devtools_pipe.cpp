// DevTools pipe transport: framing, the reading thread, command ids and reply routing.
#include "devtools_pipe.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string_view>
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
        timespec zero {};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) { }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

} // namespace

DevToolsPipe::DevToolsPipe(int writeFd, int readFd, QObject* parent)
    : QObject(parent)
    , m_writeFd(writeFd)
    , m_readFd(readFd)
{
    ::fcntl(m_writeFd, F_SETFL, ::fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
    // A screenshot is hundreds of kilobytes to megabytes: a larger pipe lets the browser hand it
    // over in a few writes instead of stalling every 64 KB for the reader. Best effort.
    ::fcntl(m_readFd, F_SETPIPE_SZ, 1 << 20);
    if (::pipe2(m_wakeFd, O_CLOEXEC) != 0) {
        m_open = false;
        return;
    }
    m_writeNotifier = new QSocketNotifier(m_writeFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flushWrites(); });
    m_reader = std::thread([this] {
        pthread_setname_np(pthread_self(), "DevToolsReader");
        readLoop();
    });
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

int DevToolsPipe::send(
    const std::string& method, Json params, const std::string& sessionId, ReplyHandler onReply, Preparer prepare)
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

namespace {

// A screenshot reply is almost all base64 text. Running it through the JSON lexer costs more than
// the rest of the reading together, so for large messages the one string value under "data" is
// cut out, the small remainder parsed, and the text put back with a plain copy. Anything that
// does not fit this shape exactly goes through the full parser.
constexpr size_t kFastPathBytes = size_t(64) << 10;

Json parseMessage(const char* begin, const char* end)
{
    const size_t size = size_t(end - begin);
    if (size >= kFastPathBytes) {
        static constexpr std::string_view kKey = "\"data\":\"";
        const std::string_view text(begin, size);
        const size_t key = text.find(kKey);
        if (key != std::string_view::npos && text.find(kKey, key + kKey.size()) == std::string_view::npos) {
            const size_t from = key + kKey.size();
            const size_t to = text.find('"', from);
            // No escapes inside: the value ends at the first quote and is taken as it stands.
            if (to != std::string_view::npos && text.substr(from, to - from).find('\\') == std::string_view::npos) {
                // The value is replaced by a marker no browser sends; finding the marker under
                // result.data afterwards shows that the cut was that value and no other.
                static constexpr std::string_view kMarker = "\\u0000cut\\u0001";
                std::string rest;
                rest.reserve(size - (to - from) + kMarker.size());
                rest.append(text.substr(0, from));
                rest.append(kMarker);
                rest.append(text.substr(to));
                Json message = Json::parse(rest, nullptr, false);
                auto result = message.is_object() ? message.find("result") : message.end();
                if (result != message.end() && result->is_object()) {
                    auto data = result->find("data");
                    if (data != result->end() && data->is_string()
                        && data->get_ref<const std::string&>() == std::string_view("\0cut\1", 5)) {
                        *data = std::string(text.substr(from, to - from));
                        return message;
                    }
                }
            }
        }
    }
    return Json::parse(begin, end, nullptr, false);
}

} // namespace

void DevToolsPipe::readLoop()
{
    // One buffer for the life of the pipe: bytes [0, used) are read, messages are taken from its
    // front. It grows to the largest message seen and is not zero-filled on every read.
    std::string buffer(size_t(1) << 20, '\0');
    size_t used = 0;
    size_t scan = 0; // where the search for the next terminator resumes
    constexpr size_t kMinRead = size_t(256) << 10;
    for (;;) {
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return; // close() asked us to stop: nothing more is delivered
        if (!fds[0].revents) continue;

        if (buffer.size() - used < kMinRead)
            buffer.resize(std::min(std::max(buffer.size() * 2, used + kMinRead), kMaxMessageBytes + kMinRead));
        ssize_t n;
        do {
            n = ::read(m_readFd, buffer.data() + used, buffer.size() - used);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            break; // end of file or a read error: the browser is gone
        }
        used += size_t(n);

        size_t start = 0;
        while (scan < used) {
            const void* nul = std::memchr(buffer.data() + scan, '\0', used - scan);
            if (!nul) break;
            const size_t end = size_t(static_cast<const char*>(nul) - buffer.data());
            auto message = std::make_shared<Json>(parseMessage(buffer.data() + start, buffer.data() + end));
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
            std::memmove(buffer.data(), buffer.data() + start, used - start);
            used -= start;
        }
        scan = used;
        if (used > kMaxMessageBytes) {
            qCWarning(lcPipe) << "DevTools message over the size limit; dropping the browser";
            break;
        }
        // After an unusually large message the memory goes back.
        if (used == 0 && buffer.size() > (size_t(64) << 20)) {
            std::string(size_t(1) << 20, '\0').swap(buffer);
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { onReaderClosed(); }, Qt::QueuedConnection);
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
