// URL list files: the byte codec, the three line formats, the ID generators and the skip rules.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace urllist {

/// Line formats, numbered as `CurrentListFormat` numbers them.
enum class ListFormat { UrlOnly = 0, IdPipeUrl = 1, IdCommaUrl = 2 };

/// ID generators, in the order of the generator combos (the index is what the settings store).
enum class IdGenerator { Md5 = 0, Domain = 1, Host = 2 };

/// The entry texts of the generator combos, in index order.
QStringList generatorEntries();

/// A stored generator index as a generator; anything outside 0-2 counts as the first entry.
IdGenerator generatorFromIndex(int index);
ListFormat formatFromIndex(int index);

/// One record of a list: the ID (base name of the output image) and the address.
struct ListRecord {
    QString id;
    QString url;
    bool operator==(const ListRecord&) const = default;
};

/// The ID of an address: the lower-case MD5 of its Windows-1252 bytes (of its UTF-8 bytes when a
/// character has none there), its "domain" or its "server".
QString makeId(IdGenerator generator, const QString& url);

/// File bytes as text: UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
/// dropped), else Windows-1252.
QString decodeListBytes(const QByteArray& bytes);

/// Lines of a text; a line ends at CR LF, a lone CR or a lone LF, and the terminator is not
/// part of it. A final line without a terminator counts; nothing follows a final terminator.
QStringList splitLines(const QString& text);

/// A line in the given format. Format 0 takes the whole line as the address and makes the ID
/// with the generator; formats 1 and 2 take the text before the first separator as the ID and
/// the text up to the second separator as the address (empty when there is no separator).
ListRecord parseLine(ListFormat format, const QString& line, IdGenerator generator);

/// The line that parseLine reads back (without the line end).
QString formatLine(ListFormat format, const ListRecord& record);

/// "IgnoreFiles" split at every "," (entries are not trimmed).
QStringList splitIgnoreList(const QString& ignoreFiles);

/// True when the last four characters of url (all of it when shorter) equal an entry exactly.
bool endsWithIgnored(const QString& url, const QStringList& ignoreList);

/// The empty address and the placeholders a list file may hold instead of one.
bool isPlaceholder(const QString& url);

/// Removes leading and trailing blanks (spaces only), as the boxes of the list windows do.
QString trimBlanks(const QString& text);

/// Records of a list file's text, in file order, after the placeholder and ignore rules.
QList<ListRecord> recordsFromFileText(
    const QString& text, ListFormat format, IdGenerator generator, const QStringList& ignoreList);

/// Records of pasted addresses: each line trimmed, empty ones and ignored endings skipped; the
/// placeholders are kept.
QList<ListRecord> recordsFromPastedText(const QString& text, IdGenerator generator, const QStringList& ignoreList);

enum class ReadStatus { Ok, Missing, Unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QString text;
    QString error; ///< why an existing file could not be read
};

/// The largest list file that is read (some million addresses); a bigger one is Unreadable.
inline constexpr qint64 kMaxListFileBytes = qint64(256) * 1024 * 1024;

/// Reads and decodes a list file. A path that is not an existing file is Missing; a device, a pipe
/// or a file beyond kMaxListFileBytes is Unreadable (reading it would block or never end).
ReadResult readListFile(const QString& path);

/// Writes every record as one UTF-8 line ended by CR LF, in the given format (a CR or LF inside a
/// field is written as a blank), through a temporary file and a rename,
/// so a failed write leaves any previous file as it was. `afterRow` is called with the 1-based
/// row number after every `stride`-th row. Returns false with `error` set on failure.
bool writeListFile(const QString& path, const QList<ListRecord>& records, ListFormat format, QString* error = nullptr,
    int stride = 100, const std::function<void(int row)>& afterRow = {});

} // namespace urllist
