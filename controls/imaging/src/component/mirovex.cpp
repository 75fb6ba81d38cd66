// TMirovex: member dispatch through the member rows, the Picture properties, and the bridges that
// turn engine progress and panel events into IMirovexEvents.
#include "component/mirovex.h"

#include "engine/member_rows.h"
#include "mirovex_typelib.h"

#include "automation/picture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>

namespace mirovex {

using namespace automation;
namespace tl = typelib::mirovex;

namespace {

// The Picture properties convert between the engine's images and Picture objects; InitiateAction
// has nothing to do, as the panel has no action links to update.
ComPtr<IDispatch> pictureOf(const QImage& image)
{
    ComPtr<automation::Picture> picture = automation::Picture::fromImage(image);
    return picture ? ComPtr<IDispatch>(picture) : ComPtr<IDispatch>();
}

QImage imageOf(const ComPtr<IDispatch>& object)
{
    ComPtr<automation::Picture> picture = automation::Picture::from(Variant(object));
    return picture ? picture->image() : QImage();
}

ComPtr<IDispatch> getPicture(TImageProcessor& engine)
{
    return pictureOf(engine.Picture());
}
void putPicture(TImageProcessor& engine, ComPtr<IDispatch> picture)
{
    engine.setPicture(imageOf(picture));
}
ComPtr<IDispatch> getSecondaryPicture(TImageProcessor& engine)
{
    return pictureOf(engine.SecondaryPicture());
}
void putSecondaryPicture(TImageProcessor& engine, ComPtr<IDispatch> picture)
{
    engine.setSecondaryPicture(imageOf(picture));
}
void InitiateAction(TImageProcessor&) { }

constexpr MemberRow kComponentRows[] = {
    MemberRows::property<"Picture", &getPicture, &putPicture>(),
    MemberRows::property<"SecondaryPicture", &getSecondaryPicture, &putSecondaryPicture>(),
    row<"InitiateAction", &InitiateAction>(),
};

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

const automation::MemberTable<TImageProcessor>& memberTable()
{
    static const automation::MemberTable<TImageProcessor> table(tl::kInterface, {allMemberRows(), kComponentRows});
    return table;
}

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
    const InterfaceDesc* eventInterface() override { return &tl::kEventInterface; }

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
        if (!raiseEvent(tl::eventId("OnConstrainedResize"), args)) return;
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
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            raiseEvent(tl::eventId("OnClick"), {});
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QLabel::mouseDoubleClickEvent(e);
        raiseEvent(tl::eventId("OnDblClick"), {});
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        if (m_adjusting) return;
        // The sink may change the proposed size or refuse it (OnCanResize); without a sink the
        // proposed size stands.
        Variant w(int32_t(e->size().width())), h(int32_t(e->size().height())), ok(true);
        std::array<Variant, 3> args {Variant::byRef(w), Variant::byRef(h), Variant::byRef(ok)};
        if (!raiseEvent(tl::eventId("OnCanResize"), args)) return;
        const QSize wanted = ok.toBool() ? QSize(w.toInt32(), h.toInt32()) : e->oldSize();
        if (wanted != e->size() && wanted.isValid()) {
            m_adjusting = true;
            resize(wanted);
            m_adjusting = false;
        }
        if (ok.toBool()) raiseEvent(tl::eventId("OnResize"), {});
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

class TMirovex::BuffersFace final : public typelib::IMirovexBuffers {
public:
    explicit BuffersFace(TMirovex& owner)
        : m_owner(owner)
    {
    }
    HRESULT queryInterface(const Guid& iid, void** out) override { return m_owner.queryInterface(iid, out); }
    uint32_t addRef() override { return m_owner.addRef(); }
    uint32_t release() override { return m_owner.release(); }
    bool fileSaveToMemory(const std::string& fiDLL, int32_t format, QByteArray& out) override
    {
        out.clear();
        std::string bytes;
        if (format < 0 || format > 255
            || !m_owner.m_engine.fi_FileSaveToMemory(fiDLL, static_cast<TxImageFileFormat>(format), bytes))
            return false;
        out = QByteArray(bytes.data(), qsizetype(bytes.size()));
        return true;
    }
    bool fileSaveToMemoryDecoded(
        const std::string& fiDLL, int32_t format, QByteArray& out, QImage& decoded, bool markersOnly) override
    {
        out.clear();
        decoded = QImage();
        std::string bytes;
        if (format < 0 || format > 255
            || !m_owner.m_engine.fi_FileSaveToMemory(fiDLL, static_cast<TxImageFileFormat>(format), bytes, &decoded,
                markersOnly ? BytesWanted::MarkersWithPixels : BytesWanted::Whole))
            return false;
        out = QByteArray(bytes.data(), qsizetype(bytes.size()));
        return true;
    }

private:
    TMirovex& m_owner;
};

// --- TMirovex --------------------------------------------------------------------------------

TMirovex::TMirovex()
    : DispatchObject(tl::kInterface, std::string(tl::kProgId))
    , m_events(tl::kEventInterface)
    , m_sourceFace(std::make_unique<EventSourceFace>(*this))
    , m_widgetFace(std::make_unique<WidgetFace>(*this))
    , m_buffersFace(std::make_unique<BuffersFace>(*this))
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
    if (iid == typelib::IID_IMirovexBuffers) {
        addRef();
        return static_cast<typelib::IMirovexBuffers*>(m_buffersFace.get());
    }
    return nullptr;
}

void TMirovex::progressBridge(void* context, int32_t progress)
{
    auto* self = static_cast<TMirovex*>(context);
    if (!self->m_events.hasSinks()) return;
    self->m_progressArgs[0] = Variant(progress);
    self->m_events.fire(tl::eventId("OnProgress"), std::span<Variant>(self->m_progressArgs));
}

bool TMirovex::firePanelEvent(DispId id, std::span<Variant> args)
{
    // Keep the control alive through the handlers; a handler may release the host's reference.
    ComPtr<IDispatch> keep(this);
    return m_events.fire(id, args);
}

HRESULT TMirovex::invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result)
{
    if (m_running)
        return fail(E_UNEXPECTED,
            std::string(member.desc->name) + " cannot run while another member of the control is running");
    // The member keeps the control alive until it returns, whatever its event handlers release.
    ComPtr<IDispatch> keep(this);
    RunningGuard running(m_running);
    // The member draws from this control's own generator, whichever thread calls it.
    RandomScope random(m_engine.random());
    try {
        return memberTable().invoke(m_engine, member, kind, args, result);
    } catch (const std::bad_alloc&) {
        return fail(E_UNEXPECTED, std::string(member.desc->name) + ": out of memory");
    } catch (const std::exception& e) {
        return fail(E_UNEXPECTED, std::string(member.desc->name) + ": " + e.what());
    }
}

} // namespace mirovex
