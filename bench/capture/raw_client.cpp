// Minimal raw DevTools client used as the capture benchmark's reference.
#include "raw_client.h"

#include "browser_process.h"
#include "proc_stats.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace capturebench {

using Json = nlohmann::json;
using pagecapture::BrowserProcess;

namespace {

// Speaks to one browser over its pipe pair, one JSON message per NUL-terminated chunk; each worker
// thread has its own Connection, so none of its state is shared.
class Connection {
public:
    explicit Connection(BrowserProcess& p)
        : m_p(p)
    {
    }

    bool write(const Json& m)
    {
        std::string s = m.dump();
        // The NUL byte is the message delimiter on the pipe.
        s.push_back('\0');
        size_t off = 0;
        // A write may take fewer bytes than asked; the loop resumes at `off` until the whole
        // message is out, and gives up on an error or a zero-byte write.
        while (off < s.size()) {
            const ssize_t n = ::write(m_p.writeFd, s.data() + off, s.size() - off);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return true;
    }
    // Next whole message, or null at end of file.
    bool next(Json* out)
    {
        for (;;) {
            // A message already buffered is returned before any read, since one read can bring
            // several.
            const size_t end = m_buffer.find('\0');
            if (end != std::string::npos) {
                *out = Json::parse(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(end), nullptr, false);
                m_buffer.erase(0, end + 1);
                return true;
            }
            // A read may end mid-message; the partial tail stays in m_buffer until its NUL
            // arrives.
            char chunk[1 << 16];
            const ssize_t n = ::read(m_p.readFd, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, size_t(n));
        }
    }
    bool call(const std::string& method, Json params, const std::string& session, Json* result)
    {
        // Ids rise per connection, so a reply is matched to its request by id alone.
        const int id = ++m_id;
        Json m = {{"id", id}, {"method", method}, {"params", std::move(params)}};
        // Browser-level commands (the Target ones) go without a session; page commands carry the
        // session from attachToTarget.
        if (!session.empty()) m["sessionId"] = session;
        if (!write(m)) return false;
        Json r;
        // Every other message read while waiting, events included, is dropped.
        while (next(&r)) {
            if (r.value("id", 0) == id) {
                // An error reply fails the call and leaves `result` untouched.
                if (r.contains("error")) return false;
                if (result) *result = std::move(r["result"]);
                return true;
            }
        }
        return false;
    }
    bool waitFor(const std::string& method)
    {
        Json r;
        // Skips replies and other events until the named event arrives; false if the pipe ends
        // first.
        while (next(&r))
            if (r.value("method", std::string()) == method) return true;
        return false;
    }

private:
    BrowserProcess& m_p;
    std::string m_buffer;
    int m_id = 0;
};

} // namespace

double descendantsCpu()
{
    return bench::descendantsCpu();
}

RawResult runRawClient(const QStringList& urls, int browsers, int quality, int delayMs, int memoryEveryMs)
{
    RawResult result;
    const QString exe = pagecapture::findBrowserExecutable(nullptr);
    std::vector<BrowserProcess> procs(static_cast<size_t>(browsers));
    std::vector<std::unique_ptr<Connection>> conns;
    std::vector<std::string> sessions(static_cast<size_t>(browsers));
    // Start-up is not measured: browsers and their tabs are made first.
    for (int b = 0; b < browsers; ++b) {
        pagecapture::launchBrowser(exe, &procs[size_t(b)], nullptr);
        conns.push_back(std::make_unique<Connection>(procs[size_t(b)]));
        Connection& c = *conns.back();
        Json r;
        // Each browser gets one blank tab, reused for every page it captures.
        c.call("Target.createTarget", {{"url", "about:blank"}}, {}, &r);
        const std::string target = r.value("targetId", std::string());
        // flatten makes the tab's messages travel on the same pipe, tagged with the session id.
        c.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, {}, &r);
        sessions[size_t(b)] = r.value("sessionId", std::string());
        // Enabling the Page domain is what makes the browser send Page.loadEventFired.
        c.call("Page.enable", Json::object(), sessions[size_t(b)], nullptr);
        c.call("Emulation.setDeviceMetricsOverride",
            {{"width", 1024}, {"height", 768}, {"deviceScaleFactor", 1}, {"mobile", false}}, sessions[size_t(b)],
            nullptr);
    }
    // The threads share one counter: each fetch-and-increment claims the next URL, so every URL is
    // taken once and a faster browser takes more pages.
    std::atomic<int> nextPage {0}, done {0}, failed {0};
    // Taken after start-up, so launching the browsers and making their tabs is not counted.
    const double browsers0 = descendantsCpu();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int b = 0; b < browsers; ++b) {
        threads.emplace_back([&, b] {
            Connection& c = *conns[size_t(b)];
            const std::string& s = sessions[size_t(b)];
            // Each thread stops once the counter passes the last URL; the counter may end one past
            // the size per thread.
            for (int i; (i = nextPage++) < urls.size();) {
                Json r;
                // A navigation counts as failed if the call fails or its reply holds errorText;
                // only then is the load event awaited.
                bool ok = c.call("Page.navigate", {{"url", urls[i].toStdString()}}, s, &r) && !r.contains("errorText")
                    && c.waitFor("Page.loadEventFired");
                if (ok && delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                ok = ok && c.call("Page.getLayoutMetrics", Json::object(), s, &r);
                if (ok) {
                    const double h = r["cssContentSize"].value("height", 768.0);
                    // Rounded up, then held between 768 and 16384: a content height of 3500.2
                    // gives 3501, 500 gives 768, 20000 gives 16384.
                    const int height = std::min(16384, int(std::ceil(std::max(768.0, h))));
                    Json clip = {{"x", 0}, {"y", 0}, {"width", 1024}, {"height", height}, {"scale", 1}};
                    // Capturing beyond the viewport is asked for only when the clip is taller than
                    // the 768-pixel viewport.
                    ok = c.call("Page.captureScreenshot",
                        {{"format", "jpeg"}, {"quality", quality}, {"clip", clip},
                            {"captureBeyondViewport", height > 768}},
                        s, &r);
                    if (ok) {
                        // The image is decoded only to check it is not empty; the bytes are not
                        // kept.
                        const std::string& b64 = r["data"].get_ref<const std::string&>();
                        ok = !QByteArray::fromBase64(QByteArray::fromRawData(b64.data(), qsizetype(b64.size())))
                                  .isEmpty();
                    }
                }
                (ok ? done : failed)++;
            }
        });
    }
    // Its own browsers' memory only: the program's pool may still have browsers of its own.
    std::atomic<bool> capturing {true};
    std::atomic<long> peakKb {0};
    std::thread sampler;
    if (memoryEveryMs > 0) {
        sampler = std::thread([&] {
            while (capturing) {
                // One process table per pass, from which each browser's live descendants
                // (renderers and the like) are found and their PSS summed.
                const QList<bench::ProcessEntry> table = bench::processTable();
                long kb = 0;
                for (const BrowserProcess& p : procs) {
                    kb += bench::pssKb(int(p.pid));
                    for (int pid : bench::liveDescendants(table, int(p.pid)))
                        kb += bench::pssKb(pid);
                }
                peakKb = std::max(peakKb.load(), kb);
                // Sleeps in 10 ms steps so the end of capturing is noticed soon instead of after a
                // whole interval.
                for (int waited = 0; waited < memoryEveryMs && capturing; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // Workers are joined before the sampler is told to stop, so sampling covers the whole capture.
    for (auto& t : threads)
        t.join();
    capturing = false;
    if (sampler.joinable()) sampler.join();
    result.peakBrowsersKb = peakKb;
    // Read after both joins, so the figure also includes the sampler's final wait of up to about
    // 10 ms.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.browserCpu = descendantsCpu() - browsers0;
    result.pages = done;
    result.failures = failed;
    // The browsers are ended only after the figures are taken, so their shutdown is not measured.
    for (auto& p : procs)
        pagecapture::endBrowser(p, 0);
    return result;
}

} // namespace capturebench
