// The in-memory registry: three hives of keys, each key with ordered subkeys and ordered values.
#pragma once

#include "registry/store.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace registry::detail {

/// Windows allows 512 levels below a hive; the same bound keeps recursion over a parsed file safe.
constexpr size_t kMaxDepth = 512;

/// ASCII lower case: names compare case-insensitively in ASCII only, other bytes compare exactly.
std::string foldName(std::string_view name);

/// One key. Children and values keep the order in which they were first written; the index maps
/// folded names to them.
struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
    std::unordered_map<std::string, Node*> childIndex;
    std::vector<std::pair<std::string, Value>> values;
    std::unordered_map<std::string, size_t> valueIndex;

    Node* child(std::string_view childName) const;
    /// The child of that name, created (with this spelling) when missing.
    Node* ensureChild(std::string_view childName);
    bool removeChild(std::string_view childName);

    const Value* value(std::string_view valueName) const;
    /// Sets or replaces a value; a replaced value keeps the spelling of its name. Returns false when
    /// an equal value was already there.
    bool setValue(std::string_view valueName, Value v);
    bool removeValue(std::string_view valueName);
};

struct Tree {
    std::array<Node, 3> hives;

    Node& hive(Root root) { return hives[static_cast<size_t>(root)]; }
    void clear();
};

/// Splits "A\B\C" into its names. An empty path gives no names (the hive itself). Returns false
/// for an empty name ("A\\B", "\A", "A\"), a NUL in a name, or more than kMaxDepth names.
bool splitKeyPath(std::string_view path, std::vector<std::string_view>* names);

/// The value as stored: only the field its type uses, the others cleared.
Value normalised(const Value& v);
bool isKnownType(ValueType type);

} // namespace registry::detail
