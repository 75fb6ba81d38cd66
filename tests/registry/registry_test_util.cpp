// Helpers shared by the registry tests.
#include "registry_test_util.h"

#include "support/test_env.h"

#include <QString>
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace regtest {

// Each call asks testenv::makeTempDir for a new temporary folder and returns the path of a file
// named "registry" inside it. The file itself is not created here.
std::string freshRegistryPath()
{
    return testenv::makeTempDir(QStringLiteral("registry")).toStdString() + "/registry";
}

// Keeps everything before the last '/', so "/tmp/a/registry" gives "/tmp/a". A path with no '/'
// makes rfind return npos, and substr(0, npos) then returns the whole path.
std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// Reads the file as raw bytes, with no newline translation. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates or truncates the file and writes the bytes unchanged. A failed open or write is not
// reported.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True for any path that stat resolves, so folders count as existing too.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A folder that cannot be opened gives an empty list. Sorting makes the result independent of
// readdir's order.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Splits on '\n' only, so a '\r' stays at the end of its line. "a\n\nb\n" gives {"a", "", "b"}: a
// final newline adds no empty last line, and empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Qt replaces malformed sequences when decoding. Only well-formed input survives the round trip
// byte for byte.
bool isValidUtf8(const std::string& bytes)
{
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

} // namespace regtest
