// URL list file codec, line formats, ID generators and skip rules.
#include "urllist/list_file.h"

#include "md5/md5.h"
#include "md5/text_bytes.h"
#include "urllist/parse_url.h"

#include "files/safe_save_qt.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace urllist {

namespace {

// Windows-1252 at 0x80-0x9F; the five unassigned codes map to the C1 control of the same
// number, as the Windows converter does, so no byte is lost.
constexpr char16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

QString decodeCp1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

QChar separatorOf(ListFormat format)
{
    return format == ListFormat::IdPipeUrl ? QChar(u'|') : QChar(u',');
}

} // namespace

QStringList generatorEntries()
{
    return {QStringLiteral("MD5 hash of the full URL"), QStringLiteral("Domain name of the URL"),
        QStringLiteral("Host name of the URL")};
}

IdGenerator generatorFromIndex(int index)
{
    return index >= 0 && index <= 2 ? static_cast<IdGenerator>(index) : IdGenerator::Md5;
}

ListFormat formatFromIndex(int index)
{
    return index >= 0 && index <= 2 ? static_cast<ListFormat>(index) : ListFormat::UrlOnly;
}

QString makeId(IdGenerator generator, const QString& url)
{
    switch (generator) {
    case IdGenerator::Md5: {
        // Over the Windows-1252 bytes where the address has them, so that IDs match lists and
        // outputs made where text is kept in that code page; over UTF-8 otherwise.
        const QByteArray utf8 = url.toUtf8();
        const std::string bytes
            = md5::windows1252OrUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        return QString::fromLatin1(md5::toHex(md5::digestBytes(bytes), md5::HexCase::Lower));
    }
    case IdGenerator::Domain:
        return ParseURL(url, QStringLiteral("domain"));
    case IdGenerator::Host:
        return ParseURL(url, QStringLiteral("server"));
    }
    return {};
}

QString decodeListBytes(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    const bool bom = view.startsWith("\xEF\xBB\xBF");
    if (bom) view = view.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(view);
    if (!utf8.hasError()) return text;
    return decodeCp1252(bytes);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

ListRecord parseLine(ListFormat format, const QString& line, IdGenerator generator)
{
    if (format == ListFormat::UrlOnly) return {makeId(generator, line), line};
    const QChar sep = separatorOf(format);
    const qsizetype first = line.indexOf(sep);
    if (first < 0) return {line, QString()};
    const qsizetype second = line.indexOf(sep, first + 1);
    const qsizetype urlLength = second < 0 ? -1 : second - first - 1;
    return {line.left(first), line.mid(first + 1, urlLength)};
}

QString formatLine(ListFormat format, const ListRecord& record)
{
    if (format == ListFormat::UrlOnly) return record.url;
    return record.id + separatorOf(format) + record.url;
}

QStringList splitIgnoreList(const QString& ignoreFiles)
{
    return ignoreFiles.split(u',');
}

bool endsWithIgnored(const QString& url, const QStringList& ignoreList)
{
    const QString tail = url.right(4);
    return ignoreList.contains(tail, Qt::CaseSensitive);
}

bool isPlaceholder(const QString& url)
{
    return url.isEmpty() || url == u"http://" || url == u"http://www." || url == u"www.";
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

QList<ListRecord> recordsFromFileText(
    const QString& text, ListFormat format, IdGenerator generator, const QStringList& ignoreList)
{
    QList<ListRecord> records;
    for (const QString& line : splitLines(text)) {
        ListRecord r = parseLine(format, line, generator);
        if (isPlaceholder(r.url) || endsWithIgnored(r.url, ignoreList)) continue;
        records.append(std::move(r));
    }
    return records;
}

QList<ListRecord> recordsFromPastedText(const QString& text, IdGenerator generator, const QStringList& ignoreList)
{
    QList<ListRecord> records;
    for (const QString& line : splitLines(text)) {
        const QString url = trimBlanks(line);
        if (url.isEmpty() || endsWithIgnored(url, ignoreList)) continue;
        records.append({makeId(generator, url), url});
    }
    return records;
}

ReadResult readListFile(const QString& path)
{
    ReadResult result;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        result.status = ReadStatus::Missing;
        return result;
    }
    const auto unreadable = [&](const QString& why) {
        result.status = ReadStatus::Unreadable;
        result.error = why;
        return result;
    };
    // A pipe would block the window on open and a device such as /dev/zero never ends: only
    // regular files are lists, and only up to a size the list can hold.
    if (!info.isFile()) return unreadable(QStringLiteral("Not a regular file"));
    const QString tooLarge = QStringLiteral("The file is larger than %1 MiB").arg(kMaxListFileBytes >> 20);
    if (info.size() > kMaxListFileBytes) return unreadable(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString());
    // Read in blocks against the bound: files under /proc report a size of 0 whatever they hold.
    QByteArray bytes;
    char block[64 * 1024];
    for (;;) {
        const qint64 got = file.read(block, sizeof block);
        if (got < 0) return unreadable(file.errorString());
        if (got == 0) break;
        if (bytes.size() + got > kMaxListFileBytes) return unreadable(tooLarge);
        bytes.append(block, static_cast<qsizetype>(got));
    }
    result.status = ReadStatus::Ok;
    result.text = decodeListBytes(bytes);
    return result;
}

bool writeListFile(const QString& path, const QList<ListRecord>& records, ListFormat format, QString* error, int stride,
    const std::function<void(int row)>& afterRow)
{
    files::SafeSave file(files::localPath(path));
    const auto fail = [&] {
        if (error) *error = QString::fromStdString(file.errorString());
        file.cancel();
        return false;
    };
    if (!file.open()) return fail();
    int row = 0;
    for (const ListRecord& r : records) {
        ++row;
        // The format has no escapes: a line break inside a field would split the record in two
        // (or smuggle in another one), so it is written as a blank.
        QString text = formatLine(format, r);
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        const QByteArray line = text.toUtf8() + "\r\n";
        if (!file.write(line.constData(), size_t(line.size()))) return fail();
        if (afterRow && stride > 0 && row % stride == 0) afterRow(row);
    }
    return file.commit() || fail();
}

} // namespace urllist
