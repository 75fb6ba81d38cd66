// Settings access through one cRegistry per call.
#include "settings/registry_access.h"

#include "settings/c_registry.h"

namespace app {

namespace {
// Function-local statics, so the observers are constructed on first use; an empty function means
// no observer.
std::function<void(const QString&)>& readObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

std::function<void(const QString&, const automation::Variant&)>& writeObserver()
{
    static std::function<void(const QString&, const automation::Variant&)> observer;
    return observer;
}

// Example: appName "App" and section "Main" give "Software\App\Main".
QString sectionKey(const QString& appName, const QString& section)
{
    return QStringLiteral("Software\\") + appName + QLatin1Char('\\') + section;
}
} // namespace

void setSettingReadObserver(std::function<void(const QString& key)> observer)
{
    readObserver() = std::move(observer);
}

void setSettingWriteObserver(std::function<void(const QString& key, const automation::Variant& value)> observer)
{
    writeObserver() = std::move(observer);
}

// Notifies with the key only, before the read. Each call builds a fresh cRegistry over
// settingsStore(), so an installed test store takes effect on the next call.
automation::Variant ReadSetting(
    const QString& appName, const QString& section, const QString& key, const automation::Variant& def)
{
    if (readObserver()) readObserver()(key);
    cRegistry reg;
    reg.ClassKey = HKEY_LOCAL_MACHINE;
    reg.SectionKey = sectionKey(appName, section);
    reg.ValueKey = key;
    reg.Default = def;
    reg.ValueType = REG_SZ;
    return reg.value();
}

void WriteSetting(const QString& appName, const QString& section, const QString& key, const automation::Variant& value)
{
    // The observer sees every attempt, including writes that then throw or are skipped.
    if (writeObserver()) writeObserver()(key, value);
    cRegistry reg;
    reg.ClassKey = HKEY_LOCAL_MACHINE;
    reg.SectionKey = sectionKey(appName, section);
    reg.ValueKey = key;
    reg.ValueType = REG_SZ;
    // VbError from the store propagates to the caller unchanged.
    reg.setValue(value);
}

automation::Variant ReadAppSetting(const QString& key, const automation::Variant& def)
{
    return ReadSetting(kSettingsApp, kSettingsSection, key, def);
}

void WriteAppSetting(const QString& key, const automation::Variant& value)
{
    WriteSetting(kSettingsApp, kSettingsSection, key, value);
}

} // namespace app
