// The registry class the settings go through: one value under one key, read with a default and
// written as text, with the numbered errors the program reports.
#pragma once

#include "automation/variant.h"

#include <QString>
#include <cstdint>

namespace registry {
class Store;
}

namespace app {

/// Root key handles.
inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

/// Value types.
inline constexpr int32_t REG_SZ = 1;
inline constexpr int32_t REG_EXPAND_SZ = 2;
inline constexpr int32_t REG_BINARY = 3;
inline constexpr int32_t REG_DWORD = 4;
inline constexpr int32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr int32_t REG_MULTI_SZ = 7;

/// Error numbers raised by a failed write.
inline constexpr int32_t kErrRegistryCreateKey = 26001;
inline constexpr int32_t kErrRegistrySetValue = -2147194455; // 0x800469A9

class cRegistry {
public:
    /// Over the settings store in use (see settingsStore()).
    cRegistry();
    explicit cRegistry(registry::Store& store);

    uint32_t ClassKey = HKEY_LOCAL_MACHINE;
    QString SectionKey;
    QString ValueKey;
    /// Type used when writing; a read replaces it with the stored value's type.
    int32_t ValueType = REG_SZ;
    /// What a read answers when the value or its key is absent.
    automation::Variant Default;

    /// Reads the value: text for REG_SZ and REG_MULTI_SZ, expanded text for REG_EXPAND_SZ (%NAME%
    /// from the environment), a Long for both DWORD kinds, bytes for anything else.
    automation::Variant value();
    /// Writes the value. Text is stored as REG_SZ, or REG_EXPAND_SZ when it holds a "%" and another
    /// "%" at least two characters after it. With ValueType REG_DWORD(_BIG_ENDIAN) only 16- and
    /// 32-bit integers are written (as REG_DWORD); other values write nothing.
    /// Throws VbError 26001 when the key cannot be created, -2147194455 when the value cannot be set.
    void setValue(const automation::Variant& v);

    /// The value last written successfully.
    const automation::Variant& lastWritten() const { return m_last; }

    /// The source text of the errors: the program's file name and ".cRegistry".
    static QString errorSource();
    /// "%NAME%" references replaced by the environment; unknown names stay as written.
    static QString expandEnvironment(const QString& text);
    /// Whether text is stored as REG_EXPAND_SZ.
    static bool needsExpand(const QString& text);

private:
    registry::Store& m_store;
    automation::Variant m_last;
};

/// The store the settings live in (the per-user store unless a test installed another).
registry::Store& settingsStore();
/// Installs a store (not owned); null restores the per-user store.
void setSettingsStore(registry::Store* store);

} // namespace app
