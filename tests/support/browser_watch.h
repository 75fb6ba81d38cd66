// Watches the browser processes a test's captures start: each browser is a child of the test
// process leading its own process group, and its helpers stay in that group.
#pragma once

#include <QSet>
#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace testenv {

class BrowserWatch {
public:
    /// Samples the process table every 50 ms while the event loop runs.
    BrowserWatch();

    void sample();
    int groupsSeen() const { return int(m_groups.size()); }
    /// The most browsers alive at one sample.
    int mostAtOnce() const { return m_mostAtOnce; }
    /// Peak memory of the browsers together (proportional set sizes, so the pages a browser's
    /// processes share count once) and of this process, in kB, over the samples taken with
    /// `measureMemory` on (memory is read every tenth sample, about twice a second).
    qint64 peakBrowsersKb() const { return m_peakBrowsersKb; }
    qint64 peakSelfKb() const { return m_peakSelfKb; }
    void measureMemory(bool on) { m_measure = on; }
    /// Processes still alive (zombies included) in any group seen.
    std::vector<int> left() const;

private:
    QTimer m_timer;
    QSet<int> m_groups;
    int m_mostAtOnce = 0;
    bool m_measure = false;
    int m_samples = 0;
    qint64 m_peakBrowsersKb = 0, m_peakSelfKb = 0;
};

/// Pumps events until `done` answers true or `ms` milliseconds pass; false on the time-out.
bool waitFor(const std::function<bool()>& done, int ms);

} // namespace testenv
