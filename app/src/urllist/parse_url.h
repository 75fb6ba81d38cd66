// Cuts one named part out of a web address by plain text rules (no validation, no decoding).
#pragma once

#include <QString>

namespace urllist {

/// The part of url named by part: "protocol", "server", "domain", "path", "file", "hash" or
/// "query" (compared exactly, case-sensitively). Every part is a substring of url as given;
/// "/" and "\" both count as separators. Any other part name, or a part the address does not
/// have, gives an empty text.
///
/// - protocol: everything up to and including the first ":" and the "/" or "\" that follow it
///   (only the leading separators when there is no ":").
/// - server: what follows the protocol up to the first "/" (else the first "\"), less any user
///   information before an "@"; a port stays attached.
/// - domain: the last two dot-separated pieces of the server ("co.uk" for a .co.uk host).
/// - path: the address before any "#" and "?", up to and including its last separator.
/// - file: what follows that last separator.
/// - hash: the text after the last "#", before any "?".
/// - query: the text after the last "?", before any "#".
QString ParseURL(const QString& url, const QString& part);

} // namespace urllist
