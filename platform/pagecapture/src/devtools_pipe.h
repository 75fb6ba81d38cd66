// The DevTools protocol over a browser's debugging pipe: NUL-framed JSON commands out, replies
// and events in. Reading and parsing run on a thread of their own (a screenshot arrives as one
// message of many megabytes); parsed messages are handed to the owner's thread through its
// event loop, so every handler runs on that thread while it pumps events.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pagecapture {

using Json = nlohmann::json;

/// The answer to one command.
struct Reply {
    bool ok = false;
    std::string error; ///< the protocol's error message when !ok
    Json result;
    QByteArray payload; ///< whatever the command's preparer produced on the reading thread
};

class DevToolsPipe : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(Reply& reply)>;
    /// Runs on the reading thread on a successful reply before it is handed over; may move data
    /// out of the result into the payload (a screenshot is decoded here, not on the UI thread).
    using Preparer = std::function<void(Json& result, QByteArray& payload)>;
    using EventHandler = std::function<void(const std::string& method, const std::string& sessionId, Json& params)>;

    /// Takes ownership of both descriptors: `writeFd` carries commands to the browser, `readFd`
    /// its replies and events.
    DevToolsPipe(int writeFd, int readFd, QObject* parent = nullptr);
    ~DevToolsPipe() override;
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    /// Sends a command; `onReply` runs once on the owner's thread unless the pipe closes first.
    /// Returns the command id, or 0 when the pipe is closed.
    int send(const std::string& method, Json params, const std::string& sessionId = {}, ReplyHandler onReply = {},
        Preparer prepare = {});
    /// Forgets the handler of a command whose answer no longer matters.
    void forget(int id);

    void setEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }
    /// Runs once on the owner's thread when the browser's end of the pipe is gone.
    void setClosedHandler(std::function<void()> handler) { m_onClosed = std::move(handler); }
    bool isOpen() const { return m_open; }

    /// Stops reading and closes both descriptors; no handler runs afterwards.
    void close();

    /// Largest message accepted from the browser; a bigger one closes the pipe.
    static constexpr size_t kMaxMessageBytes = size_t(768) << 20;

private:
    void readLoop();
    void deliver(std::shared_ptr<Json> message, std::shared_ptr<QByteArray> payload);
    void onReaderClosed();
    void flushWrites();

    int m_writeFd = -1;
    int m_readFd = -1;
    int m_wakeFd[2] = {-1, -1};
    bool m_open = true;
    int m_nextId = 1;
    std::map<int, ReplyHandler> m_handlers;
    std::mutex m_prepMutex; // guards m_preparers (read by the reading thread)
    std::map<int, Preparer> m_preparers;
    std::string m_outBuffer;
    QSocketNotifier* m_writeNotifier = nullptr;
    EventHandler m_onEvent;
    std::function<void()> m_onClosed;
    std::thread m_reader;
};

} // namespace pagecapture
