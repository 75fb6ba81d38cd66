// Saving, converting and multi-frame TIFF members of the viewer, with the image's text metadata.
#pragma once

#include "core/viewer_model.h"

#include "gdiplus/encoders.h"
#include "gdiplus/property_items.h"

#include <QString>
#include <array>
#include <cstdint>

namespace lumivane {

class ViewerEdits;

/// Values of the `TiffCompression` property.
enum class TiffCompressionSetting : int32_t { LZW = 0, CCITT3 = 1, CCITT4 = 2, Rle = 3, None = 4 };

class ViewerSaving {
public:
    ViewerSaving(ViewerModel& model, ViewerEdits& edits);
    ~ViewerSaving();

    /// A new image replaced the current one (load, clear, frame load): an open multi-frame file
    /// is closed with the frames written so far, and the metadata are those of the new image.
    void imageReplaced(const QString& loadedPath = QString());

    bool saveAsBmp(const QString& base);
    bool saveAsGif(const QString& base);
    bool saveAsJpg(const QString& base);
    bool saveAsPng(const QString& base);
    bool saveAsTif(const QString& base);
    bool saveAsEmf(const QString& base);
    bool saveAsWmf(const QString& base);

    bool convertTo(const QString& source, const QString& destination, const QString& mimeOrMetafile);

    bool saveAsMultipageTif(const QString& base);
    bool saveFrame(const QString& path, bool lastFrame);

    int getFrameCount(const QString& path) const;
    bool exportFrame(const QString& source, const QString& destination, const QString& type, int page);
    int getTifColorDepth(const QString& path) const;
    QString getTifCompression(const QString& path) const;

    /// The metadata setters: tags 270, 33432, 271, 272, 306, 315.
    void setImageText(uint32_t tag, const QString& text);
    /// A text property of the current image (empty when absent).
    QString imageText(uint32_t tag) const;

    bool multiFrameOpen() const { return m_writer.isOpen(); }

private:
    bool saveCurrent(const QString& file, const QString& mime, const gdiplus::EncoderParameters& p);
    bool tifRoundTrip();
    long compressionValue() const;
    bool faxCompression() const;

    ViewerModel& m_model;
    ViewerEdits& m_edits;
    gdiplus::PropertyItems m_properties; // of the current image
    std::array<QString, 6> m_pending; // by kPendingOrder
    gdiplus::TiffWriter m_writer;
};

} // namespace lumivane
