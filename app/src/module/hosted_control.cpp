// Hosted controls.
#include "module/hosted_control.h"

#include "automation/widget.h"

#include <QLoggingCategory>
#include <QString>
#include <vector>

Q_LOGGING_CATEGORY(lcControls, "tavrine.app.controls")

namespace app {

automation::Dispatch createControl(const automation::Guid& clsid, std::string_view progId)
{
    automation::ComPtr<automation::IDispatch> object;
    automation::CreateError why;
    // On failure, createInstance fills `why`. The empty Dispatch returned is treated as nothing to
    // do by widgetOf, putProperty and callMember.
    if (automation::failed(automation::createInstance(clsid, &object, &why))) {
        // A control library that is not installed leaves its area empty; the window still opens.
        qCWarning(lcControls) << "control" << QByteArray(progId.data(), qsizetype(progId.size()))
                              << "not available:" << QString::fromStdString(why.message);
        return {};
    }
    return automation::Dispatch(std::move(object));
}

QWidget* widgetOf(const automation::Dispatch& object)
{
    if (!object) return nullptr;
    // The window comes through the object's IWidgetProvider interface. An object that lacks it has
    // no window and gives null.
    auto provider = object.object().query<automation::IWidgetProvider>(automation::IID_IWidgetProvider);
    return provider ? provider->widget() : nullptr;
}

bool putProperty(automation::Dispatch& object, automation::DispId id, const automation::Variant& value)
{
    if (!object) return false;
    // The value is copied because tryInvoke takes a span of arguments that are not const.
    automation::Variant arg = value;
    automation::ErrorInfo error;
    if (automation::failed(object.tryInvoke(id, automation::kInvokePropertyPut, std::span(&arg, 1), nullptr, &error))) {
        qCWarning(lcControls) << "setting property" << id << "failed:" << QString::fromStdString(error.description);
        return false;
    }
    return true;
}

bool callMember(automation::Dispatch& object, automation::DispId id, std::span<automation::Variant> args,
    automation::Variant* result)
{
    if (!object) return false;
    automation::ErrorInfo error;
    const automation::HRESULT hr
        = object.tryInvoke(id, automation::kInvokeMethod | automation::kInvokePropertyGet, args, result, &error);
    if (automation::failed(hr)) {
        qCWarning(lcControls) << "member" << id << "failed:" << QString::fromStdString(error.description);
        return false;
    }
    return true;
}

bool callMember(automation::Dispatch& object, automation::DispId id, std::initializer_list<automation::Variant> args,
    automation::Variant* result)
{
    // The initializer list's elements are const, so they are copied into a vector to give the span
    // mutable arguments.
    std::vector<automation::Variant> copy(args);
    return callMember(object, id, std::span(copy), result);
}

int32_t intOrZero(const automation::Variant& value)
{
    automation::HRESULT h = automation::S_OK;
    // toInt32 reports a failed conversion through `h`; the number is then ignored and 0 is given.
    const int32_t n = value.toInt32(&h);
    return automation::failed(h) ? 0 : n;
}

} // namespace app
