// TIFF files opened through libtiff with error and warning handlers bound to the one handle:
// nothing process-wide, nothing printed.
#pragma once

#include <QString>
#include <memory>
#include <tiffio.h>

namespace gdiplus {

/// What libtiff reported on one handle; the last error is kept for diagnostics.
struct TiffDiagnostics {
    QString lastError;
    int errors = 0;
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

/// Opens a file by path in a libtiff mode ("r", "w", ...). `diagnostics` must outlive the handle.
TiffHandle openTiffFile(const QString& path, const char* mode, TiffDiagnostics& diagnostics);

} // namespace gdiplus
