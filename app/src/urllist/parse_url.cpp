// Plain-text address splitting used by the file-name generators of the URL list.
#include "urllist/parse_url.h"

#include <QStringList>

#include <algorithm>

namespace urllist {

namespace {

// A backslash counts as a separator everywhere here, so addresses written with Windows-style
// separators split the same way as ones with "/".
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString protocolOf(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    qsizetype pos = colon < 0 ? 0 : colon + 1;
    while (pos < url.size() && isSeparator(url.at(pos)))
        ++pos;
    return url.left(pos);
}

QString serverOf(const QString& url)
{
    QString rest = url.mid(protocolOf(url).size());
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0)
        rest.truncate(slash);
    else if (const qsizetype back = rest.indexOf(u'\\'); back >= 0)
        rest.truncate(back);
    // Only the first "@" is cut at, so any later "@" stays in the server.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) return rest.mid(at + 1);
    return rest;
}

QString domainOf(const QString& url)
{
    const QStringList pieces = serverOf(url).split(u'.');
    // A server without a dot gives no domain; "a.b.example.com" gives "example.com", and a port
    // stays on the last piece ("host.com:81").
    if (pieces.size() < 2) return {};
    return pieces.at(pieces.size() - 2) + u'.' + pieces.last();
}

// The address before its first "#", then before its first "?".
QString withoutHashAndQuery(const QString& url)
{
    QString s = url;
    // The hash is cut before the query, so for "a?q#h" the first cut gives "a?q" and the second
    // gives "a".
    if (const qsizetype hash = s.indexOf(u'#'); hash >= 0) s.truncate(hash);
    if (const qsizetype query = s.indexOf(u'?'); query >= 0) s.truncate(query);
    return s;
}

qsizetype lastSeparator(const QString& s)
{
    // lastIndexOf gives -1 when a character is absent, so the larger value is the later separator
    // of either kind, or -1 when there is none.
    return std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\'));
}

QString pathOf(const QString& url)
{
    const QString s = withoutHashAndQuery(url);
    const qsizetype last = lastSeparator(s);
    // An address without any separator has an empty path and an empty file.
    return last < 0 ? QString() : s.left(last + 1);
}

QString fileOf(const QString& url)
{
    const QString s = withoutHashAndQuery(url);
    const qsizetype last = lastSeparator(s);
    return last < 0 ? QString() : s.mid(last + 1);
}

// The text after the last `mark`, cut before the first `stop`.
QString afterLast(const QString& url, QChar mark, QChar stop)
{
    // The last mark is used, so the hash of "a#x#y" is "y", and the query of "a?x#y" is "x".
    const qsizetype at = url.lastIndexOf(mark);
    if (at < 0) return {};
    QString s = url.mid(at + 1);
    if (const qsizetype cut = s.indexOf(stop); cut >= 0) s.truncate(cut);
    return s;
}

} // namespace

QString ParseURL(const QString& url, const QString& part)
{
    // Part names are matched exactly; "Server" or " server" falls through to the empty result.
    if (part == u"protocol") return protocolOf(url);
    if (part == u"server") return serverOf(url);
    if (part == u"domain") return domainOf(url);
    if (part == u"path") return pathOf(url);
    if (part == u"file") return fileOf(url);
    if (part == u"hash") return afterLast(url, u'#', u'?');
    if (part == u"query") return afterLast(url, u'?', u'#');
    return {};
}

} // namespace urllist
