// libtiff plumbing shared by the TIFF decoder, the encoder and the metadata reader: handles over memory or a
// file, with error and warning handlers bound to each handle (nothing reaches stdout or stderr).
#pragma once

#include "gdiplus/tiff_file.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <tiffio.h>

namespace gdiplus::detail {

using gdiplus::TiffCloser;
using gdiplus::TiffDiagnostics;
using gdiplus::TiffHandle;

/// A growable byte buffer seen by libtiff as a file. `data` must outlive the handle.
struct TiffMemoryFile {
    QByteArray* data = nullptr;
    toff_t pos = 0;
    bool writable = false;
};

/// Opens a buffer for reading ("r") or writing ("w"); a `maxSingleAlloc` above 0 bounds every
/// single allocation libtiff makes for it.
TiffHandle openTiffMemory(
    TiffMemoryFile& file, const char* mode, TiffDiagnostics& diagnostics, tmsize_t maxSingleAlloc = 0);
/// A file seen by libtiff through its descriptor, which stays open when the handle closes. While
/// `frozen`, every write fails: a handle can then be dropped without libtiff flushing a
/// half-built directory into the file.
struct TiffFdFile {
    int fd = -1;
    bool frozen = false;
};

/// Opens a descriptor for writing ("w") or for appending directories ("a").
TiffHandle openTiffFd(TiffFdFile& file, const char* mode, TiffDiagnostics& diagnostics);
using gdiplus::openTiffFile;

} // namespace gdiplus::detail
