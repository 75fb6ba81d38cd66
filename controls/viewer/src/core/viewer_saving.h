// Saving, converting and multi-frame TIFF members of the viewer, with the image's text metadata.
#pragma once

#include "core/viewer_model.h"

#include "gdiplus/encoders.h"
#include "gdiplus/property_items.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QTemporaryDir;

namespace lumivane {

class ViewerEdits;

/// The texts of a PDF's information dictionary, set one by one by the host.
enum class PdfText : int { Creator = 0, DateTime, Author, Producer, Title, Subject, Keyword };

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
    /// What saveAsBmp, saveAsGif, saveAsJpg, saveAsPng or saveAsTif would write, by the extension
    /// ("bmp", "gif", "jpg", "png", "tiff"), into `out` instead of a file. With `units`, a JPEG
    /// written straight from the pixels also hands over the units its writer coded.
    bool saveAsData(const QString& extension, QByteArray& out, jpegdecode::Coefficients* units = nullptr);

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
    QString getImageDescription() const { return imageText(gdiplus::PropertyTag::ImageDescription); }
    QString getImageCopyright() const { return imageText(gdiplus::PropertyTag::Copyright); }
    QString getImageEquipMake() const { return imageText(gdiplus::PropertyTag::EquipMake); }
    QString getImageEquipModel() const { return imageText(gdiplus::PropertyTag::EquipModel); }
    QString getImageDateTime() const { return imageText(gdiplus::PropertyTag::DateTime); }
    QString getImageArtist() const { return imageText(gdiplus::PropertyTag::Artist); }

    bool multiFrameOpen() const { return m_writer.isOpen(); }

    /// PDF files through the viewer's TIFF-to-PDF writer. The intermediate TIFF always lives in
    /// a private temporary folder; each answers true only when the PDF was written.
    void setPdfText(PdfText which, const QString& text) { m_pdfTexts[size_t(which)] = text; }
    void setPdfCreator(const QString& text) { setPdfText(PdfText::Creator, text); }
    void setPdfDateTime(const QString& text) { setPdfText(PdfText::DateTime, text); }
    void setPdfAuthor(const QString& text) { setPdfText(PdfText::Author, text); }
    void setPdfProducer(const QString& text) { setPdfText(PdfText::Producer, text); }
    void setPdfTitle(const QString& text) { setPdfText(PdfText::Title, text); }
    void setPdfSubject(const QString& text) { setPdfText(PdfText::Subject, text); }
    void setPdfKeyword(const QString& text) { setPdfText(PdfText::Keyword, text); }
    bool saveAsPdf(const QString& base);
    bool saveAsMultipagePdf(const QString& base);
    bool savePdfPage(const QString& path, bool lastPage);
    /// The writer's message of the last PDF conversion (empty after a success).
    const std::string& pdfMessage() const { return m_pdfMessage; }

private:
    bool saveCurrent(const QString& file, const QString& mime, const gdiplus::EncoderParameters& p);
    bool tifRoundTrip();
    long compressionValue() const;
    bool faxCompression() const;
    bool writePdf(const gdiplus::Bitmap& image, const QString& pdfPath);
    bool convertToPdf(const QString& tiff, const QString& pdf);

    ViewerModel& m_model;
    ViewerEdits& m_edits;
    std::array<QString, 6> m_pending; // by kPendingOrder
    gdiplus::TiffWriter m_writer;
    std::array<QString, 7> m_pdfTexts; // by PdfText
    std::string m_pdfMessage;
    /// Set during saveAsData: saveCurrent encodes into it, and a JPEG's coded units go to m_units.
    QByteArray* m_memory = nullptr;
    jpegdecode::Coefficients* m_units = nullptr;
    // The multi-page PDF being collected: its TIFF in a private folder, and the PDF's name.
    std::unique_ptr<QTemporaryDir> m_pdfFolder;
    QString m_pdfTiff;
    QString m_pdfName;
};

} // namespace lumivane
