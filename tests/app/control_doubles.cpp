// Stand-ins for the three controls the main window creates, registered under the controls' own
// class identifiers so the window's hosting, calls and events can be checked without the controls.
#include "automation/component.h"
#include "automation/events.h"
#include "automation/widget.h"
#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "tessaro_typelib.h"

#include <QLabel>
#include <QPointer>
#include <string>
#include <vector>

using namespace automation;

namespace doubles {

// Members of the thumbnail control the window uses, with the control's own DISPIDs, plus two
// members for the tests: the log of calls received and a way to raise DblClick.
inline constexpr DispId kLog = 0x7001;
inline constexpr DispId kFireDblClick = 0x7002;

namespace tid = typelib::tessaro;
// Each entry gives a name, a dispatch id, a member kind, a parameter text and a result type. The
// real members take their ids from the type library's constexpr id(), which lets invokeMember use
// them as case labels. The two test members must differ from those ids, or the switch would not
// compile.
inline constexpr MemberDesc kThumbnailMembers[] = {
    {"BackgroundColor", tid::id("BackgroundColor"), kProperty, "", "color"},
    {"ClipColor", tid::id("ClipColor"), kProperty, "", "color"},
    {"ClipShadowColor", tid::id("ClipShadowColor"), kProperty, "", "color"},
    {"ClipBorderColor", tid::id("ClipBorderColor"), kProperty, "", "color"},
    {"ClipCount", tid::id("ClipCount"), kPropGet, "", "long"},
    {"ClipTextColor", tid::id("ClipTextColor"), kProperty, "", "color"},
    {"ClipFontName", tid::id("ClipFontName"), kProperty, "", "text"},
    {"ClipHeight", tid::id("ClipHeight"), kProperty, "", "long"},
    {"ClipWidth", tid::id("ClipWidth"), kProperty, "", "long"},
    {"ClipFontSize", tid::id("ClipFontSize"), kProperty, "", "long"},
    {"ClipTopMargin", tid::id("ClipTopMargin"), kProperty, "", "long"},
    {"ClipBottomMargin", tid::id("ClipBottomMargin"), kProperty, "", "long"},
    {"ClipFontTopPos", tid::id("ClipFontTopPos"), kProperty, "", "long"},
    {"AddClip", tid::id("AddClip"), kMethod, "strPath: text, strCaption: text", "bool"},
    {"DeleteSelectedClip", tid::id("DeleteSelectedClip"), kMethod, "", "bool"},
    {"SelectAllClip", tid::id("SelectAllClip"), kMethod, "", "bool"},
    {"GetClipCaption", tid::id("GetClipCaption"), kMethod, "iIndex: short", "text"},
    {"Log", kLog, kPropGet, "", "text"},
    {"FireDblClick", kFireDblClick, kMethod, "index: long", ""},
};
inline constexpr InterfaceDesc kThumbnailInterface {"_DTessaro", typelib::tessaro::kIid, kThumbnailMembers};
inline constexpr CoClassDesc kThumbnailClass {"Tessaro", typelib::tessaro::kClsid, typelib::tessaro::kProgId,
    "Thumbnail control double", &kThumbnailInterface, &typelib::tessaro::kEventInterface, "TESSAROLib",
    typelib::tessaro::kLibId, 1, 0};

} // namespace doubles

namespace {

// The module state, handed together with kClasses to the entry-point macro at the end.
ModuleState g_module;
int g_serial = 0;

// Owns the widget it hands out, unless the host deleted it first.
class WidgetOwner {
public:
    // The QPointer becomes null when Qt deletes the label, for example together with a parent it
    // was moved into. The destructor therefore deletes only a label that still exists, and
    // deleting the null data() does nothing.
    ~WidgetOwner() { delete m_widget.data(); }
    QWidget* get(const QString& text)
    {
        // The label is made on the first request and made again if the host deleted it. Until
        // then, repeated calls return the same label.
        if (!m_widget) m_widget = new QLabel(text);
        return m_widget;
    }

private:
    QPointer<QWidget> m_widget;
};

class ThumbnailsDouble final : public DispatchObject, public IWidgetProvider, public IEventSource {
public:
    ThumbnailsDouble()
        : DispatchObject(doubles::kThumbnailInterface, "TESSARO.TessaroCtrl.1")
        , m_events(typelib::tessaro::kEventInterface)
    {
    }
    // The three IUnknown calls are forwarded to DispatchObject, so calls made through any of the
    // three base interfaces share one reference count and one interface lookup.
    HRESULT queryInterface(const Guid& iid, void** out) override { return DispatchObject::queryInterface(iid, out); }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }
    QWidget* widget() override { return m_widget.get(QStringLiteral("thumbnails")); }
    HRESULT advise(IEventSink* sink, uint32_t* cookie) override { return m_events.advise(sink, cookie); }
    HRESULT unadvise(uint32_t cookie) override { return m_events.unadvise(cookie); }
    const InterfaceDesc* eventInterface() override { return &m_events.eventInterface(); }

protected:
    // This handles the interfaces beyond dispatch. Each hit adds a reference, since the caller
    // receives an owned pointer, and the static_cast yields the address of the matching base
    // subobject. nullptr means the interface is not offered.
    void* queryExtra(const Guid& iid) override
    {
        if (iid == IID_IWidgetProvider) {
            addRef();
            return static_cast<IWidgetProvider*>(this);
        }
        if (iid == IID_IEventSource) {
            addRef();
            return static_cast<IEventSource*>(this);
        }
        return nullptr;
    }

    HRESULT invokeMember(const MemberInfo& m, uint16_t kind, CallArgs& args, Variant& result) override
    {
        const std::string name(m.desc->name);
        // Every property put is logged as "name=value", using the last argument as the new value,
        // and returns before the switch. The order of these entries is what the hosted-controls
        // test compares.
        if (kind == kInvokePropertyPut) {
            log(name + "=" + args[args.size() - 1].toString());
            return S_OK;
        }
        switch (m.desc->id) {
        case doubles::kLog:
            result = Variant(m_log);
            return S_OK;
        case doubles::kFireDblClick: {
            // The long index is narrowed to int16_t for the event's first argument, and a fixed
            // file name is passed as the second. eventPosition finds the event's slot by name.
            Variant eventArgs[] = {Variant(int16_t(args.i4(0))), Variant("clip.jpg")};
            m_events.fireAt(typelib::tessaro::eventPosition("DblClick"), eventArgs);
            return S_OK;
        }
        case typelib::tessaro::id("AddClip"):
            // Only argument 1, the caption, is kept; the path in argument 0 is dropped.
            m_captions.push_back(args.text(1));
            result = Variant(true);
            return S_OK;
        case typelib::tessaro::id("ClipCount"):
            result = Variant(int32_t(m_captions.size()));
            return S_OK;
        case typelib::tessaro::id("SelectAllClip"):
            log(name);
            result = Variant(true);
            return S_OK;
        case typelib::tessaro::id("DeleteSelectedClip"):
            log(name);
            // Deleting clears every caption, which brings ClipCount back to 0.
            m_captions.clear();
            result = Variant(true);
            return S_OK;
        case typelib::tessaro::id("GetClipCaption"): {
            const int i = args.i2(0);
            // An index outside 0 to count - 1 gives an empty text instead of an error. For
            // example, index 7 with three captions gives "".
            result = Variant(i >= 0 && i < int(m_captions.size()) ? m_captions[size_t(i)] : std::string());
            return S_OK;
        }
        // Members without a case, such as the getters for colours and sizes, are answered by
        // notImplemented.
        default:
            return notImplemented(m);
        }
    }

private:
    // The first entry gets no separator and each later one is prefixed by ';', giving for example
    // "A=1;B".
    void log(const std::string& entry) { m_log += (m_log.empty() ? "" : ";") + entry; }

    ConnectionPoint m_events;
    WidgetOwner m_widget;
    std::string m_log;
    std::vector<std::string> m_captions;
};

// The working image processing instance: tells its creation number through GetVersion.
class MirovexDouble final : public DispatchObject {
public:
    // Because every instance gets a distinct number, a test can tell a recreated instance apart by
    // its GetVersion text.
    MirovexDouble()
        : DispatchObject(typelib::mirovex::kInterface, "MirovexLib.Mirovex")
        , m_serial(++g_serial)
    {
    }

protected:
    // Only GetVersion answers, with "double-" followed by the serial number, such as "double-2"
    // for the second instance. The call kind and the arguments are ignored.
    HRESULT invokeMember(const MemberInfo& m, uint16_t, CallArgs&, Variant& result) override
    {
        if (m.desc->name == "GetVersion") {
            result = Variant("double-" + std::to_string(m_serial));
            return S_OK;
        }
        return notImplemented(m);
    }

private:
    int m_serial;
};

// The working picture viewer instance: has a window, answers nothing else.
class LumivaneDouble final : public DispatchObject, public IWidgetProvider {
public:
    LumivaneDouble()
        : DispatchObject(typelib::lumivane::kInterface, "LUMIVANE.LumivaneCtrl.1")
    {
    }
    HRESULT queryInterface(const Guid& iid, void** out) override { return DispatchObject::queryInterface(iid, out); }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }
    QWidget* widget() override { return m_widget.get(QStringLiteral("viewer")); }

protected:
    void* queryExtra(const Guid& iid) override
    {
        if (iid == IID_IWidgetProvider) {
            addRef();
            return static_cast<IWidgetProvider*>(this);
        }
        return nullptr;
    }
    HRESULT invokeMember(const MemberInfo& m, uint16_t, CallArgs&, Variant&) override { return notImplemented(m); }

private:
    WidgetOwner m_widget;
};

// Each class descriptor is paired with a factory. The thumbnail class uses the local descriptor,
// and the other two reuse the type libraries' class descriptors, so all three are created under
// the controls' class ids.
const ClassEntry kClasses[] = {
    {&doubles::kThumbnailClass, &createCounted<ThumbnailsDouble>},
    {&typelib::mirovex::kCoClass, &createCounted<MirovexDouble>},
    {&typelib::lumivane::kCoClass, &createCounted<LumivaneDouble>},
};

} // namespace

// The library's entry points are exported over kClasses and g_module. The hosted tests load the
// built file as app_control_doubles.so.
TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
