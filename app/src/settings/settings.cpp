// LoadSettings: the settings table read into the module variables.
#include "settings/settings.h"

#include <algorithm>

#include "module/general.h"
#include "settings/registry_access.h"
#include "vb/vb_conv.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "tavrine.app.settings")

namespace app {

Settings& settings()
{
    // One Settings instance for the whole program, created on first call.
    static Settings s;
    return s;
}

namespace {

QString defaultText(const SettingRow& row)
{
    QString text = QString::fromUtf8(row.defaultText);
    // Only a leading "{app}" (five characters) is replaced. Example: "{app}/x" becomes AppFolder()
    // + "/x".
    if (text.startsWith(QLatin1String("{app}"))) text = AppFolder() + text.mid(5);
    return text;
}

automation::Variant defaultValue(const SettingRow& row)
{
    const QString text = defaultText(row);
    switch (row.defaultKind) {
    case DefaultKind::Integer:
        // Non-numeric text gives 0, and values outside 16 bits wrap in the cast.
        return automation::Variant(static_cast<int16_t>(text.toInt()));
    case DefaultKind::Long:
        return automation::Variant(static_cast<int32_t>(text.toLongLong()));
    case DefaultKind::String:
        break;
    }
    return automation::Variant(text);
}

// The stored value converted to a Long; throws VbError when it does not convert.
int32_t toLong(const automation::Variant& v)
{
    switch (v.type()) {
    case automation::VarType::I2:
    case automation::VarType::I4:
    case automation::VarType::UI1:
        return v.toInt32();
    case automation::VarType::Bstr:
        return vb::CLng(v.toQString());
    default:
        throw VbError::standard(kErrTypeMismatch);
    }
}

bool toBoolean(const automation::Variant& v)
{
    switch (v.type()) {
    case automation::VarType::I2:
    case automation::VarType::I4:
    case automation::VarType::UI1:
        return v.toInt32() != 0;
    case automation::VarType::Bool:
        return v.toBool();
    case automation::VarType::Bstr:
        return vb::CBool(v.toQString());
    default:
        throw VbError::standard(kErrTypeMismatch);
    }
}

// Uses only the member pointer that matches row.kind; the row's other two pointers are not read.
void assign(Settings& target, const SettingRow& row, const automation::Variant& value)
{
    switch (row.kind) {
    case SettingKind::Long:
        target.*row.longField = toLong(value);
        break;
    case SettingKind::Boolean:
        target.*row.boolField = toBoolean(value);
        break;
    case SettingKind::String:
        // Bytes are rejected, but every other type becomes text through toQString().
        if (value.type() == automation::VarType::Bytes) throw VbError::standard(kErrTypeMismatch);
        target.*row.textField = value.toQString();
        break;
    }
}

} // namespace

void LoadSettingsInto(Settings& target)
{
    for (const SettingRow& row : settingRows()) {
        const automation::Variant def = defaultValue(row);
        // ReadSetting itself answers def when the value is absent, so a missing key needs no try.
        const automation::Variant stored = ReadSetting(kSettingsApp, kSettingsSection, QString::fromUtf8(row.key), def);
        try {
            assign(target, row, stored);
        } catch (const VbError& e) {
            // Written by some other tool: the program still starts, with the row's default.
            qCWarning(lcSettings) << "setting" << row.key << "holds" << stored.toQString() << "(" << e.description()
                                  << "); using its default" << defaultText(row);
            // Runs outside the try, so a default that fails to convert propagates its VbError out
            // of LoadSettingsInto.
            assign(target, row, def);
        }
    }
    // Applied after every row, stored or default. Example: ThreadsCount 0 becomes 1 and 250
    // becomes 100; ImageType 7 becomes 0.
    if (target.ImageType < 0 || target.ImageType > 5) target.ImageType = 0;
    target.ThreadsCount = std::clamp(target.ThreadsCount, 1, kMaxThreadsCount);
}

void LoadSettings()
{
    LoadSettingsInto(settings());
}

} // namespace app
