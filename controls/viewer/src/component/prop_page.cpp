// The "General" property page of the Lumivane control.
#include "component/prop_page.h"

#include "lumivane_typelib.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumivane {

namespace {
// The page offers no members of its own.
constexpr automation::InterfaceDesc kPageInterface {"CLumivanePropPage", typelib::lumivane::kPropPageClsid, {}};
} // namespace

const automation::CoClassDesc kPropPageCoClass {"CLumivanePropPage", typelib::lumivane::kPropPageClsid,
    typelib::lumivane::kPropPageProgId, typelib::lumivane::kPropPageDescription, &kPageInterface, nullptr,
    typelib::lumivane::kLibraryName, typelib::lumivane::kLibId, 1, 0};

CLumivanePropPage::CLumivanePropPage()
    : DispatchObject(kPageInterface, std::string(typelib::lumivane::kPropPageProgId))
{
}

CLumivanePropPage::~CLumivanePropPage()
{
    // QPointer clears itself when the widget is deleted elsewhere, such as by a host that took it
    // as a child, so data() is then null and the delete does nothing; the page is freed at most
    // once.
    delete m_page.data();
}

QWidget* CLumivanePropPage::widget()
{
    // A page the host destroyed leaves the pointer null, so the next call builds a fresh one.
    if (!m_page) {
        m_page = new QWidget;
        m_page->setWindowTitle(QStringLiteral("General"));
        // The layout and the label are parented to m_page, so deleting the page frees them too.
        auto* layout = new QVBoxLayout(m_page);
        layout->addWidget(new QLabel(
            QStringLiteral("The properties of this control are set in the property window of its host."), m_page));
        layout->addStretch();
    }
    return m_page;
}

automation::HRESULT CLumivanePropPage::invokeMember(
    const automation::MemberInfo& member, uint16_t, automation::CallArgs&, automation::Variant&)
{
    // The page's interface lists no members, so every dispatched call ends here.
    return notImplemented(member);
}

void* CLumivanePropPage::queryExtra(const automation::Guid& iid)
{
    // The returned interface counts as a reference for the caller, so it is taken on the shared
    // DispatchObject count.
    if (iid == automation::IID_IWidgetProvider) {
        DispatchObject::addRef();
        return static_cast<automation::IWidgetProvider*>(this);
    }
    return nullptr;
}

} // namespace lumivane
