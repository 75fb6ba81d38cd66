// The automation object of the thumbnail list control: _DTessaro dispatch, events and its widget.
#pragma once

#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/widget.h"
#include "ctrl/tessaro_ctrl.h"
#include "image_buffers.h"

#include <QPointer>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tessaro {

/// Offers _DTessaro, IEventSource (_DTessaroEvents), IWidgetProvider and ITessaroBuffers. The
/// widget is made on first need; when the host deletes it, the properties live on and a later call
/// makes a new one.
class TessaroObject final : public automation::DispatchObject,
                            public automation::IWidgetProvider,
                            public automation::IEventSource,
                            public typelib::ITessaroBuffers,
                            private TessaroEventTarget {
public:
    TessaroObject();
    ~TessaroObject() override;

    // IUnknown, shared by all four interfaces.
    automation::HRESULT queryInterface(const automation::Guid& iid, void** out) override
    {
        return DispatchObject::queryInterface(iid, out);
    }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }

    // IWidgetProvider
    QWidget* widget() override { return ctrl(); }

    // ITessaroBuffers: AddClip of a file whose bytes and coded units the caller has.
    bool addClipWithUnits(const QString& path, const QString& caption, const QByteArray& bytes,
        std::shared_ptr<const jpegdecode::Coefficients> units) override;

    // IEventSource
    automation::HRESULT advise(automation::IEventSink* sink, uint32_t* cookie) override;
    automation::HRESULT unadvise(uint32_t cookie) override;
    const automation::InterfaceDesc* eventInterface() override;

    /// The control, made when there is none.
    CTessaroCtrl* ctrl();

    // The parts the member rows work on: the control (made on first need) and its properties.
    CTessaroCtrl& part(std::type_identity<CTessaroCtrl>) { return *ctrl(); }
    TessaroProps& part(std::type_identity<TessaroProps>) { return *m_props; }

    /// Members of the type table without a row, or with two; empty when every member has one.
    static const std::vector<std::string>& memberProblems();

protected:
    automation::HRESULT invokeMember(const automation::MemberInfo& member, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    void* queryExtra(const automation::Guid& iid) override;

private:
    bool fireEvent(int dispId, std::span<automation::Variant> args) override;

    std::shared_ptr<TessaroProps> m_props;
    QPointer<CTessaroCtrl> m_ctrl;
    automation::ConnectionPoint m_events;
};

} // namespace tessaro
