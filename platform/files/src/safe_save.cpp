/*
 * Writes a file through a uniquely named temporary beside the destination and renames it into
 * place, recording the first failure. open() checks the destination with lstat and creates the
 * temporary with O_EXCL under a random tail. write() buffers through writeAll, which a test can
 * redirect with setWriteFunction, and commit() flushes, fsyncs, renames and syncs the folder.
 * fail() keeps only the first error, both in the object and in a per-thread slot read by
 * lastFailure(), and cancel() or the destructor removes an uncommitted temporary.
 */
#include "files/safe_save.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// A chunk that fits beside what is already buffered joins the buffer; a chunk of this size or
// more, after a flush, goes straight to the file.
constexpr size_t kBufferBytes = 64 * 1024;

// Null means write(2). Being atomic, a replacement made by a test on one thread is seen by saves
// on other threads.
std::atomic<WriteFunction> g_write {nullptr};

// Set by fail() and by the two hand-built failures in open(); a cancel's ECANCELED never reaches
// it.
thread_local int t_lastFailure = 0;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t longestName(const std::string& folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Six characters from 62 letters and digits. If getrandom fails or returns short, the bytes come
// from a per-process counter mixed with the process ID, so successive calls vary.
std::string randomTail()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter {0};
        const unsigned n = counter++ ^ static_cast<unsigned>(::getpid()) * 2654435761u;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(n >> (i * 5));
    }
    std::string tail;
    for (unsigned char b : bytes)
        tail += kLetters[b % (sizeof kLetters - 1)];
    return tail;
}

const char* specialKind(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string errorText(int code)
{
    char buffer[256];
    return ::strerror_r(code, buffer, sizeof buffer); // the GNU form returns the text
}

int lastFailure()
{
    return t_lastFailure;
}

void clearLastFailure()
{
    t_lastFailure = 0;
}

WriteFunction setWriteFunction(WriteFunction function)
{
    return g_write.exchange(function);
}

// Retries on EINTR and continues after short writes: a 10-byte write that takes 4 goes on with the
// last 6. A write returning 0 makes no progress and is reported as ENOSPC, so the loop cannot
// spin.
bool writeAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    const WriteFunction custom = g_write.load();
    while (size > 0) {
        const ssize_t n = custom ? custom(fd, p, size) : ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // no progress: nothing more fits
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

SafeSave::SafeSave(std::string destination)
    : SafeSave(std::move(destination), Options {})
{
}

SafeSave::SafeSave(std::string destination, Options options)
    : m_destination(std::move(destination))
    , m_options(std::move(options))
{
}

SafeSave::~SafeSave()
{
    if (!m_committed) cancel();
    if (m_fd >= 0) ::close(m_fd);
}

// Only the first failure is kept; later ones return false without overwriting it, which lets
// callers write return fail(...).
bool SafeSave::fail(const std::string& what, int code)
{
    if (!m_failed) {
        m_failed = true;
        m_errorCode = code;
        t_lastFailure = code;
        m_error = what + ": " + errorText(code);
    }
    return false;
}

bool SafeSave::open()
{
    if (m_fd >= 0 || m_committed) return !m_failed;
    const std::string quoted = "\"" + m_destination + "\"";
    if (m_destination.empty() || m_destination.back() == '/') return fail("Cannot save " + quoted, EISDIR);
    const std::string folder = folderOf(m_destination);
    const std::string name = nameOf(m_destination);
    const size_t maxName = longestName(folder);
    if (name.size() > maxName) {
        m_failed = true;
        m_errorCode = ENAMETOOLONG;
        t_lastFailure = ENAMETOOLONG;
        m_error = "Cannot save " + quoted + ": the file name is " + std::to_string(name.size())
            + " bytes long and this file system allows at most " + std::to_string(maxName);
        return false;
    }
    struct stat existing;
    // lstat is used, so a symbolic link is seen as a link and its target is never examined.
    const bool exists = ::lstat(m_destination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return fail("Cannot save " + quoted, EISDIR);
    // Only a file (or a link, which the rename replaces) gives way: a device node or a named pipe
    // at the name is something else's, and nothing the user keeps belongs there.
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        m_failed = true;
        m_errorCode = EINVAL;
        t_lastFailure = EINVAL;
        m_error = "Cannot save " + quoted + ": it is " + specialKind(existing.st_mode) + ", not a file";
        return false;
    }

    std::string prefix = m_options.temporaryPrefix;
    if (prefix.empty()) {
        // The temporary name must fit the same limit as the destination's.
        const std::string head = ".", tail = ".tmp-";
        // Six is the random tail's length: with maxName 255, room is 243, so a 250-byte name is
        // cut to 243, and "." + 243 + ".tmp-" + 6 is exactly 255. A destination without a slash
        // gets a prefix without a folder.
        const size_t room = maxName > head.size() + tail.size() + 6 ? maxName - head.size() - tail.size() - 6 : 0;
        prefix = (folder == "." && m_destination.find('/') == std::string::npos ? std::string() : folder + "/") + head
            + name.substr(0, room) + tail;
    }
    // O_EXCL with O_NOFOLLOW means an existing file or link at the candidate name is never reused.
    // A collision (EEXIST) or an interrupt draws a new tail, up to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + randomTail();
        const int fd = ::open(candidate.c_str(),
            (m_options.readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            m_options.createMode & 07777);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
            // A file that is replaced keeps its permissions, but never set-user-ID or set-group-ID:
            // new contents do not inherit the right to run as someone else. A link's target is
            // none of ours.
            if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777 & ~(S_ISUID | S_ISGID));
            return true;
        }
        if (errno == EEXIST || errno == EINTR) continue;
        const int code = errno;
        if (code == ENOENT) return fail("Cannot save " + quoted + ": the folder \"" + folder + "\" is missing", code);
        return fail("Cannot create a file in the folder \"" + folder + "\" to save " + quoted, code);
    }
    return fail("Cannot create a file in the folder \"" + folder + "\" to save " + quoted, EEXIST);
}

// errno is captured right after writeAll. The buffer is emptied even on failure, and the recorded
// failure stops any later write.
bool SafeSave::flushBuffer()
{
    if (m_buffer.empty()) return true;
    const bool ok = writeAll(m_fd, m_buffer.data(), m_buffer.size());
    const int code = errno;
    m_buffer.clear();
    return ok || fail("Cannot write \"" + m_destination + "\"", code);
}

bool SafeSave::write(const void* data, size_t size)
{
    if (m_failed || m_committed) return false;
    if (m_fd < 0 && !open()) return false;
    // With 60 KiB buffered, a 10 KiB write flushes the 60 and buffers the 10; a 100 KiB write
    // flushes and then goes straight to the file.
    if (m_buffer.size() + size <= kBufferBytes) {
        m_buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    if (!flushBuffer()) return false;
    if (size < kBufferBytes) {
        m_buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    if (!writeAll(m_fd, data, size)) {
        const int code = errno;
        return fail("Cannot write \"" + m_destination + "\"", code);
    }
    return true;
}

bool SafeSave::commit()
{
    if (m_committed) return !m_failed;
    // Committing without any write still opens, so the destination becomes an empty file.
    if (m_fd < 0 && !m_failed && !open()) return false;
    if (m_failed) {
        cancel();
        return false;
    }
    if (!flushBuffer()) {
        cancel();
        return false;
    }
    // The data is synced before the rename, so the name switches only to contents already written
    // out.
    if (::fsync(m_fd) != 0) {
        const int code = errno;
        fail("Cannot write \"" + m_destination + "\"", code);
        cancel();
        return false;
    }
    // rename() replaces whatever is at the destination, a symbolic link included, and never
    // writes through it.
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        const int code = errno;
        fail("Cannot put \"" + m_destination + "\" in place", code);
        cancel();
        return false;
    }
    // Clearing m_temporary keeps cancel() and the destructor from unlinking anything; m_fd stays
    // open and now refers to the destination.
    m_committed = true;
    m_temporary.clear();
    syncFolder(folderOf(m_destination));
    return true;
}

// After a commit this only empties the buffer. Otherwise it closes and unlinks the temporary and,
// when no failure was recorded, records ECANCELED.
void SafeSave::cancel()
{
    m_buffer.clear();
    if (m_fd >= 0 && !m_committed) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty() && !m_committed) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    if (!m_committed && !m_failed) {
        m_failed = true;
        m_errorCode = ECANCELED;
        m_error = "The save of \"" + m_destination + "\" was abandoned";
    }
}

int SafeSave::releaseFd()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Whichever step fails, the temporary is removed, by commit's own cancel or by the destructor, and
// reason gets the first recorded error.
bool saveFile(const std::string& destination, const void* data, size_t size, std::string* reason)
{
    SafeSave file(destination);
    if (file.open() && file.write(data, size) && file.commit()) return true;
    if (reason) *reason = file.errorString();
    return false;
}

} // namespace files
