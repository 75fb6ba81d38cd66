// Makes the disk look full for the files the program saves into one folder: every write through
// the program's save path to a file below `folder` fails with ENOSPC once `allowed` bytes of that
// file are written. Other files (work files, the registry elsewhere) are written as usual.
#pragma once

#include "files/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <unistd.h>

class FailingWrites {
public:
    FailingWrites(const std::string& folder, off_t allowed)
    {
        std::lock_guard lock(mutex());
        state().folder = folder.back() == '/' ? folder : folder + "/";
        state().allowed = allowed;
        state().refused = 0;
        m_previous = files::setWriteFunction(&failingWrite);
    }
    ~FailingWrites()
    {
        files::setWriteFunction(m_previous);
        std::lock_guard lock(mutex());
        state().folder.clear();
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
    /// How many writes were refused.
    static int refused() { return state().refused; }

private:
    struct State {
        std::string folder;
        off_t allowed = 0;
        int refused = 0;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static ssize_t failingWrite(int fd, const void* data, size_t size)
    {
        char path[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        std::lock_guard lock(mutex());
        const State& s = state();
        if (n > 0 && std::string(path, size_t(n)).rfind(s.folder, 0) == 0) {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= s.allowed) {
                ++state().refused;
                errno = ENOSPC;
                return -1;
            }
            size = std::min(size, size_t(s.allowed - at));
        }
        return ::write(fd, data, size);
    }
    files::WriteFunction m_previous = nullptr;
};
