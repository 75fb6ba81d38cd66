// CLumivanePropPage: the control's one property page, a "General" page whose only content points
// the user to the host's own property window. It exchanges no data with the control.
#pragma once

#include "automation/dispatch.h"
#include "automation/typeinfo.h"
#include "automation/widget.h"

#include <QPointer>
#include <QWidget>

namespace lumivane {

/// The page's class description (registered beside the control).
extern const automation::CoClassDesc kPropPageCoClass;

class CLumivanePropPage final : public automation::DispatchObject, public automation::IWidgetProvider {
public:
    CLumivanePropPage();
    ~CLumivanePropPage() override;

    automation::HRESULT queryInterface(const automation::Guid& iid, void** out) override
    {
        return DispatchObject::queryInterface(iid, out);
    }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }

    /// The page: caption "General" and one line of text.
    QWidget* widget() override;

protected:
    automation::HRESULT invokeMember(const automation::MemberInfo& member, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    void* queryExtra(const automation::Guid& iid) override;

private:
    QPointer<QWidget> m_page;
};

} // namespace lumivane
