// libtiff handles over memory and files with handlers bound per handle.
#include "tiff_io_p.h"

#include "files/safe_save.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcGdiplus)

namespace gdiplus::detail {

namespace {

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size)
{
    // Copies at most the bytes left after pos. A non-positive size or a position at or past the
    // end reads nothing.
    auto* f = static_cast<TiffMemoryFile*>(h);
    const toff_t total = toff_t(f->data->size());
    if (size <= 0 || f->pos >= total) return 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), total - f->pos));
    std::memcpy(buf, f->data->constData() + f->pos, size_t(n));
    f->pos += toff_t(n);
    return n;
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<TiffMemoryFile*>(h);
    // A read-only buffer or a negative size fails with -1, as libtiff expects for a failed write.
    if (!f->writable || size < 0) return -1;
    const toff_t end = f->pos + toff_t(size);
    // QByteArray sizes are qsizetype; stay well inside them.
    if (end > toff_t(std::numeric_limits<int>::max())) return -1;
    // Writing past the end zero-fills the gap. Example: 2 bytes at pos 10 on 4-byte data resize it
    // to 12, with bytes 4 to 9 zero.
    if (end > toff_t(f->data->size())) f->data->resize(qsizetype(end), '\0');
    std::memcpy(f->data->data() + f->pos, buf, size_t(size));
    f->pos = end;
    return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<TiffMemoryFile*>(h);
    // SEEK_SET and any other whence count from the start. The position may go past the end, after
    // which reads return nothing and writes grow the data.
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = toff_t(f->data->size());
    f->pos = base + off;
    return f->pos;
}

// Nothing to release: the buffer belongs to the caller's TiffMemoryFile.
int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t h)
{
    return toff_t(static_cast<TiffMemoryFile*>(h)->data->size());
}
// Returning 0 refuses mapping, so libtiff reads through the read handler. The descriptor handles
// use it too.
int memMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) { }

tmsize_t fdRead(thandle_t h, void* buf, tmsize_t size)
{
    const auto* f = static_cast<TiffFdFile*>(h);
    // Reads interrupted by a signal are retried. Other failures return -1 to libtiff.
    ssize_t n;
    do
        n = ::read(f->fd, buf, size_t(size));
    while (n < 0 && errno == EINTR);
    return tmsize_t(n);
}

tmsize_t fdWrite(thandle_t h, void* buf, tmsize_t size)
{
    const auto* f = static_cast<TiffFdFile*>(h);
    // A frozen file refuses writes. writeAll must write every byte, or the call reports -1.
    if (f->frozen || size < 0) return -1;
    return files::writeAll(f->fd, buf, size_t(size)) ? size : -1;
}

toff_t fdSeek(thandle_t h, toff_t off, int whence)
{
    // A failed lseek returns -1, which the cast turns into the largest toff_t.
    return toff_t(::lseek(static_cast<TiffFdFile*>(h)->fd, off_t(off), whence));
}

int fdClose(thandle_t)
{
    return 0; // the descriptor belongs to the caller
}

toff_t fdSize(thandle_t h)
{
    struct stat st { };
    // A failed fstat reports a size of 0.
    return ::fstat(static_cast<TiffFdFile*>(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

int errorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    // Messages longer than 511 characters are truncated.
    std::vsnprintf(text, sizeof text, fmt, ap);
    // The diagnostics are the user data bound when the handle was opened. The last message and the
    // error count go there for the caller.
    auto* d = static_cast<TiffDiagnostics*>(user);
    if (d) {
        d->lastError = QString::fromUtf8(text);
        ++d->errors;
    }
    qCDebug(lcGdiplus) << "libtiff error:" << (module ? module : "") << text;
    // Returning nonzero tells libtiff the message was handled, so its process-wide handler is not
    // called as well.
    return 1;
}

int warningHandler(TIFF*, void*, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    qCDebug(lcGdiplus) << "libtiff warning:" << (module ? module : "") << text;
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
using Options = std::unique_ptr<TIFFOpenOptions, OptionsFree>;

Options makeOptions(TiffDiagnostics& diagnostics)
{
    // Both handlers hold the address of diagnostics, so the caller's TiffDiagnostics must outlive
    // any handle opened with these options.
    Options options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &diagnostics);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, &diagnostics);
    return options;
}

} // namespace

TiffHandle openTiffMemory(TiffMemoryFile& file, const char* mode, TiffDiagnostics& diagnostics, tmsize_t maxSingleAlloc)
{
    Options options = makeOptions(diagnostics);
    // A non-positive limit leaves libtiff's own single-allocation limit in place.
    if (maxSingleAlloc > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxSingleAlloc);
    const QByteArray m = QByteArray(mode) + "m";
    // libtiff keeps &file as its client data, so the TiffMemoryFile and its buffer must outlive
    // the handle.
    return TiffHandle(TIFFClientOpenExt("memory", m.constData(), &file, memRead, memWrite, memSeek, memClose, memSize,
        memMap, memUnmap, options.get()));
}

TiffHandle openTiffFd(TiffFdFile& file, const char* mode, TiffDiagnostics& diagnostics)
{
    Options options = makeOptions(diagnostics);
    const QByteArray m = QByteArray(mode) + "m"; // no memory mapping
    // The descriptor stays open when the handle closes, because fdClose does nothing.
    return TiffHandle(TIFFClientOpenExt(
        "file", m.constData(), &file, fdRead, fdWrite, fdSeek, fdClose, fdSize, memMap, memUnmap, options.get()));
}

} // namespace gdiplus::detail

namespace gdiplus {

TiffHandle openTiffFile(const QString& path, const char* mode, TiffDiagnostics& diagnostics)
{
    // Opens by path through libtiff's own file handling, with the name in the platform's file-name
    // encoding and the mode passed unchanged.
    detail::Options options = detail::makeOptions(diagnostics);
    const QByteArray name = QFile::encodeName(path);
    return TiffHandle(TIFFOpenExt(name.constData(), mode, options.get()));
}

} // namespace gdiplus
