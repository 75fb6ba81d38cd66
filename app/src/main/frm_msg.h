// The wait notice shown while a stopped run winds down, with its Abort button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace app {

struct RunState;

class frmMsg : public QDialog {
    Q_OBJECT
public:
    /// `state` is the run the Abort button asks to end; it outlives the notice.
    explicit frmMsg(RunState& state, QWidget* parent = nullptr);

    QLabel* lblWorkingThreads = nullptr;
    QPushButton* cmdAbort = nullptr;

    /// The number of busy capture slots.
    void setWorkingThreads(int count);

    /// Esc: the notice has only one answer, Abort.
    void reject() override;

protected:
    /// Closing the notice (its window's close button, the window manager) is Abort too: a hidden
    /// notice would leave the user no way to end a wait for a capture that never finishes.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cmdAbort_Click();

    RunState& m_state;
};

} // namespace app
