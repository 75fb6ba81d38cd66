// Encoding a captured page image: formats by name or file suffix, thumbnails, file targets.
#pragma once

#include "capture_request.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <nlohmann/json.hpp>

namespace pagecapture {

/// Qt's format name for a format pattern such as "*.jpg", ".png", "bmp" or a file path;
/// empty when no encoder here writes it.
QByteArray formatFromPattern(const QString& pattern);

/// The image in `format` ("jpeg", "png", "bmp", "tiff"...): JPEG bytes are handed out as the browser
/// made them; others are decoded and re-encoded. Empty on failure.
QByteArray encodeCapture(const CapturedImage& image, const QByteArray& format, int jpegQuality);

/// The encoded image (any readable format) scaled to exactly cx x cy. With `keepRatio` it keeps
/// its proportions: it is scaled to cover the box and its top-left part is kept (a page is read
/// from the top); without, it is stretched. Null for sizes below 1 or beyond the limits of a
/// captured image, and for bytes that do not decode.
QImage thumbnailOf(const QByteArray& encoded, int cx, int cy, bool keepRatio);

/// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks) decoded into `out`. False, with
/// `out` empty, for any other character, a length that is not a whole number of quads, or padding
/// anywhere but at the end.
bool decodeBase64(const char* text, size_t length, QByteArray& out);

/// Turns a screenshot reply's base64 "data" into JPEG bytes in `payload`, checked for a readable
/// header and a complete stream, and records the picture's "width" and "height" in the result.
/// Leaves `payload` empty when the data is missing or not a whole JPEG. Runs on the pipe's
/// reading thread.
void decodeScreenshotReply(nlohmann::json& result, QByteArray& payload);

/// Encodes a decoded image; empty on failure.
QByteArray encodeImage(const QImage& image, const QByteArray& format, int jpegQuality);

/// Writes the image to `path` (format from its suffix, JPEG when it has none) through a temporary
/// file and a rename. False with a reason when it cannot be written.
bool writeImageFile(const CapturedImage& image, const QString& path, int jpegQuality, QString* why);

} // namespace pagecapture
