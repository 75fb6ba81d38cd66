// The registry file's text format: reading it into a tree and writing a tree out (docs/registry-format.md).
#pragma once

#include "tree.h"

#include <functional>
#include <string>
#include <string_view>

namespace registry::detail {

/// First line of every file; the format number follows it.
constexpr std::string_view kHeaderPrefix = "Tavrine Pro Registry, format ";
constexpr unsigned kFormatVersion = 1;

enum class ParseOutcome {
    Ok,
    Corrupt, ///< not a registry file of any format, or broken
    Unsupported, ///< a registry file of a newer format: leave it alone
};

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Ok;
    size_t line = 0; ///< 1-based line of the first fault
    std::string message;
};

/// Parses a whole file into `tree` (cleared first). An empty text is an empty registry.
ParseResult parseRegistryText(std::string_view text, Tree* tree);

/// Writes the whole file for `tree` (the header, then one section per key in depth-first order)
/// through `sink`, in pieces of about 64 KiB. Stops and returns false as soon as `sink` does.
bool writeRegistryText(const Tree& tree, const std::function<bool(std::string_view)>& sink);

/// The quoted, escaped form of any byte string, as used for names and texts in the file.
void appendQuoted(std::string& out, std::string_view text);

} // namespace registry::detail
