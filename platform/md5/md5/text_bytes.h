// The bytes a text is digested as, so that digests of text match those made where text is kept in
// the Windows-1252 code page.
#pragma once

#include <string>
#include <string_view>

namespace md5 {

/// The Windows-1252 bytes of UTF-8 text when every character has one there (the five codes the
/// code page leaves unassigned stand for the C1 controls of the same number); otherwise, and for
/// text that is not UTF-8, the bytes as given. Never fails.
std::string windows1252OrUtf8(std::string_view utf8);

} // namespace md5
