// The capture slot `HtmlSnapshot`: owns one page capture object at a time, follows its events and
// keeps the state that the batch run polls (free, busy, finished, elapsed time, the row it serves).
#pragma once

#include "automation/client.h"
#include "automation/events.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QTreeWidgetItem;

namespace app {

class HtmlSnapshot : public QObject {
    Q_OBJECT
public:
    /// Does what Reset does (a slot is ready as soon as it is loaded). A capture object that
    /// cannot be created leaves the slot without one: forwarded calls then fail.
    explicit HtmlSnapshot(QObject* parent = nullptr);
    ~HtmlSnapshot() override;
    HtmlSnapshot(const HtmlSnapshot&) = delete;
    HtmlSnapshot& operator=(const HtmlSnapshot&) = delete;

    // Members, in their declared order. Forwarded calls throw automation::AutomationError when the
    // capture object fails them (or when there is none).
    void Reset();
    /// Reset for the next row while keeping the capture object (a finished capture's object takes
    /// the next SnapUrl); without one, Reset.
    void Recycle();
    void SnapUrl(const QString& strURL, const QString& strPicFile);
    /// Whole seconds since the last Initialize, Reset or SnapUrl, halves rounded to even.
    int32_t ElapsedTime() const;
    void GetThumbImageBytes(
        std::vector<uint8_t>& bytes, const QString& strFormat, int32_t cx, int32_t cy, int32_t bRemainRatio);
    void GetImageBytes(std::vector<uint8_t>& bytes, const QString& strFormat);
    std::vector<uint8_t> GetThumbImageBytesX(const QString& strFormat, int32_t cx, int32_t cy, int32_t bRemainRatio);
    int32_t GetThumbnailImage(
        const QString& strInputFile, const QString& strOutputFile, int32_t cx, int32_t cy, int32_t bRemainRatio);
    bool Busy() const { return m_busy; }
    void SetTimeOut(int32_t nTimeOut);
    void SetJPEGQuality(int32_t nQuality);
    /// The capture object is always made asynchronous: the run relies on SnapUrl returning at once.
    void SetAsync(int32_t bAsync);
    void EnableActiveX(int32_t bVal);
    void EnableJava(int32_t bVal);
    void EnableScript(int32_t bVal);
    void SetForceSnap(int32_t bForceSnap);
    int32_t Progress() const { return m_progress; }
    int32_t StatusCode() const { return m_statusCode; }
    bool Success() const { return m_success; }
    int32_t WaitUntilDone(int32_t nTimeOut);
    int32_t DrawTxt(
        int32_t x, int32_t Y, const QString& strText, int32_t FontSize, int32_t nColor, const QString& strFontName);
    int32_t ReduceColor(const QString& strInputFile, const QString& strOutputFile, int32_t nColors);
    int32_t MakeGrayImage(const QString& strInputFile, const QString& strOutputFile, int32_t bGrayOrBW);
    void SetDelayTime(int32_t nDelayTime);
    void SetSnapDimension(int32_t cx, int32_t cy);
    void EnableSnapDimensionAsImageSize(int32_t bVal);
    int32_t GetImageWidth();
    int32_t GetImageHeight();
    int32_t GetBitmapHandle();
    int32_t SaveImage(const QString& strPicFile);
    void SetZoom(double fZoomRatio);
    int32_t GetErrorCode();
    /// The text of the capture object's code ("" for a code outside -4 to 1).
    QString StatusText();
    void Clear();

    // Properties.
    QTreeWidgetItem* ListItem() const { return m_listItem; }
    void setListItem(QTreeWidgetItem* item) { m_listItem = item; }
    QString OutputFile() const { return m_outputFile; }
    void setOutputFile(const QString& v) { m_outputFile = v; }
    QString ImageFile() const { return m_imageFile; }
    void setImageFile(const QString& v) { m_imageFile = v; }
    QString LinkURL() const { return m_linkUrl; }
    void setLinkURL(const QString& v) { m_linkUrl = v; }
    QString LinkID() const { return m_linkId; }
    void setLinkID(const QString& v) { m_linkId = v; }
    int32_t ID() const { return m_id; }
    void setID(int32_t v) { m_id = v; }
    bool Finished() const { return m_finished; }
    /// Sets only the field.
    void setFinished(bool v) { m_finished = v; }
    bool Ready() const { return m_ready; }
    /// True also clears Finished, busy and success; False sets only the field.
    void setReady(bool v);

    /// The capture object (empty when it could not be created).
    const automation::Dispatch& captureObject() const { return Snap1; }

    /// Gives the capture object away with its finished capture (its image is read elsewhere) and
    /// takes `replacement` in its place, a fresh one when that is empty; the slot is then as after
    /// Recycle. Throws AutomationError when no fresh object can be created (the slot keeps its own).
    automation::Dispatch HandOverCaptureObject(automation::Dispatch replacement);

    /// The image bytes a capture object gives for its finished capture: the whole page, or the
    /// thumbnail; empty when the capture did not succeed. Safe on any thread while nobody else
    /// uses that object.
    static std::vector<uint8_t> capturedBytes(
        automation::Dispatch& capture, bool fullSize, int32_t cx, int32_t cy, int32_t bRemainRatio);

    /// The text `StatusText` gives for a capture status code.
    static QString statusTextFor(int32_t code);

    /// Why the capture could not take the page, as its final status text says after the code's own
    /// text ("Fail to take the snapshot of the page (the browser does not start: ...)"); "" for
    /// any other outcome or when the text gives no reason.
    QString FailureReason() const;

    /// The millisecond tick count the slot measures time with (wraps like a 32-bit tick count).
    /// Replaceable so that elapsed-time rules can be checked without waiting.
    using TickSource = std::function<uint32_t()>;
    static void setTickSource(TickSource source);
    static uint32_t tickCount();

signals:
    void OnProgress(int nPos);
    void OnStatus(const QString& strStatus, int nCode);
    /// The capture came to its end (raised after Finished is set).
    void Done();

private:
    void Snap1_OnStatus(const QString& strStatus, int32_t nCode);
    void Snap1_OnProgress(int32_t nPos);
    automation::Variant forward(automation::DispId id, std::initializer_list<automation::Variant> args);
    std::vector<uint8_t> bytesIfCaptured(automation::DispId id, std::initializer_list<automation::Variant> args);

    automation::Dispatch Snap1;
    automation::EventBinding m_events;
    int32_t m_progress = 0;
    int32_t m_statusCode = 0;
    QString m_finalText; ///< the text of the final status event
    bool m_finished = false;
    bool m_busy = false;
    bool m_success = false;
    bool m_ready = false;
    uint32_t m_startTick = 0;
    int32_t m_id = 0;
    QString m_linkId, m_linkUrl, m_imageFile, m_outputFile;
    QTreeWidgetItem* m_listItem = nullptr;
};

} // namespace app
