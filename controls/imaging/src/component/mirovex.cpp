// TMirovex: member dispatch through the member rows, the Picture properties, and the bridges that
// turn engine progress and panel events into IMirovexEvents.
#include "component/mirovex.h"

#include "engine/member_rows.h"
#include "mirovex_typelib.h"

#include "automation/picture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>

#include <unordered_map>

namespace mirovex {

using namespace automation;
namespace tl = typelib::mirovex;

namespace {

/// The engine's view of the already-converted arguments of one call.
class CallArgsReader final : public MemberArgs {
public:
    explicit CallArgsReader(const CallArgs& args)
        : m_args(args)
    {
    }
    int32_t i4(size_t i) const override { return m_args.i4(i); }
    uint32_t ui4(size_t i) const override { return m_args.ui4(i); }
    float r4(size_t i) const override { return m_args.r4(i); }
    bool boolean(size_t i) const override { return m_args.boolean(i); }
    std::string text(size_t i) const override { return m_args.text(i); }

private:
    const CallArgs& m_args;
};

/// DISPID -> row, built once from the explicit list of families.
const MemberRow* rowFor(DispId id)
{
    static const std::unordered_map<DispId, const MemberRow*> table = [] {
        std::unordered_map<DispId, const MemberRow*> t;
        for (const MemberRow& r : allMemberRows())
            t.emplace(r.dispId, &r);
        return t;
    }();
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
}

Variant toVariant(const MemberResult& r)
{
    return std::visit(
        [](const auto& v) -> Variant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return Variant();
            else
                return Variant(v);
        },
        r);
}

/// Marks the control busy for one member; a call made from inside (an OnProgress handler calling
/// back) is refused instead of running on a grid that is half processed.
class RunningGuard {
public:
    explicit RunningGuard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~RunningGuard() { m_flag = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

// --- IEventSource, sharing the control's reference count ------------------------------------

class TMirovex::EventSourceFace final : public IEventSource {
public:
    explicit EventSourceFace(TMirovex& owner)
        : m_owner(owner)
    {
    }
    HRESULT queryInterface(const Guid& iid, void** out) override { return m_owner.queryInterface(iid, out); }
    uint32_t addRef() override { return m_owner.addRef(); }
    uint32_t release() override { return m_owner.release(); }
    HRESULT advise(IEventSink* sink, uint32_t* cookie) override { return m_owner.m_events.advise(sink, cookie); }
    HRESULT unadvise(uint32_t cookie) override { return m_owner.m_events.unadvise(cookie); }
    const InterfaceDesc* eventInterface() override { return &tl::kEvents; }

private:
    TMirovex& m_owner;
};

// --- the panel: the control's small face, raising the panel events --------------------------

class MirovexPanel final : public QLabel {
public:
    explicit MirovexPanel(TMirovex* owner)
        : QLabel(QStringLiteral("6.03"))
        , m_owner(owner)
    {
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        resize(28, 28);
    }

    /// The control is going away: from now on the panel raises nothing. A panel inside one of its
    /// own handlers (the host released the control from an event) is deleted once it returns.
    void release()
    {
        m_owner = nullptr;
        if (m_depth > 0)
            deleteLater();
        else
            delete this;
    }

    /// Asks the sink for size limits (OnConstrainedResize); 0 leaves a limit unset.
    void askConstraints()
    {
        Variant minW(int32_t(0)), minH(int32_t(0)), maxW(int32_t(0)), maxH(int32_t(0));
        std::array<Variant, 4> args {
            Variant::byRef(minW), Variant::byRef(minH), Variant::byRef(maxW), Variant::byRef(maxH)};
        if (!raiseEvent(tl::kOnConstrainedResize, args)) return;
        if (minW.toInt32() > 0 || minH.toInt32() > 0)
            setMinimumSize(std::max(0, minW.toInt32()), std::max(0, minH.toInt32()));
        if (maxW.toInt32() > 0 || maxH.toInt32() > 0)
            setMaximumSize(maxW.toInt32() > 0 ? maxW.toInt32() : QWIDGETSIZE_MAX,
                maxH.toInt32() > 0 ? maxH.toInt32() : QWIDGETSIZE_MAX);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) raiseEvent(tl::kOnClick, {});
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QLabel::mouseDoubleClickEvent(e);
        raiseEvent(tl::kOnDblClick, {});
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        if (m_adjusting) return;
        // The sink may change the proposed size or refuse it (OnCanResize); without a sink the
        // proposed size stands.
        Variant w(int32_t(e->size().width())), h(int32_t(e->size().height())), ok(true);
        std::array<Variant, 3> args {Variant::byRef(w), Variant::byRef(h), Variant::byRef(ok)};
        if (!raiseEvent(tl::kOnCanResize, args)) return;
        const QSize wanted = ok.toBool() ? QSize(w.toInt32(), h.toInt32()) : e->oldSize();
        if (wanted != e->size() && wanted.isValid()) {
            m_adjusting = true;
            resize(wanted);
            m_adjusting = false;
        }
        if (ok.toBool()) raiseEvent(tl::kOnResize, {});
    }

private:
    /// Raises a panel event; false when there is no control any more (also when a handler
    /// released it), so the caller must stop.
    bool raiseEvent(DispId id, std::span<Variant> args)
    {
        if (!m_owner) return false;
        ++m_depth;
        m_owner->firePanelEvent(id, args);
        --m_depth;
        return m_owner != nullptr;
    }

    TMirovex* m_owner;
    int m_depth = 0;
    bool m_adjusting = false;
};

class TMirovex::WidgetFace final : public IWidgetProvider {
public:
    explicit WidgetFace(TMirovex& owner)
        : m_owner(owner)
    {
    }
    HRESULT queryInterface(const Guid& iid, void** out) override { return m_owner.queryInterface(iid, out); }
    uint32_t addRef() override { return m_owner.addRef(); }
    uint32_t release() override { return m_owner.release(); }
    QWidget* widget() override
    {
        if (!m_owner.m_panel) {
            auto* panel = new MirovexPanel(&m_owner);
            m_owner.m_panel = panel;
            panel->askConstraints();
        }
        return m_owner.m_panel;
    }

private:
    TMirovex& m_owner;
};

// --- TMirovex --------------------------------------------------------------------------------

TMirovex::TMirovex()
    : DispatchObject(tl::kInterface, std::string(tl::kProgId))
    , m_events(tl::kEvents)
    , m_sourceFace(std::make_unique<EventSourceFace>(*this))
    , m_widgetFace(std::make_unique<WidgetFace>(*this))
{
    m_engine.setOnProgress(&TMirovex::progressBridge, this);
}

TMirovex::~TMirovex()
{
    m_engine.setOnProgress(nullptr, nullptr);
    if (m_panel) static_cast<MirovexPanel*>(m_panel.data())->release();
    m_events.unadviseAll();
}

void* TMirovex::queryExtra(const Guid& iid)
{
    if (iid == IID_IEventSource) {
        addRef();
        return static_cast<IEventSource*>(m_sourceFace.get());
    }
    if (iid == IID_IWidgetProvider) {
        addRef();
        return static_cast<IWidgetProvider*>(m_widgetFace.get());
    }
    return nullptr;
}

void TMirovex::progressBridge(void* context, int32_t progress)
{
    auto* self = static_cast<TMirovex*>(context);
    if (!self->m_events.hasSinks()) return;
    self->m_progressArgs[0] = Variant(progress);
    self->m_events.fire(tl::kOnProgress, std::span<Variant>(self->m_progressArgs));
}

bool TMirovex::firePanelEvent(DispId id, std::span<Variant> args)
{
    // Keep the control alive through the handlers; a handler may release the host's reference.
    ComPtr<IDispatch> keep(this);
    return m_events.fire(id, args);
}

HRESULT TMirovex::pictureMember(bool secondary, uint16_t kind, CallArgs& args, Variant& result)
{
    if (kind == kInvokePropertyPut) {
        ComPtr<automation::Picture> picture = automation::Picture::from(args[args.size() - 1]);
        const QImage image = picture ? picture->image() : QImage();
        if (secondary)
            m_engine.setSecondaryPicture(image);
        else
            m_engine.setPicture(image);
        return S_OK;
    }
    const QImage& image = secondary ? m_engine.SecondaryPicture() : m_engine.Picture();
    ComPtr<automation::Picture> picture = automation::Picture::fromImage(image);
    result = picture ? Variant(ComPtr<IDispatch>(picture)) : Variant(ComPtr<IDispatch>());
    return S_OK;
}

HRESULT TMirovex::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    if (m_running)
        return fail(E_UNEXPECTED,
            std::string(member.desc->name) + " cannot run while another member of the control is running");
    const DispId id = member.desc->id;
    if (id == DISPID_PICTURE) return pictureMember(false, kind, args, result);
    if (id == 0x1) return pictureMember(true, kind, args, result);
    if (id == 0x93) return S_OK; // InitiateAction: the panel has no action links to update

    const MemberRow* row = rowFor(id);
    if (!row) return notImplemented(member);

    // The member keeps the control alive until it returns, whatever its event handlers release.
    ComPtr<IDispatch> keep(this);
    RunningGuard running(m_running);
    try {
        result = toVariant(row->call(m_engine, CallArgsReader(args)));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return fail(E_UNEXPECTED, std::string(member.desc->name) + ": out of memory");
    } catch (const std::exception& e) {
        return fail(E_UNEXPECTED, std::string(member.desc->name) + ": " + e.what());
    }
}

} // namespace mirovex
