// The registry class over the file-backed store.
#include "settings/c_registry.h"

#include "registry/store.h"
#include "vb/vb_error.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace app {

namespace {
registry::Store* g_store = nullptr;

// Maps only the three root handles declared in c_registry.h; any other ClassKey returns false,
// which value() answers with Default and setValue() with a create-key VbError.
bool rootOf(uint32_t classKey, registry::Root* root)
{
    switch (classKey) {
    case HKEY_CLASSES_ROOT:
        *root = registry::Root::ClassesRoot;
        return true;
    case HKEY_CURRENT_USER:
        *root = registry::Root::CurrentUser;
        return true;
    case HKEY_LOCAL_MACHINE:
        *root = registry::Root::LocalMachine;
        return true;
    default:
        return false;
    }
}
} // namespace

registry::Store& settingsStore()
{
    return g_store ? *g_store : registry::Store::user();
}

void setSettingsStore(registry::Store* store)
{
    g_store = store;
}

cRegistry::cRegistry()
    : m_store(settingsStore())
{
}

cRegistry::cRegistry(registry::Store& store)
    : m_store(store)
{
}

// An empty base name falls back to the fixed program name, so the source always ends in
// ".cRegistry".
QString cRegistry::errorSource()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return (program.isEmpty() ? QStringLiteral("tavrine-pro") : program) + QStringLiteral(".cRegistry");
}

// Copies text between references verbatim. Example with HOME=/h: "a%HOME%b" finds open 1 and close
// 6, appends "a/h", resumes at 7, then appends "b". An unknown or empty name keeps its closing "%"
// as a possible opener, so "5%x%y%" with only y set gives "5%x" plus y's value.
QString cRegistry::expandEnvironment(const QString& text)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const auto open = text.indexOf(QLatin1Char('%'), i);
        // A "%" with no partner ends the scan; the remainder, that "%" included, is copied by the
        // final append.
        if (open < 0) break;
        const auto close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) break;
        const QString name = text.mid(open + 1, close - open - 1);
        const QByteArray key = name.toLocal8Bit();
        if (!name.isEmpty() && qEnvironmentVariableIsSet(key.constData())) {
            out += text.mid(i, open - i) + qEnvironmentVariable(key.constData());
            i = static_cast<int>(close) + 1;
        } else {
            // Not a known variable: keep the first "%" and look again from the second.
            out += text.mid(i, close - i);
            i = static_cast<int>(close);
        }
    }
    out += text.mid(i);
    return out;
}

// Needs at least one character between the first "%" and a later one: "%%" is false, "%a%" and
// "%%a%" are true.
bool cRegistry::needsExpand(const QString& text)
{
    const auto first = text.indexOf(QLatin1Char('%'));
    return first >= 0 && text.indexOf(QLatin1Char('%'), first + 2) >= 0;
}

// A failed or absent read returns Default and leaves ValueType unchanged.
automation::Variant cRegistry::value()
{
    registry::Root root;
    if (!rootOf(ClassKey, &root)) return Default;
    registry::Value stored;
    if (m_store.getValue(root, SectionKey.toStdString(), ValueKey.toStdString(), &stored) != registry::Status::Ok)
        return Default;
    // Set before the switch, so a later setValue() on the same object writes with the type just
    // read.
    ValueType = static_cast<int32_t>(stored.type);
    switch (stored.type) {
    case registry::ValueType::Sz:
        return automation::Variant(stored.text);
    case registry::ValueType::ExpandSz:
        return automation::Variant(expandEnvironment(QString::fromStdString(stored.text)));
    case registry::ValueType::MultiSz: {
        // The strings with their terminating zeros, less the list's final zero.
        std::string joined;
        for (const std::string& s : stored.strings) {
            joined += s;
            joined += '\0';
        }
        // Example: strings {"a","b"} give "a\0b\0".
        return automation::Variant(joined);
    }
    case registry::ValueType::Dword:
    case registry::ValueType::DwordBigEndian:
        // Stored numbers above 0x7FFFFFFF come back negative.
        return automation::Variant(static_cast<int32_t>(stored.number));
    default:
        return automation::Variant(stored.bytes);
    }
}

// Creates the key before choosing the value, so a skipped write (DWORD without an I2/I4 value, or
// a ValueType other than the string and DWORD kinds) still leaves the key created. It throws
// nothing and keeps m_last.
void cRegistry::setValue(const automation::Variant& v)
{
    const QString text = v.toQString();
    const QString description = QStringLiteral("Failed to set registry value Key: '")
        + QString::number(static_cast<int32_t>(ClassKey)) + QStringLiteral("',Section: '") + SectionKey
        + QStringLiteral("',Key: '") + ValueKey + QStringLiteral("' to value: '") + text + QStringLiteral("'");
    registry::Root root;
    const std::string section = SectionKey.toStdString();
    if (!rootOf(ClassKey, &root) || m_store.createKey(root, section) != registry::Status::Ok)
        throw VbError(kErrRegistryCreateKey, description, errorSource());

    registry::Value value;
    // The text decides between REG_SZ and REG_EXPAND_SZ, so ValueType REG_EXPAND_SZ with no
    // "%...%" is stored as REG_SZ.
    if (ValueType == REG_SZ || ValueType == REG_EXPAND_SZ) {
        value = needsExpand(text) ? registry::Value::expandSz(text.toStdString())
                                  : registry::Value::sz(text.toStdString());
    } else if (ValueType == REG_DWORD || ValueType == REG_DWORD_BIG_ENDIAN) {
        const auto t = v.type();
        if (t != automation::VarType::I2 && t != automation::VarType::I4) return;
        // Negative integers are stored as their 32-bit two's-complement pattern.
        value = registry::Value::dword(static_cast<uint32_t>(v.toInt32()));
    } else {
        return;
    }
    if (m_store.setValue(root, section, ValueKey.toStdString(), value) != registry::Status::Ok)
        throw VbError(kErrRegistrySetValue, description, errorSource());
    // Reached only after the store accepted the value.
    m_last = v;
}

} // namespace app
