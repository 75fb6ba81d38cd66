// Saving a file the user keeps, all of it or nothing.
//
// The bytes go to a temporary file in the destination's own folder; every write is checked, the
// file is synced, then renamed onto the destination and the folder synced. Any failure removes the
// temporary file and leaves what was at the destination as it was. A symbolic link at the
// destination is never followed: the rename replaces the link itself. A folder, device node, named
// pipe or socket at the destination is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace files {

class SafeSave {
public:
    struct Options {
        /// Permissions of a new file (the umask applies). An existing regular file keeps its own,
        /// less set-user-ID and set-group-ID.
        mode_t createMode = 0666;
        /// The temporary file's path up to its random tail; empty means "<folder>/.<name>.tmp-".
        std::string temporaryPrefix;
        /// The file is opened for reading too (for writers that read back what they wrote).
        bool readable = false;
    };

    explicit SafeSave(std::string destination);
    SafeSave(std::string destination, Options options);
    ~SafeSave(); ///< an uncommitted temporary file is removed
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    /// Creates the temporary file. False (with a reason) when the name is too long, the folder is
    /// missing or not writable, and so on.
    bool open();
    /// Appends bytes. Buffered; a failure of any earlier write shows here or in commit().
    bool write(const void* data, size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    /// Writes out, syncs and renames onto the destination. The file stays open (see fd()).
    bool commit();
    /// Gives up: the temporary file is removed, the destination untouched.
    void cancel();

    /// The open file: the temporary file before commit(), the destination after it. -1 when closed.
    int fd() const { return m_fd; }
    /// Takes the open file out of this object (the caller closes it).
    int releaseFd();

    const std::string& destination() const { return m_destination; }
    const std::string& temporaryPath() const { return m_temporary; }
    /// The errno of the failure, 0 when none.
    int errorCode() const { return m_errorCode; }
    /// Why the save failed, as a sentence naming the file.
    const std::string& errorString() const { return m_error; }

private:
    bool flushBuffer();
    bool fail(const std::string& what, int code);

    std::string m_destination;
    Options m_options;
    std::string m_temporary;
    std::string m_buffer;
    int m_fd = -1;
    bool m_committed = false;
    bool m_failed = false;
    int m_errorCode = 0;
    std::string m_error;
};

/// The whole save in one call. On failure `reason` (when given) says why.
bool saveFile(const std::string& destination, const void* data, size_t size, std::string* reason = nullptr);
inline bool saveFile(const std::string& destination, std::string_view bytes, std::string* reason = nullptr)
{
    return saveFile(destination, bytes.data(), bytes.size(), reason);
}

/// Writes all of `size` bytes to `fd` through the same checked path (EINTR and short writes
/// handled). False with errno set on failure.
bool writeAll(int fd, const void* data, size_t size);

/// The errno of the last save on the calling thread that failed (0 when none has since
/// clearLastFailure()). For a caller that reaches the save through a component answering only
/// success or failure, as a Windows caller of such a component reads GetLastError(): with it the
/// user can be told the disk's own reason ("No space left on device").
int lastFailure();
void clearLastFailure();
/// The system's text for an errno.
std::string errorText(int code);

/// The system's write(2) unless a test replaced it: a test can make the disk full without root.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
/// Replaces the write function for the whole process; nullptr restores write(2). Returns the
/// previous one.
WriteFunction setWriteFunction(WriteFunction function);

} // namespace files
