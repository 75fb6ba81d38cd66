// ReadSetting and WriteSetting: the only road from the program to its stored settings.
#pragma once

#include "automation/variant.h"

#include <QString>
#include <functional>

namespace app {

/// Application name and section every setting is stored under (Software\<app>\<section>).
inline const QString kSettingsApp = QStringLiteral("Quorrel\\TavrinePro");
inline const QString kSettingsSection = QStringLiteral("Settings");

/// Reads Software\<appName>\<section>, value <key>, under HKEY_LOCAL_MACHINE; `def` when absent.
automation::Variant ReadSetting(
    const QString& appName, const QString& section, const QString& key, const automation::Variant& def);
/// Writes the value as text (REG_SZ). Throws VbError (26001 or -2147194455) on failure.
void WriteSetting(const QString& appName, const QString& section, const QString& key, const automation::Variant& value);

/// The same under the program's own name and section.
automation::Variant ReadAppSetting(const QString& key, const automation::Variant& def);
void WriteAppSetting(const QString& key, const automation::Variant& value);

/// Called with the key of every ReadSetting (for diagnostics and tests); empty to stop.
void setSettingReadObserver(std::function<void(const QString& key)> observer);
/// Called with the key and value of every WriteSetting, before the write; empty to stop.
void setSettingWriteObserver(std::function<void(const QString& key, const automation::Variant& value)> observer);

} // namespace app
