// A file-backed registry: hierarchical keys with typed values, kept in one text file per user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

/// The three hives the system uses. All live in the same file.
enum class Root { ClassesRoot, CurrentUser, LocalMachine };

/// Value types, numbered as the Windows registry numbers them.
enum class ValueType : uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    MultiSz = 7,
};

/// One typed value. `text` holds Sz and ExpandSz, `strings` MultiSz, `number` both DWORD kinds
/// (as the number, not as bytes), `bytes` Binary.
struct Value {
    ValueType type = ValueType::None;
    std::string text;
    std::vector<std::string> strings;
    uint32_t number = 0;
    std::vector<uint8_t> bytes;

    static Value sz(std::string s)
    {
        Value v;
        v.type = ValueType::Sz;
        v.text = std::move(s);
        return v;
    }
    static Value expandSz(std::string s)
    {
        Value v;
        v.type = ValueType::ExpandSz;
        v.text = std::move(s);
        return v;
    }
    static Value dword(uint32_t n)
    {
        Value v;
        v.type = ValueType::Dword;
        v.number = n;
        return v;
    }
    static Value dwordBigEndian(uint32_t n)
    {
        Value v;
        v.type = ValueType::DwordBigEndian;
        v.number = n;
        return v;
    }
    static Value multiSz(std::vector<std::string> s)
    {
        Value v;
        v.type = ValueType::MultiSz;
        v.strings = std::move(s);
        return v;
    }
    static Value binary(std::vector<uint8_t> b)
    {
        Value v;
        v.type = ValueType::Binary;
        v.bytes = std::move(b);
        return v;
    }
    bool operator==(const Value&) const = default;
};

enum class Status {
    Ok,
    NotFound, ///< key or value does not exist
    InvalidArgument, ///< empty or malformed key path
    IoError, ///< the file could not be read, locked or written
    Corrupt, ///< the file exists but does not parse; it was moved aside (see lastError)
};

/// The store. Key paths use "\" between names ("Software\Quorrel\TavrinePro\Settings").
/// Key and value names compare case-insensitively (ASCII) and keep the case first written.
/// The value name "" is the key's default value. The empty key path "" names the hive itself: it
/// always exists, lists its top-level keys in subKeys() and holds no values; createKey, deleteKey
/// and setValue refuse it (InvalidArgument).
///
/// Every write locks the file, re-reads it, applies the change, writes a temporary file, fsyncs
/// and renames it over the old one: two processes writing different keys lose nothing, and a
/// process killed mid-write leaves either the old or the new file. A file that does not parse is
/// never overwritten silently: it is renamed to "<file>.corrupt-<timestamp>" and reported once
/// through Status::Corrupt by the call that met it, which then does nothing else; the store then
/// starts empty. A file of a newer format or beyond 64 MiB answers IoError and is left alone.
///
/// Reads use an in-memory copy that is refreshed whenever the file changed on disk.
/// Thread-safe within a process.
class Store {
public:
    /// A store over the given file (created on first write, with its folder).
    explicit Store(std::string path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// The per-user store: $TAVRINE_REGISTRY when set, else
    /// $XDG_CONFIG_HOME/Quorrel/TavrinePro/registry (XDG_CONFIG_HOME defaults to ~/.config).
    /// The path is taken when first called.
    static Store& user();
    static std::string defaultPath();

    const std::string& path() const;

    Status createKey(Root root, std::string_view key);
    bool keyExists(Root root, std::string_view key);
    /// Deletes the key with all its subkeys and values.
    Status deleteKey(Root root, std::string_view key);

    /// Sets a value, creating the key and its parents when missing.
    Status setValue(Root root, std::string_view key, std::string_view name, const Value& value);
    Status getValue(Root root, std::string_view key, std::string_view name, Value* out);
    Status deleteValue(Root root, std::string_view key, std::string_view name);

    /// Names of the direct subkeys / of the values, in the order first written.
    Status subKeys(Root root, std::string_view key, std::vector<std::string>* out);
    Status valueNames(Root root, std::string_view key, std::vector<std::string>* out);

    /// Text of the last failure (empty after success).
    std::string lastError() const;

    /// What the user should be told about the file, once per store: that it did not parse and was
    /// put aside (the text names the kept file), or that it cannot be read at all (not a regular
    /// file, unreadable, too large, of a newer format). Empty when the file is fine or the notice
    /// was already taken.
    std::string takeNotice();

private:
    struct Impl;
    Impl* m_impl;
};

std::string_view rootName(Root root); ///< "HKEY_CLASSES_ROOT" and so on

} // namespace registry
