// The capture object that callers create by ProgID: the capture interface by DISPID over the
// browser pool, with its OnProgress and OnStatus events.
#pragma once

#include "capture_job.h"
#include "capture_request.h"

#include "automation/dispatch.h"
#include "automation/events.h"

#include <QPointer>

#include <memory>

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

    CaptureRequest m_settings;
    bool m_async = true;
    int m_code = kCodeNone;
    CapturedImage m_image;
    QPointer<CaptureJob> m_job;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); ///< reports in the queue check it
    automation::ConnectionPoint m_events;
};

} // namespace pagecapture
