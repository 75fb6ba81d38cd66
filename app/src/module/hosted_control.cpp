// Hosted controls.
#include "module/hosted_control.h"

#include "automation/component.h"
#include "automation/widget.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

Q_LOGGING_CATEGORY(lcControls, "tavrine.app.controls")

namespace app {

automation::Dispatch CreateControl(const automation::Guid& clsid, std::string_view progId)
{
    automation::ComPtr<automation::IDispatch> object;
    automation::CreateError why;
    if (automation::failed(automation::createInstance(clsid, &object, &why))) {
        qCWarning(lcControls) << "control" << QByteArray(progId.data(), qsizetype(progId.size()))
                              << "not available:" << QString::fromStdString(why.message);
        return {};
    }
    return automation::Dispatch(std::move(object));
}

QWidget* ControlWidget(const automation::Dispatch& control)
{
    if (!control) return nullptr;
    auto provider = control.object().query<automation::IWidgetProvider>(automation::IID_IWidgetProvider);
    return provider ? provider->widget() : nullptr;
}

} // namespace app
