// The in-memory registry tree.
#include "tree.h"

#include <algorithm>

namespace registry::detail {

// Only the 26 ASCII capitals are shifted, so "Key" and "KEY" both fold to "key", while every other
// byte, including each byte of a multi-byte UTF-8 character, is kept as it is.
std::string foldName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The lookup goes through the folded index, so "sub" finds a child created as "SUB". The pointer
// stays valid until that child is removed, because each child sits in its own unique_ptr and
// growing the vector only moves the owning pointers.
Node* Node::child(std::string_view childName) const
{
    const auto it = childIndex.find(foldName(childName));
    return it == childIndex.end() ? nullptr : it->second;
}

Node* Node::ensureChild(std::string_view childName)
{
    // The name is folded once and reused as the index key, while the new node keeps the caller's
    // spelling. A later call that spells the name in another case gets the existing node back and
    // does not rename it.
    std::string folded = foldName(childName);
    const auto it = childIndex.find(folded);
    if (it != childIndex.end()) return it->second;
    auto node = std::make_unique<Node>();
    node->name = std::string(childName);
    // The raw pointer is taken before the unique_ptr moves into the vector. The vector stays the
    // only owner, and the index holds a non-owning copy.
    Node* raw = node.get();
    children.push_back(std::move(node));
    childIndex.emplace(std::move(folded), raw);
    return raw;
}

bool Node::removeChild(std::string_view childName)
{
    const auto it = childIndex.find(foldName(childName));
    if (it == childIndex.end()) return false;
    Node* raw = it->second;
    // The index entry goes first, then the owner is found by pointer identity in a linear scan.
    // Destroying the unique_ptr frees the whole subtree, so any Node* into it that is kept
    // elsewhere dangles.
    childIndex.erase(it);
    children.erase(std::find_if(children.begin(), children.end(), [raw](const auto& c) { return c.get() == raw; }));
    return true;
}

const Value* Node::value(std::string_view valueName) const
{
    const auto it = valueIndex.find(foldName(valueName));
    // The index holds positions, not pointers, so the returned pointer points into values. A later
    // append by setValue or a shift by removeValue invalidates it.
    return it == valueIndex.end() ? nullptr : &values[it->second].second;
}

bool Node::setValue(std::string_view valueName, Value v)
{
    std::string folded = foldName(valueName);
    const auto it = valueIndex.find(folded);
    if (it != valueIndex.end()) {
        Value& slot = values[it->second].second;
        // An equal value leaves the slot untouched and returns false, so callers can skip a write
        // when nothing changed. Equality is Value's operator==.
        if (slot == v) return false;
        slot = std::move(v);
        return true;
    }
    values.emplace_back(std::string(valueName), std::move(v));
    // Appending keeps first-write order. The index records the new element's position as size() -
    // 1, for example 0 for the first value.
    valueIndex.emplace(std::move(folded), values.size() - 1);
    return true;
}

bool Node::removeValue(std::string_view valueName)
{
    const auto it = valueIndex.find(foldName(valueName));
    if (it == valueIndex.end()) return false;
    // With a, b and c at positions 0, 1 and 2, removing b leaves c at position 1, and the loop
    // below lowers c's index entry from 2 to 1.
    const size_t index = it->second;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
    valueIndex.erase(it);
    // Positions after the removed value moved down by one.
    for (auto& entry : valueIndex)
        if (entry.second > index) --entry.second;
    return true;
}

void Tree::clear()
{
    // The three hives are emptied in place rather than replaced, so a Node& to a hive stays usable
    // while every key under it is destroyed.
    for (Node& h : hives) {
        h.children.clear();
        h.childIndex.clear();
        h.values.clear();
        h.valueIndex.clear();
    }
}

bool splitKeyPath(std::string_view path, std::vector<std::string_view>* names)
{
    // The names are views into path, so they are valid only while the caller's string lives.
    names->clear();
    if (path.empty()) return true;
    size_t start = 0;
    while (true) {
        // For "A\B": end is 1 and the name is "A", then start becomes 2, end is npos, the name is
        // "B", and the function returns true.
        const size_t end = path.find('\\', start);
        const std::string_view name
            = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Depth is checked before the push, so exactly kMaxDepth names pass and the next one
        // fails. On failure, names still holds the names parsed before it.
        if (name.empty() || name.find('\0') != std::string_view::npos || names->size() >= kMaxDepth) return false;
        names->push_back(name);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

bool isKnownType(ValueType type)
{
    switch (type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
    case ValueType::Binary:
    case ValueType::Dword:
    case ValueType::DwordBigEndian:
    case ValueType::MultiSz:
        return true;
    case ValueType::None:
        // None joins any value outside the listed enumerators, which matches no case, in returning
        // false.
        break;
    }
    return false;
}

Value normalised(const Value& v)
{
    // Starting from a default Value and copying only the field that the type uses means that two
    // values which differ only in an unused field normalise to equal values.
    Value out;
    out.type = v.type;
    switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
        out.text = v.text;
        break;
    case ValueType::MultiSz:
        out.strings = v.strings;
        break;
    case ValueType::Dword:
    case ValueType::DwordBigEndian:
        out.number = v.number;
        break;
    case ValueType::Binary:
        out.bytes = v.bytes;
        break;
    case ValueType::None:
        break;
    }
    return out;
}

} // namespace registry::detail
