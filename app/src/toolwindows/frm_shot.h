// The single-page capture window: one address captured into the program folder's capture file,
// shown in a picture viewer control, then zoomed, converted, resized and saved in any format.
#pragma once

#include "automation/client.h"
#include "automation/events.h"

#include <QDialog>
#include <QPointer>

class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;

namespace app {

class frmShot : public QDialog {
    Q_OBJECT
public:
    explicit frmShot(QWidget* owner = nullptr);
    ~frmShot() override;

    QLineEdit* txtAddress = nullptr;
    QPushButton* cmdSnapshot = nullptr;
    QScrollBar* scrollZoom = nullptr;
    QLabel* lblZoom = nullptr;
    QLineEdit* txtWidth = nullptr;
    QLineEdit* txtHeight = nullptr;
    QPushButton* cmdReSize = nullptr;
    QPushButton* cmdGray = nullptr;
    QPushButton* cmdBlackAndWhite = nullptr;
    QPushButton* cmdOriginal = nullptr;
    QPushButton* cmdSave = nullptr;
    QLabel* lblWidth = nullptr;
    QLabel* lblHeight = nullptr;
    QFrame* Line1 = nullptr;
    QStatusBar* sbStatusBar = nullptr;

    /// The picture viewer control (empty when the control is not available).
    automation::Dispatch Viewer;

    /// The capture file: the program folder followed by "snapshot.jpg".
    QString ShotFile() const { return m_shotFile; }
    /// Status bar panels 1 and 2.
    QString panel1() const;
    QString panel2() const;
    /// True while a capture waits for its component.
    bool capturing() const { return m_waiting != nullptr; }

    void cmdSnapshot_Click();
    void cmdGray_Click();
    void cmdBlackAndWhite_Click();
    void cmdReSize_Click();
    void cmdOriginal_Click();
    void cmdSave_Click();
    void scrollZoom_Change();

    /// What the wait adds to the capture component's own time-out before it gives up on a component
    /// that never reports (20 seconds; tests shorten it).
    static void setCaptureGuardMargin(int ms);
    static int captureGuardMargin();

    /// The status event and the progress event of the capture object.
    void Snap1_OnStatus(const QString& strStatus, int nCode);
    void Snap1_OnProgress(int nPos);

public slots:
    /// Closing during a capture releases the capture object (its browser goes with it) first.
    void reject() override;

private:
    void buildUi();
    void Form_Load();
    void releaseCapture();
    void endWait();
    void setPanel1(const QString& text);
    void setPanel2(const QString& text);
    void showLoadedSize();
    /// After Resize: the zoom read-out says 100% when the picture is shown at the image's new size.
    void showZoomAfterResize(int imageWidth, int imageHeight);
    /// Whole number of a size box, rounded half to even; false when the box holds no number.
    static bool boxNumber(const QLineEdit* box, int32_t* out);

    QWidget* m_viewerWidget = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    automation::Dispatch Snap1;
    automation::EventBinding m_snapEvents;
    QString m_shotFile;
    bool ShotDone = false;
    QEventLoop* m_waiting = nullptr;
    bool m_closing = false;
};

} // namespace app
