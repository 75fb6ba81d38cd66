// ParseURL: every part name over a table of addresses, and part names it does not know.
#include "qstring_print.h"
#include "urllist/parse_url.h"

#include <gtest/gtest.h>

using urllist::ParseURL;

namespace {

// One address with the text ParseURL must give for each of its seven part names; an empty string
// means the part is absent.
struct Row {
    const char* name;
    const char* url;
    const char* protocol;
    const char* server;
    const char* domain;
    const char* path;
    const char* file;
    const char* hash;
    const char* query;
};

// Expected parts worked out by hand from the plain-text rules.
const Row kRows[] = {
    {"FullAddress", "http://user:pw@www.example.co.uk:8080/dir1/dir2/page.html?x=1&y=2#frag", "http://",
        "www.example.co.uk:8080", "co.uk:8080", "http://user:pw@www.example.co.uk:8080/dir1/dir2/", "page.html", "frag",
        "x=1&y=2"},
    {"HashBeforeQuery", "https://host.com/a/b.php#sec?q=1", "https://", "host.com", "host.com", "https://host.com/a/",
        "b.php", "sec", "q=1"},
    {"NoScheme", "www.example.com/index.html", "", "www.example.com", "example.com", "www.example.com/", "index.html",
        "", ""},
    {"PortWithoutScheme", "localhost:8080/x/y.htm", "localhost:", "8080", "", "localhost:8080/x/", "y.htm", "", ""},
    {"BackslashesOnly", "http:\\\\server.example.org\\share\\doc.txt", "http:\\\\", "server.example.org", "example.org",
        "http:\\\\server.example.org\\share\\", "doc.txt", "", ""},
    {"BackslashAfterSlash", "http://h.com/a\\b", "http://", "h.com", "h.com", "http://h.com/a\\", "b", "", ""},
    {"FileScheme", "file:///home/u/list.txt", "file:///", "home", "", "file:///home/u/", "list.txt", "", ""},
    {"HostOnly", "http://host", "http://", "host", "", "http://", "host", "", ""},
    {"TwoAtSigns", "ftp://a@b@c.d.e/", "ftp://", "b@c.d.e", "d.e", "ftp://a@b@c.d.e/", "", "", ""},
    {"TwoHashesAndQuery", "http://x.y/p#a#b?c", "http://", "x.y", "x.y", "http://x.y/", "p", "b", "c"},
    {"MailtoWithUser", "mailto:someone@mail.example.com", "mailto:", "mail.example.com", "example.com", "", "", "", ""},
    {"SlashesInQuery", "http://h.com/s?next=/a/b", "http://", "h.com", "h.com", "http://h.com/", "s", "", "next=/a/b"},
    {"LeadingSlashesNoColon", "//cdn.example.net/lib.js", "//", "cdn.example.net", "example.net", "//cdn.example.net/",
        "lib.js", "", ""},
    {"QueryRightAfterHost", "http://h.com?x=1", "http://", "h.com?x=1", "h.com?x=1", "http://", "h.com", "", "x=1"},
    {"UpperCaseSchemeKept", "HTTP://WWW.Example.COM/Dir/", "HTTP://", "WWW.Example.COM", "Example.COM",
        "HTTP://WWW.Example.COM/Dir/", "", "", ""},
    {"Empty", "", "", "", "", "", "", "", ""},
};

TEST(ParseUrl, EveryPartOfEveryAddress)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const QString url = QString::fromUtf8(r.url);
        EXPECT_EQ(ParseURL(url, "protocol"), QString::fromUtf8(r.protocol));
        EXPECT_EQ(ParseURL(url, "server"), QString::fromUtf8(r.server));
        EXPECT_EQ(ParseURL(url, "domain"), QString::fromUtf8(r.domain));
        EXPECT_EQ(ParseURL(url, "path"), QString::fromUtf8(r.path));
        EXPECT_EQ(ParseURL(url, "file"), QString::fromUtf8(r.file));
        EXPECT_EQ(ParseURL(url, "hash"), QString::fromUtf8(r.hash));
        EXPECT_EQ(ParseURL(url, "query"), QString::fromUtf8(r.query));
    }
}

// Part names are matched exactly. Case, blanks on either side, a near-plural, the empty name and
// unrelated names all give an empty result, and none falls back to some default part.
TEST(ParseUrl, UnknownPartNamesGiveNothing)
{
    const QString url = QStringLiteral("http://www.example.com/a/b.html?q=1#h");
    // A known name as the control: proves the address has a server to give.
    ASSERT_EQ(ParseURL(url, "server"), "www.example.com");
    // "host" and "url" are plausible synonyms, and "domains" differs from a real name by one
    // letter; each must still miss.
    const char* names[] = {"Server", "SERVER", "host", "", " server", "server ", "domains", "url"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ParseURL(url, QString::fromUtf8(name)), QString());
    }
}

} // namespace
