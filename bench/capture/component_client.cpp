// The capture component driven directly, for comparison with what is built on it.
#include "component_client.h"

#include "proc_stats.h"
#include "raw_client.h"

#include "pagegrab_typelib.h"

#include "automation/client.h"
#include "automation/events.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace capturebench {

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

// One capture in flight: its object, the binding that receives its report, and the report itself;
// `code` stays 0 until a report with a non-zero code arrives, which is what the loop below polls
// for.
struct Capture {
    Dispatch object;
    EventBinding events;
    int code = 0;
    std::string text;
    QElapsedTimer since; ///< from SnapUrl
};

} // namespace

ComponentResult runComponentClient(const QStringList& urls, int concurrency, int quality, int delayMs)
{
    ComponentResult result;
    // One slot per capture in flight, and at least one even when `concurrency` is 0 or negative;
    // an empty slot means no capture is running there.
    std::vector<std::unique_ptr<Capture>> inFlight(static_cast<size_t>(std::max(concurrency, 1)));
    int next = 0;
    // Releases the slot's previous capture first, then leaves the slot empty once every URL has
    // been handed out, which is how the loop learns it is done.
    auto startSlot = [&](size_t i) {
        inFlight[i].reset();
        if (next >= urls.size()) return;
        auto c = std::make_unique<Capture>();
        c->object = Dispatch::create(tl::kProgId);
        Capture* raw = c.get();
        // Reads the report from the second argument (the code) and the first (the text); shorter
        // argument lists and code 0 are ignored, so `code` changes only on a real report. The raw
        // pointer stays valid while the slot owns the Capture.
        c->events.onPosition(1, [raw](std::span<Variant> a) {
            if (a.size() < 2 || a[1].toInt32() == 0) return;
            raw->code = a[1].toInt32();
            raw->text = a[0].toString();
        });
        // Connected before any call on the object, so the handler is in place when SnapUrl starts
        // the capture.
        c->events.connect(c->object.get());
        c->object.call(tl::id("SetAsync"), {Variant(int32_t(1))});
        c->object.call(tl::id("SetTimeOut"), {Variant(int32_t(40000))});
        c->object.call(tl::id("SetJPEGQuality"), {Variant(int32_t(quality))});
        c->object.call(tl::id("SetDelayTime"), {Variant(int32_t(delayMs))});
        c->since.start();
        c->object.call(tl::id("SnapUrl"), {Variant(urls[next++]), Variant("*")});
        inFlight[i] = std::move(c);
    };
    QElapsedTimer timer;
    timer.start();
    // RUSAGE_THREAD counts only the calling thread, which runs the event loop; it becomes `uiCpu`.
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF), ui0 = bench::cpuSeconds(RUSAGE_THREAD),
                 browsers0 = descendantsCpu();
    // With fewer URLs than slots, the surplus slots stay empty from the start.
    for (size_t i = 0; i < inFlight.size(); ++i)
        startSlot(i);
    for (;;) {
        bool any = false;
        for (size_t i = 0; i < inFlight.size(); ++i) {
            if (!inFlight[i]) continue;
            any = true;
            if (inFlight[i]->code == 0) continue;
            // Measured when this pass notices the report, so it includes the wait in
            // processEvents, not just the capture itself.
            result.slowestMs = std::max(result.slowestMs, inFlight[i]->since.nsecsElapsed() / 1e6);
            if (inFlight[i]->code == 1) {
                ++result.pages;
                result.bytes
                    += qint64(inFlight[i]->object.call(tl::id("GetImageBytes"), {Variant("*.jpg")}).bytes().size());
            } else if (result.failures++ == 0) {
                std::fprintf(stderr, "first failure: %s\n", inFlight[i]->text.c_str());
            }
            // Disconnected before startSlot destroys the object, so no report reaches a Capture
            // being freed.
            inFlight[i]->events.disconnect();
            startSlot(i);
        }
        if (!any) break;
        // Blocks until something arrives, as the program's run loop does. (The overload with a
        // time limit drops WaitForMoreEvents and would spin a core that the browsers need.)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.processCpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    result.uiCpu = bench::cpuSeconds(RUSAGE_THREAD) - ui0;
    result.browserCpu = descendantsCpu() - browsers0;
    return result;
}

} // namespace capturebench
