// The capture object that callers create by ProgID: the capture interface by DISPID over the
// browser pool, with its OnProgress and OnStatus events.
#pragma once

#include "capture_job.h"
#include "capture_request.h"

#include "automation/dispatch.h"
#include "automation/events.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace pagecapture {

/// One capture object. All calls and events happen on the thread that created it; events come
/// only while that thread pumps its event loop, and never after the last reference is released
/// (a capture in flight then stops).
class PageCapture final : public automation::DispatchObject, public automation::IEventSource, private CaptureSink {
public:
    PageCapture();
    ~PageCapture() override;

    // Both interfaces share one reference count.
    automation::HRESULT queryInterface(const automation::Guid& iid, void** out) override
    {
        return DispatchObject::queryInterface(iid, out);
    }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }

    automation::HRESULT advise(automation::IEventSink* sink, uint32_t* cookie) override;
    automation::HRESULT unadvise(uint32_t cookie) override;
    const automation::InterfaceDesc* eventInterface() override;

    /// Members of the type table without a row, or with two; empty when every member has one.
    static const std::vector<std::string>& memberProblems();

protected:
    automation::HRESULT invokeMember(const automation::MemberInfo& member, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    void* queryExtra(const automation::Guid& iid) override;

private:
    void captureProgress(int percent) override;
    void captureStatus(const QString& text) override;
    void captureFinished(int code, const QString& text, const CapturedImage& image) override;

    void snapUrl(const QString& url, const QString& target);
    int waitUntilDone(int milliseconds);
    automation::Variant bytesOf(const QByteArray& bytes) const;

    // The members, reached through the rows (page_capture.cpp).
    friend struct PageCaptureRows;
    void snapUrlMember(const QString& url, const QString& target);
    void setAsync(int32_t async);
    void setTimeOut(int32_t milliseconds);
    void setDelayTime(int32_t milliseconds);
    int32_t waitUntilDoneMember(int32_t milliseconds);
    void acceptPlugInSwitch(int32_t flag);
    void enableScript(int32_t flag);
    void setSnapDimension(int32_t cx, int32_t cy);
    void setJpegQuality(int32_t quality);
    void enableSnapDimensionAsImageSize(int32_t flag);
    void setForceSnap(int32_t flag);
    int32_t errorCode() const;
    int32_t imageWidth() const;
    int32_t imageHeight() const;
    automation::Variant imageBytes(const QString& format) const;
    automation::Variant thumbImageBytes(const QString& format, int32_t cx, int32_t cy, int32_t keepRatio) const;
    int32_t saveImage(const QString& file) const;
    void clear();
    int32_t thumbnailImage(
        const QString& inputFile, const QString& outputFile, int32_t cx, int32_t cy, int32_t keepRatio) const;
    int32_t makeGrayImage(const QString& inputFile, const QString& outputFile, int32_t grayOrBW) const;
    int32_t drawText(
        int32_t x, int32_t y, const QString& text, int32_t fontSize, int32_t color, const QString& fontName);

    CaptureRequest m_settings;
    bool m_async = true;
    int m_code = kCodeNone;
    CapturedImage m_image;
    QPointer<CaptureJob> m_job;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); ///< reports in the queue check it
    automation::ConnectionPoint m_events;
};

} // namespace pagecapture
