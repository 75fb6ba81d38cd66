// What one capture is asked to do and what it gives back.
#pragma once

#include "imagelimits/image_limits.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pagecapture {

/// Final and informational status codes of a capture.
enum CaptureCode : int {
    kCodeTimeout = -4, ///< the time-out passed before the page was taken
    kCodeOpenFailed = -3,
    kCodeSaveFailed = -2,
    kCodeShotFailed = -1,
    kCodeNone = 0, ///< nothing final yet
    kCodeSuccess = 1,
};

/// Viewport used when the caller leaves the page size to the page (0 x 0).
inline constexpr int kDefaultViewportWidth = 1024;
inline constexpr int kDefaultViewportHeight = 768;
/// Tallest page image taken: the browser composites a screenshot as one surface, and surfaces
/// beyond its texture limit come back blank or fail. Taller pages are cut at this height.
inline constexpr int kMaxCaptureSide = 16384;
/// Most pixels in one page image (keeps a wide and tall page within memory): the bound of every
/// image the system creates.
inline constexpr qint64 kMaxCapturePixels = imagelimits::kMaxCreatedPixels;
/// Time-out used when none (or a non-positive one) is set.
inline constexpr int kDefaultTimeoutMs = 40000;

struct CaptureRequest {
    QString url; ///< as the caller gave it
    QString target; ///< "*" keeps the image in memory; else a file to write
    int timeoutMs = kDefaultTimeoutMs;
    int delayMs = 0;
    bool script = true;
    bool forceSnap = false;
    int snapWidth = 0; ///< 0 = the page's own
    int snapHeight = 0;
    bool snapAsImageSize = false;
    int jpegQuality = 90;
};

/// The page image as the browser encoded it (JPEG).
struct CapturedImage {
    QByteArray jpeg;
    QSize size;
    bool isNull() const { return jpeg.isEmpty(); }
};

/// The address to load, or an empty string when it cannot be captured: a missing scheme becomes
/// "http://"; http, https and file are allowed, every other scheme is refused.
QString normalizeCaptureUrl(const QString& url);

} // namespace pagecapture
