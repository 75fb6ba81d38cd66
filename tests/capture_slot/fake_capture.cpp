// The scripted capture component used by the capture slot tests.
#include "fake_capture.h"

#include "pagegrab_typelib.h"

#include "automation/component.h"
#include "automation/dispatch.h"
#include "automation/events.h"

#include <algorithm>
#include <array>

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

// Its own class identifier: only the ProgID is shared with the real component.
constexpr Guid kFakeClsid = guid("{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");
constexpr CoClassDesc kFakeClass {"FakePageCapture", kFakeClsid, tl::kProgId, "Scripted page capture", &tl::kInterface,
    &tl::kEventInterface, "FAKEGRAB", kFakeClsid, 1, 0};

class FakeCapture;
// Every FakeCapture adds itself on construction and removes itself on destruction, so the exported
// fakeCaptureLatest gives the newest live one.
std::vector<FakeCapture*> g_live;

// Tests steer it through FakeCaptureControl: events go to advised sinks, while the error code,
// image bytes and failure flag set there decide what the invoked members return.
class FakeCapture final : public DispatchObject, public IEventSource, public FakeCaptureControl {
public:
    FakeCapture()
        : DispatchObject(tl::kInterface, "PAGEGRAB.PageCapture")
        , m_events(tl::kEventInterface)
    {
        g_live.push_back(this);
    }
    ~FakeCapture() override
    {
        g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
        // Sinks still advised are released when the object goes away.
        m_events.unadviseAll();
    }

    HRESULT queryInterface(const Guid& iid, void** out) override { return DispatchObject::queryInterface(iid, out); }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }
    HRESULT advise(IEventSink* sink, uint32_t* cookie) override { return m_events.advise(sink, cookie); }
    HRESULT unadvise(uint32_t cookie) override { return m_events.unadvise(cookie); }
    const InterfaceDesc* eventInterface() override { return &tl::kEventInterface; }

    void fireProgress(int percent) override { m_events.fire(tl::eventId("OnProgress"), {Variant(int32_t(percent))}); }
    void fireStatus(const QString& text, int code) override
    {
        m_events.fire(tl::eventId("OnStatus"), {Variant(text), Variant(int32_t(code))});
    }
    void setErrorCode(int code) override { m_code = code; }
    void setImage(const QByteArray& bytes) override { m_image = bytes; }
    void setBytesFail(bool fail) override { m_bytesFail = fail; }
    const std::vector<FakeCall>& calls() const override { return m_calls; }

protected:
    // Only IEventSource is handed out here, with a reference added as queryInterface requires.
    void* queryExtra(const Guid& iid) override
    {
        if (iid != IID_IEventSource) return nullptr;
        addRef();
        return static_cast<IEventSource*>(this);
    }

    // Every invocation is recorded with its arguments before its result is chosen, whatever the
    // member.
    HRESULT invokeMember(const MemberInfo& member, uint16_t, CallArgs& args, Variant& result) override
    {
        FakeCall call {member.desc->id, {}};
        for (size_t i = 0; i < args.size(); ++i)
            call.args.push_back(args[i]);
        m_calls.push_back(call);
        switch (member.desc->id) {
        case tl::id("GetErrorCode"):
            result = Variant(int32_t(m_code));
            return S_OK;
        case tl::id("GetImageBytes"):
            // With the failure flag set, both byte getters fail with E_FAIL.
            if (m_bytesFail) return fail(E_FAIL, "no picture");
            result = Variant(std::vector<uint8_t>(m_image.begin(), m_image.end()));
            return S_OK;
        case tl::id("GetThumbImageBytes"): {
            if (m_bytesFail) return fail(E_FAIL, "no picture");
            // The arguments come back in the bytes, so forwarding can be checked.
            const QByteArray text = "thumb " + args.qtext(0).toUtf8() + " " + QByteArray::number(args.i4(1)) + "x"
                + QByteArray::number(args.i4(2)) + " " + QByteArray::number(args.i4(3));
            result = Variant(std::vector<uint8_t>(text.begin(), text.end()));
            return S_OK;
        }
        case tl::id("GetImageWidth"):
            // The width is always 321, whatever image was set.
            result = Variant(int32_t(321));
            return S_OK;
        case tl::id("WaitUntilDone"):
        case tl::id("GetThumbnailImage"):
        case tl::id("GetImageHeight"):
        case tl::id("GetBitmapHandle"):
        case tl::id("SaveImage"):
        case tl::id("MakeGrayImage"):
        case tl::id("ReduceColor"):
        case tl::id("DrawTxt"):
            // These members all answer 7.
            result = Variant(int32_t(7));
            return S_OK;
        default:
            // Any other member succeeds and leaves the result as it was.
            return S_OK;
        }
    }

private:
    ConnectionPoint m_events;
    std::vector<FakeCall> m_calls;
    int m_code = 0;
    QByteArray m_image;
    bool m_bytesFail = false;
};

ModuleState g_module;
// The single class the module serves, created through createCounted.
const std::array<ClassEntry, 1> kClasses = {ClassEntry {&kFakeClass, &createCounted<FakeCapture>}};

} // namespace

// Default visibility keeps these entry points exported from the shared object so the loader can
// find them by name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out)
{
    return module::getClassObject(kClasses, g_module, clsid, iid, out);
}
FAKE_EXPORT HRESULT DllCanUnloadNow()
{
    return g_module.canUnloadNow();
}
FAKE_EXPORT HRESULT DllRegisterServer()
{
    return module::registerServer(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}
FAKE_EXPORT HRESULT DllUnregisterServer()
{
    return module::unregisterServer(kClasses);
}
FAKE_EXPORT uint32_t DllComponentAbiVersion()
{
    return kComponentAbiVersion;
}
FAKE_EXPORT FakeCaptureControl* fakeCaptureLatest()
{
    // Null when no fake capture is alive.
    return g_live.empty() ? nullptr : g_live.back();
}
FAKE_EXPORT int fakeCaptureLiveCount()
{
    return int(g_live.size());
}
