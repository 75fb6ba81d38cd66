// Watches the browser processes a test's captures start: each browser is a child of the test
// process leading its own process group, and its helpers stay in that group.
#pragma once

#include <QSet>
#include <QTimer>

#include <functional>
#include <vector>

namespace testenv {

class BrowserWatch {
public:
    /// Samples the process table every 50 ms while the event loop runs.
    BrowserWatch();

    void sample();
    int groupsSeen() const { return int(m_groups.size()); }
    /// Processes still alive (zombies included) in any group seen.
    std::vector<int> left() const;

private:
    QTimer m_timer;
    QSet<int> m_groups;
};

/// Pumps events until `done` answers true or `ms` milliseconds pass; false on the time-out.
bool waitFor(const std::function<bool()>& done, int ms);

} // namespace testenv
