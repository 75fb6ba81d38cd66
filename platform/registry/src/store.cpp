// The registry store: the text file on disk, its lock, its atomic replacement and the parsed cache.
#include "registry/store.h"

#include "text_format.h"
#include "tree.h"

#include "files/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

using detail::Node;
using detail::Tree;

namespace {

// The file is read whole into memory; a file beyond this is refused rather than allocated for.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// What tells one version of the file from another. Writers never change the file in place but
// rename a new one over it; since the cache keeps the file it parsed open, that inode number cannot
// be handed to a newer file, so a changed inode is seen exactly. Size and times catch edits in place.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};
    mode_t mode = 0;

    static FileIdentity of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode};
    }
    bool sameAs(const FileIdentity& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::string errnoText(int err)
{
    char buffer[256];
    return ::strerror_r(err, buffer, sizeof buffer); // the GNU form: thread-safe, returns the text
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads to the end, at most `limit` bytes; false (errno EFBIG) when there is more.
bool readAll(int fd, off_t sizeHint, off_t limit, std::string* out)
{
    out->clear();
    out->reserve(static_cast<size_t>(std::min(sizeHint, limit)));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (static_cast<off_t>(out->size()) + n > limit) {
            errno = EFBIG;
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
}

bool fsyncFolder(const std::string& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

// mkdir -p, private to the user.
bool makeFolders(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The exclusive lock beside the file that serialises writers across processes (and across Store
// instances within one process: each lock is its own open file description). The lock file is
// never removed, so every writer always locks the same inode.
class FileLock {
public:
    bool acquire(const std::string& lockPath)
    {
        m_fd.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!m_fd) return false;
        while (::flock(m_fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }

private:
    UniqueFd m_fd;
};

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// Renames without replacing anything already at `to`.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link fails just the same on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

std::string keyText(Root root, std::string_view key)
{
    std::string text(rootName(root));
    if (!key.empty()) {
        text += '\\';
        text += key;
    }
    return text;
}

bool validRoot(Root root)
{
    return static_cast<unsigned>(root) <= static_cast<unsigned>(Root::LocalMachine);
}

} // namespace

struct Store::Impl {
    std::string path;
    std::string folder;
    std::string lockPath;
    std::string tempPrefix;

    std::mutex mutex;
    Tree tree;
    enum class Cache { Stale, Missing, Loaded } cache = Cache::Stale;
    UniqueFd cachedFd; ///< the file `tree` was read from (or written as), held open; see FileIdentity
    FileIdentity cachedId;
    bool tempsSwept = false;
    std::string lastError;
    std::string notice; ///< for the user, once: the file was put aside or cannot be read
    bool noticeGiven = false;

    Status fail(Status status, std::string text)
    {
        lastError = std::move(text);
        return status;
    }
    Status ioError(const std::string& what, int err)
    {
        return fail(Status::IoError, what + " \"" + path + "\": " + errnoText(err));
    }
    // A file that cannot be used: the store works from defaults, and the user is told once.
    Status unusable(Status status, std::string text)
    {
        if (notice.empty() && !noticeGiven) notice = text;
        return fail(status, std::move(text));
    }

    void forget()
    {
        tree.clear();
        cachedFd.reset();
        cache = Cache::Stale;
    }

    // Brings `tree` up to date with the file. `lock` is the writer's lock when the caller holds it.
    Status refresh(FileLock* lock)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            struct stat st;
            if (::stat(path.c_str(), &st) != 0) {
                if (errno != ENOENT) {
                    const int err = errno;
                    return ioError("Cannot read the registry file", err);
                }
                tree.clear();
                cachedFd.reset();
                cache = Cache::Missing;
                return Status::Ok;
            }
            if (cache == Cache::Loaded && cachedId.sameAs(FileIdentity::of(st))) return Status::Ok;
            // Opening a FIFO would wait for a writer and a device may act on being opened: only a
            // regular file is opened at all (and without waiting, should one be swapped in).
            if (!S_ISREG(st.st_mode)) {
                forget();
                return unusable(Status::IoError, "The registry file \"" + path + "\" is not a regular file");
            }

            UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            if (!fd) {
                const int err = errno;
                if (err == ENOENT) continue; // replaced between stat and open: look again
                return unusable(Status::IoError, "Cannot open the registry file \"" + path + "\": " + errnoText(err));
            }
            struct stat fst;
            if (::fstat(fd.get(), &fst) != 0) {
                const int err = errno;
                return ioError("Cannot read the registry file", err);
            }
            if (!S_ISREG(fst.st_mode)) {
                forget();
                return unusable(Status::IoError, "The registry file \"" + path + "\" is not a regular file");
            }
            if (fst.st_size > kMaxFileBytes) {
                forget();
                return unusable(
                    Status::IoError, "The registry file \"" + path + "\" is larger than 64 MiB; it was left alone");
            }
            std::string text;
            if (!readAll(fd.get(), fst.st_size, kMaxFileBytes, &text)) {
                const int err = errno;
                forget();
                return ioError("Cannot read the registry file", err);
            }

            Tree fresh;
            const detail::ParseResult parsed = detail::parseRegistryText(text, &fresh);
            if (parsed.outcome == detail::ParseOutcome::Ok) {
                tree = std::move(fresh);
                cachedFd = std::move(fd);
                cachedId = FileIdentity::of(fst);
                cache = Cache::Loaded;
                return Status::Ok;
            }
            forget();
            if (parsed.outcome == detail::ParseOutcome::Unsupported)
                return unusable(Status::IoError,
                    "The registry file \"" + path + "\" is of " + parsed.message + "; it was left alone");

            // Corrupt. Only a writer may move it aside, and only the very file that was read.
            if (!lock) {
                FileLock own;
                if (!own.acquire(lockPath)) {
                    const int err = errno;
                    return ioError("Cannot lock the registry file", err);
                }
                return refresh(&own);
            }
            struct stat now;
            if (::stat(path.c_str(), &now) != 0 || now.st_dev != fst.st_dev || now.st_ino != fst.st_ino)
                continue; // someone replaced it meanwhile: read the new one
            return moveAside(parsed);
        }
        return fail(Status::IoError, "The registry file \"" + path + "\" keeps changing while being read");
    }

    Status moveAside(const detail::ParseResult& parsed)
    {
        const std::string stamp = path + ".corrupt-" + utcStamp();
        std::string target = stamp;
        int err = 0;
        for (int n = 2; !renameNoReplace(path, target); ++n) {
            err = errno;
            if (err != EEXIST || n > 1000)
                return fail(Status::IoError,
                    "The registry file \"" + path + "\" does not parse (line " + std::to_string(parsed.line) + ": "
                        + parsed.message + ") and could not be moved aside: " + errnoText(err));
            target = stamp + "-" + std::to_string(n);
        }
        fsyncFolder(folder);
        tree.clear();
        cache = Cache::Missing;
        return unusable(Status::Corrupt,
            "The registry file \"" + path + "\" did not parse (line " + std::to_string(parsed.line) + ": "
                + parsed.message + "); it was moved to \"" + target + "\" and the registry starts empty");
    }

    // Temporary files of writers that died before their rename. Only called under the lock, when
    // no live writer can have one.
    void sweepTemps()
    {
        if (tempsSwept) return;
        tempsSwept = true;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        const std::string prefix = baseNameOf(tempPrefix);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }

    // Writes `tree` as the new file: temporary file, fsync, rename over, fsync the folder. The
    // temporary file exists from the start, so a writer killed at any point leaves at most a
    // partial temporary file beside an untouched registry.
    Status writeFile()
    {
        files::SafeSave::Options options;
        options.createMode = 0600;
        options.temporaryPrefix = tempPrefix;
        files::SafeSave file(path, options);
        if (!file.open()) return ioError("Cannot create a temporary file beside", file.errorCode());
        off_t written = 0;
        bool tooLarge = false;
        const bool complete = detail::writeRegistryText(tree, [&](std::string_view chunk) {
            written += static_cast<off_t>(chunk.size());
            if (written > kMaxFileBytes) {
                tooLarge = true;
                return false;
            }
            return file.write(chunk);
        });
        if (!complete) file.cancel();
        if (!complete || !file.commit()) {
            if (tooLarge)
                return fail(Status::IoError, "The registry would grow beyond 64 MiB; the change was not written");
            return ioError("Cannot write the registry file", file.errorCode());
        }
        UniqueFd fd(file.releaseFd());
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) {
            const int err = errno;
            return ioError("Cannot complete writing the registry file", err);
        }
        cachedFd = std::move(fd);
        cachedId = FileIdentity::of(st);
        cache = Cache::Loaded;
        return Status::Ok;
    }

    // Reads run on the cache, refreshed from the file when it changed.
    template <typename Fn> Status read(Fn&& fn)
    {
        std::lock_guard guard(mutex);
        lastError.clear();
        const Status s = refresh(nullptr);
        return s == Status::Ok ? fn() : s;
    }

    // Writes lock the file, re-read it, apply `fn` (which sets *changed when it altered the tree)
    // and write the result.
    template <typename Fn> Status write(Fn&& fn)
    {
        std::lock_guard guard(mutex);
        lastError.clear();
        if (!makeFolders(folder)) {
            const int err = errno;
            return ioError("Cannot create the folder of", err);
        }
        FileLock lock;
        if (!lock.acquire(lockPath)) {
            const int err = errno;
            return ioError("Cannot lock the registry file", err);
        }
        const Status s = refresh(&lock);
        if (s != Status::Ok) return s;
        sweepTemps();
        bool changed = false;
        const Status r = fn(&changed);
        if (r != Status::Ok || !changed) return r;
        const Status w = writeFile();
        if (w != Status::Ok) forget(); // the tree holds a change the file does not: read the file again next time
        return w;
    }

    Node* find(Root root, const std::vector<std::string_view>& names)
    {
        Node* node = &tree.hive(root);
        for (std::string_view name : names) {
            node = node->child(name);
            if (!node) return nullptr;
        }
        return node;
    }

    Node* ensure(Root root, const std::vector<std::string_view>& names, bool* created)
    {
        Node* node = &tree.hive(root);
        for (std::string_view name : names) {
            Node* next = node->child(name);
            if (!next) {
                next = node->ensureChild(name);
                *created = true;
            }
            node = next;
        }
        return node;
    }

    // Splits the path or fails with InvalidArgument; `needKey` refuses the hive itself.
    Status parsePath(Root root, std::string_view key, bool needKey, std::vector<std::string_view>* names)
    {
        std::lock_guard guard(mutex);
        lastError.clear();
        if (!validRoot(root)) return fail(Status::InvalidArgument, "Unknown registry root");
        if (!detail::splitKeyPath(key, names))
            return fail(Status::InvalidArgument, "Malformed key path \"" + std::string(key) + "\"");
        if (needKey && names->empty())
            return fail(Status::InvalidArgument, "A key path is needed below " + std::string(rootName(root)));
        return Status::Ok;
    }

    Status invalid(std::string text)
    {
        std::lock_guard guard(mutex);
        return fail(Status::InvalidArgument, std::move(text));
    }

    // The names `collect(node, out)` gathers from an existing key into a cleared `out`.
    template <typename Collect>
    Status names(Root root, std::string_view key, std::vector<std::string>* out, Collect&& collect)
    {
        if (!out) return invalid("No place for the names");
        std::vector<std::string_view> path;
        if (const Status s = parsePath(root, key, false, &path); s != Status::Ok) return s;
        return read([&] {
            const Node* node = find(root, path);
            if (!node) return fail(Status::NotFound, "No key " + keyText(root, key));
            out->clear();
            collect(*node, out);
            return Status::Ok;
        });
    }
};

Store::Store(std::string path)
    : m_impl(new Impl)
{
    m_impl->path = std::move(path);
    m_impl->folder = folderOf(m_impl->path);
    m_impl->lockPath = m_impl->path + ".lock";
    m_impl->tempPrefix = m_impl->path + ".tmp-";
}

Store::~Store()
{
    delete m_impl;
}

Store& Store::user()
{
    static Store store(defaultPath());
    return store;
}

std::string Store::defaultPath()
{
    if (const char* env = std::getenv("TAVRINE_REGISTRY"); env && *env) return env;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && *h) {
            home = h;
        } else {
            struct passwd pw;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
                home = found->pw_dir;
        }
        config = home + "/.config";
    }
    return config + "/Quorrel/TavrinePro/registry";
}

const std::string& Store::path() const
{
    return m_impl->path;
}

Status Store::createKey(Root root, std::string_view key)
{
    std::vector<std::string_view> names;
    if (const Status s = m_impl->parsePath(root, key, true, &names); s != Status::Ok) return s;
    return m_impl->write([&](bool* changed) {
        m_impl->ensure(root, names, changed);
        return Status::Ok;
    });
}

bool Store::keyExists(Root root, std::string_view key)
{
    std::vector<std::string_view> names;
    if (m_impl->parsePath(root, key, false, &names) != Status::Ok) return false;
    bool exists = false;
    m_impl->read([&] {
        exists = m_impl->find(root, names) != nullptr;
        return Status::Ok;
    });
    return exists;
}

Status Store::deleteKey(Root root, std::string_view key)
{
    std::vector<std::string_view> names;
    if (const Status s = m_impl->parsePath(root, key, true, &names); s != Status::Ok) return s;
    const auto notFound = [&] { return m_impl->fail(Status::NotFound, "No key " + keyText(root, key)); };
    // Nothing to delete needs no lock (and creates no folder).
    const Status present = m_impl->read([&] { return m_impl->find(root, names) ? Status::Ok : notFound(); });
    if (present != Status::Ok) return present;
    return m_impl->write([&](bool* changed) {
        Node* parent = m_impl->find(root, std::vector<std::string_view>(names.begin(), names.end() - 1));
        if (!parent || !parent->removeChild(names.back())) return notFound();
        *changed = true;
        return Status::Ok;
    });
}

Status Store::setValue(Root root, std::string_view key, std::string_view name, const Value& value)
{
    std::vector<std::string_view> names;
    if (const Status s = m_impl->parsePath(root, key, true, &names); s != Status::Ok) return s;
    if (name.find('\0') != std::string_view::npos) return m_impl->invalid("A value name holds a NUL");
    if (!detail::isKnownType(value.type))
        return m_impl->invalid("Unknown value type " + std::to_string(static_cast<uint32_t>(value.type)));
    const Value stored = detail::normalised(value);
    return m_impl->write([&](bool* changed) {
        Node* node = m_impl->ensure(root, names, changed);
        if (node->setValue(name, stored)) *changed = true;
        return Status::Ok;
    });
}

Status Store::getValue(Root root, std::string_view key, std::string_view name, Value* out)
{
    if (!out) return m_impl->invalid("No place for the value");
    std::vector<std::string_view> names;
    if (const Status s = m_impl->parsePath(root, key, false, &names); s != Status::Ok) return s;
    return m_impl->read([&] {
        const Node* node = m_impl->find(root, names);
        if (!node) return m_impl->fail(Status::NotFound, "No key " + keyText(root, key));
        const Value* v = node->value(name);
        if (!v)
            return m_impl->fail(Status::NotFound, "No value \"" + std::string(name) + "\" in " + keyText(root, key));
        *out = *v;
        return Status::Ok;
    });
}

Status Store::deleteValue(Root root, std::string_view key, std::string_view name)
{
    std::vector<std::string_view> names;
    if (const Status s = m_impl->parsePath(root, key, false, &names); s != Status::Ok) return s;
    const auto lookUp = [&] {
        const Node* node = m_impl->find(root, names);
        if (!node) return m_impl->fail(Status::NotFound, "No key " + keyText(root, key));
        if (!node->value(name))
            return m_impl->fail(Status::NotFound, "No value \"" + std::string(name) + "\" in " + keyText(root, key));
        return Status::Ok;
    };
    const Status present = m_impl->read(lookUp);
    if (present != Status::Ok) return present;
    return m_impl->write([&](bool* changed) {
        if (const Status s = lookUp(); s != Status::Ok) return s;
        m_impl->find(root, names)->removeValue(name);
        *changed = true;
        return Status::Ok;
    });
}

Status Store::subKeys(Root root, std::string_view key, std::vector<std::string>* out)
{
    return m_impl->names(root, key, out, [](const Node& node, std::vector<std::string>* list) {
        for (const auto& child : node.children)
            list->push_back(child->name);
    });
}

Status Store::valueNames(Root root, std::string_view key, std::vector<std::string>* out)
{
    return m_impl->names(root, key, out, [](const Node& node, std::vector<std::string>* list) {
        for (const auto& entry : node.values)
            list->push_back(entry.first);
    });
}

std::string Store::takeNotice()
{
    std::lock_guard guard(m_impl->mutex);
    if (m_impl->noticeGiven) return {};
    if (m_impl->notice.empty()) {
        // Nothing was read yet: look at the file now, so a start-up asks once and learns.
        m_impl->lastError.clear();
        m_impl->refresh(nullptr);
    }
    std::string text = std::move(m_impl->notice);
    m_impl->notice.clear();
    if (!text.empty()) m_impl->noticeGiven = true;
    return text;
}

std::string Store::lastError() const
{
    std::lock_guard guard(m_impl->mutex);
    return m_impl->lastError;
}

std::string_view rootName(Root root)
{
    switch (root) {
    case Root::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case Root::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Root::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    }
    return {};
}

} // namespace registry
