// TMirovex: the control object that exposes one TImageProcessor through IMirovex and raises the
// events of IMirovexEvents.
#pragma once

#include "engine/image_processor.h"

#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/member_table.h"
#include "automation/widget.h"
#include "image_buffers.h"

#include <QPointer>
#include <array>

#include <memory>

class QWidget;

namespace mirovex {

/// Every row of IMirovex: the engine's families and the control's own (the Picture properties and
/// InitiateAction).
const automation::MemberTable<TImageProcessor>& memberTable();

class TMirovex final : public automation::DispatchObject {
public:
    TMirovex();
    ~TMirovex() override;

    TImageProcessor& engine() { return m_engine; }

protected:
    automation::HRESULT invokeMember(const automation::MemberInfo& member, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    void* queryExtra(const automation::Guid& iid) override;

private:
    class EventSourceFace;
    class WidgetFace;
    class BuffersFace;
    friend class EventSourceFace;
    friend class WidgetFace;
    friend class BuffersFace;
    friend class MirovexPanel;

    static void progressBridge(void* context, int32_t progress);
    /// Raises a panel event whose arguments the sink may change; false when the control went away.
    bool firePanelEvent(automation::DispId id, std::span<automation::Variant> args);

    TImageProcessor m_engine;
    automation::ConnectionPoint m_events;
    std::unique_ptr<EventSourceFace> m_sourceFace;
    std::unique_ptr<WidgetFace> m_widgetFace;
    std::unique_ptr<BuffersFace> m_buffersFace;
    QPointer<QWidget> m_panel;
    /// The argument of OnProgress, kept so that raising it allocates nothing.
    std::array<automation::Variant, 1> m_progressArgs;
    bool m_running = false;
};

} // namespace mirovex
