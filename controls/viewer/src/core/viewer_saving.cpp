// Saving and converting the viewer's image through the encoders, and multi-frame TIFF files.
#include "core/viewer_saving.h"

#include "core/viewer_edits.h"

#include "pdf/tiff_to_pdf.h"

#include "gdiplus/emf.h"
#include "gdiplus/tiff_info.h"

#include <QFile>
#include <QTemporaryDir>

namespace lumivane {

using gdiplus::Bitmap;
using gdiplus::EncoderParameters;
using gdiplus::PixelFormat;
using gdiplus::Status;
namespace tag = gdiplus::PropertyTag;
namespace value = gdiplus::EncoderValue;

namespace {

// Pending texts are applied in this order after a TIFF round trip.
constexpr uint32_t kPendingOrder[6]
    = {tag::Artist, tag::Copyright, tag::DateTime, tag::ImageDescription, tag::EquipMake, tag::EquipModel};

// The position of a tag in kPendingOrder, or -1 for a tag that setImageText stores without keeping
// it pending.
int pendingIndex(uint32_t t)
{
    for (int i = 0; i < 6; ++i)
        if (kPendingOrder[i] == t) return i;
    return -1;
}

// A conversion source needs a non-empty name with a supported image extension, naming an existing
// file.
bool sourceUsable(const QString& path)
{
    return !path.isEmpty() && ViewerModel::IsSupportedImageFile(path) && ViewerModel::FileExists(path);
}

// The same checks with the TIFF test; the frame count, export and TIFF read-outs refuse a source
// that fails them.
bool tiffSourceUsable(const QString& path)
{
    return !path.isEmpty() && ViewerModel::IsTiffFile(path) && ViewerModel::FileExists(path);
}

} // namespace

ViewerSaving::ViewerSaving(ViewerModel& model, ViewerEdits& edits)
    : m_model(model)
    , m_edits(edits)
{
}

ViewerSaving::~ViewerSaving() = default; // the writer closes an open file with its frames

// The name is not used.
void ViewerSaving::imageReplaced(const QString&)
{
    // The metadata came with the new bitmap; only an open multi-frame file is finished here.
    if (m_writer.isOpen()) m_writer.finish();
}

// Maps the TiffCompression property to an encoder value; any setting other than the four named
// ones gives LZW.
long ViewerSaving::compressionValue() const
{
    switch (TiffCompressionSetting(m_model.properties().tiffCompression)) {
    case TiffCompressionSetting::CCITT3:
        return value::CompressionCCITT3;
    case TiffCompressionSetting::CCITT4:
        return value::CompressionCCITT4;
    case TiffCompressionSetting::Rle:
        return value::CompressionRle;
    case TiffCompressionSetting::None:
        return value::CompressionNone;
    default:
        return value::CompressionLZW;
    }
}

// True for CCITT3, CCITT4 and RLE; when it holds, the saves convert the image or frame to black
// and white before encoding.
bool ViewerSaving::faxCompression() const
{
    const long c = compressionValue();
    return c == value::CompressionCCITT3 || c == value::CompressionCCITT4 || c == value::CompressionRle;
}

bool ViewerSaving::saveCurrent(const QString& file, const QString& mime, const EncoderParameters& p)
{
    const Bitmap& image = *m_model.image();
    // While saveAsData has set m_memory, the encoder writes into that buffer with the image's
    // properties and the file name is ignored.
    if (m_memory) return gdiplus::encodeImage(image, mime, p, image.properties(), m_memory) == Status::Ok;
    return gdiplus::saveImage(image, file, mime, p, image.properties()) == Status::Ok;
}

bool ViewerSaving::saveAsData(const QString& extension, QByteArray& out, jpegdecode::Coefficients* units)
{
    out.clear();
    // Only saveAsJpg passes these units on to its encoder.
    m_units = units;
    // The save members run as they are, with their encoders writing into `out` instead of a file;
    // any base name does, none is used.
    m_memory = &out;
    const QString base = QStringLiteral("memory");
    bool ok = false;
    // An extension not listed leaves ok false, so out ends empty.
    if (extension == QLatin1String("bmp"))
        ok = saveAsBmp(base);
    else if (extension == QLatin1String("gif"))
        ok = saveAsGif(base);
    else if (extension == QLatin1String("jpg"))
        ok = saveAsJpg(base);
    else if (extension == QLatin1String("png"))
        ok = saveAsPng(base);
    else if (extension == QLatin1String("tiff"))
        ok = saveAsTif(base);
    // Reset so later saves write files again and JPEG saves carry no units.
    m_memory = nullptr;
    m_units = nullptr;
    if (!ok) out.clear();
    return ok;
}

bool ViewerSaving::saveAsBmp(const QString& base)
{
    // Every save refuses an absent or empty image and an empty base name.
    return m_model.hasPixels() && !base.isEmpty() && saveCurrent(base + ".bmp", "image/bmp", {});
}

bool ViewerSaving::saveAsGif(const QString& base)
{
    return m_model.hasPixels() && !base.isEmpty() && saveCurrent(base + ".gif", "image/gif", {});
}

bool ViewerSaving::saveAsJpg(const QString& base)
{
    if (!m_model.hasPixels() || base.isEmpty()) return false;
    EncoderParameters p;
    // The JPEG quality comes from the JpgQuality property.
    p.quality = m_model.properties().jpgQuality;
    p.units = m_units;
    return saveCurrent(base + ".jpg", "image/jpeg", p);
}

bool ViewerSaving::saveAsPng(const QString& base)
{
    return m_model.hasPixels() && !base.isEmpty() && saveCurrent(base + ".png", "image/png", {});
}

// The reload through a bitmap file happens in memory. It re-encodes the same picture, so the
// image keeps its own texts; the pending metadata then go onto it. False, with the image
// untouched, when the round trip fails.
bool ViewerSaving::tifRoundTrip()
{
    QByteArray bmp;
    // The image is encoded as BMP into memory with no properties, then decoded again as the new
    // current image.
    if (gdiplus::encodeImage(*m_model.image(), "image/bmp", {}, {}, &bmp) != Status::Ok) return false;
    Bitmap reloaded = Bitmap::fromData(bmp);
    if (reloaded.isEmpty()) return false;
    // The reloaded bitmap takes over the old image's properties, so its texts survive the trip.
    reloaded.properties() = m_model.image()->properties();
    m_model.setImage(std::move(reloaded));
    // Pending texts are applied in kPendingOrder and cleared, so each is applied to one round trip
    // only.
    for (int i = 0; i < 6; ++i) {
        if (m_pending[size_t(i)].isEmpty()) continue;
        m_model.mutableImage()->properties().setText(kPendingOrder[i], m_pending[size_t(i)]);
        m_pending[size_t(i)].clear();
    }
    return true;
}

bool ViewerSaving::saveAsTif(const QString& base)
{
    if (!m_model.hasPixels() || base.isEmpty()) return false;
    // Non-fax saves need a successful round trip and stop on failure; fax saves skip it.
    if (!faxCompression() && !tifRoundTrip()) return false;
    // The model's own image is converted here, not a copy, so it stays black and white after the
    // save.
    if (faxCompression()) m_edits.convertImageToBlackWhite();
    EncoderParameters p;
    p.compression = compressionValue();
    return saveCurrent(base + ".tiff", "image/tiff", p);
}

bool ViewerSaving::saveAsEmf(const QString& base)
{
    return m_model.hasPixels() && !base.isEmpty() && gdiplus::saveEmf(*m_model.image(), base + ".emf") == Status::Ok;
}

bool ViewerSaving::saveAsWmf(const QString& base)
{
    return m_model.hasPixels() && !base.isEmpty() && gdiplus::saveEmf(*m_model.image(), base + ".wmf") == Status::Ok;
}

bool ViewerSaving::convertTo(const QString& source, const QString& destination, const QString& kind)
{
    if (source.isEmpty() || destination.isEmpty() || !sourceUsable(source)) return false;
    // The source is decoded on its own; the current image and its undo history are not touched.
    Bitmap image = gdiplus::decodeImageFile(source);
    if (image.isEmpty()) return false;
    // Both metafile kinds go through saveEmf, the kind giving the extension.
    if (kind == "emf" || kind == "wmf") return gdiplus::saveEmf(image, destination + "." + kind) == Status::Ok;
    EncoderParameters p;
    QString extension;
    if (kind == "image/bmp") {
        extension = ".bmp";
    } else if (kind == "image/gif") {
        extension = ".gif";
    } else if (kind == "image/png") {
        extension = ".png";
    } else if (kind == "image/jpeg") {
        extension = ".jpg";
        p.quality = m_model.properties().jpgQuality;
    } else if (kind == "image/tiff") {
        extension = ".tiff";
        p.compression = compressionValue();
        // Under fax compression a copy is converted unless it is already 1-bit indexed; the source
        // file is only read.
        if (faxCompression() && image.pixelFormat() != PixelFormat::Indexed1) image = gdiplus::toBlackWhite(image);
    } else {
        return false;
    }
    return gdiplus::saveImage(image, destination + extension, kind, p) == Status::Ok;
}

bool ViewerSaving::saveAsMultipageTif(const QString& base)
{
    if (!m_model.hasPixels() || base.isEmpty()) return false;
    if (!faxCompression() && !tifRoundTrip()) return false;
    if (faxCompression()) m_edits.convertImageToBlackWhite();
    // Finishing first means a begin never drops the frames of a file still open.
    if (m_writer.isOpen()) m_writer.finish(); // a new file starts: the old one keeps the frames it has
    EncoderParameters p;
    p.compression = compressionValue();
    // Opens the writer with the current image and its properties; saveFrame then adds frames to
    // the same file.
    return m_writer.begin(base + ".tiff", *m_model.image(), p, m_model.image()->properties()) == Status::Ok;
}

bool ViewerSaving::saveFrame(const QString& path, bool lastFrame)
{
    // The frame file must exist, and a writer must already be open from saveAsMultipageTif or
    // saveAsMultipagePdf.
    if (!m_model.hasPixels() || path.isEmpty() || !ViewerModel::FileExists(path)) return false;
    Bitmap frame = gdiplus::decodeImageFile(path);
    if (frame.isEmpty() || !m_writer.isOpen()) return false;
    // Each frame gets the same black-and-white conversion as the first image under fax
    // compression.
    if (faxCompression() && frame.pixelFormat() != PixelFormat::Indexed1) frame = gdiplus::toBlackWhite(frame);
    if (m_writer.addFrame(frame) != Status::Ok) return false;
    // The last frame closes the file, and the result then depends on finishing it.
    if (lastFrame) return m_writer.finish() == Status::Ok;
    return true;
}

int ViewerSaving::getFrameCount(const QString& path) const
{
    // Zero for a name failing the TIFF checks or a file that does not decode.
    if (!tiffSourceUsable(path)) return 0;
    const Bitmap b = Bitmap::fromFile(path);
    return b.isEmpty() ? 0 : b.frameCount(gdiplus::FrameDimension::Page);
}

bool ViewerSaving::exportFrame(const QString& source, const QString& destination, const QString& type, int page)
{
    // Pages are counted from 1 here, so page 1 loads index 0.
    if (source.isEmpty() || destination.isEmpty() || !tiffSourceUsable(source) || page < 1) return false;
    // The page alone, decoded once; a file without it gives the empty image.
    const Bitmap image = Bitmap::fromFile(source, page - 1);
    if (image.isEmpty()) return false;
    const QString t = type.toUpper();
    EncoderParameters p;
    if (t == "BMP") return gdiplus::saveImage(image, destination + ".bmp", "image/bmp") == Status::Ok;
    if (t == "GIF") return gdiplus::saveImage(image, destination + ".gif", "image/gif") == Status::Ok;
    if (t == "PNG") return gdiplus::saveImage(image, destination + ".png", "image/png") == Status::Ok;
    if (t == "JPG" || t == "JPEG") {
        p.quality = m_model.properties().jpgQuality;
        return gdiplus::saveImage(image, destination + ".jpg", "image/jpeg", p) == Status::Ok;
    }
    if (t == "TIF" || t == "TIFF") {
        // The source's own compression, read from the file, is reused. Example: a source whose tag
        // reads 32773 gives the Packbits name, hence CompressionRle; Unknown and LZW both give
        // LZW.
        const QString name = getTifCompression(source);
        p.compression = name == "CCITT Group 3 FAX" ? value::CompressionCCITT3
            : name == "CCITT Group 4 FAX"           ? value::CompressionCCITT4
            : name == "Packbits - Macintosh RLE"    ? value::CompressionRle
            : name == "Uncompressed"                ? value::CompressionNone
                                                    : value::CompressionLZW;
        return gdiplus::saveImage(image, destination + ".tiff", "image/tiff", p) == Status::Ok;
    }
    if (t == "PDF") return writePdf(image, destination + ".pdf");
    return false; // other types write nothing
}

int ViewerSaving::getTifColorDepth(const QString& path) const
{
    if (!tiffSourceUsable(path)) return 0;
    const std::optional<gdiplus::TiffFileInfo> info = gdiplus::readTiffInfo(path);
    // Unreadable TIFF information gives a depth of 0.
    return info ? int(info->bitsPerSample) : 0;
}

QString ViewerSaving::getTifCompression(const QString& path) const
{
    if (!tiffSourceUsable(path)) return {};
    const std::optional<gdiplus::TiffFileInfo> info = gdiplus::readTiffInfo(path);
    // A file whose information cannot be read goes through as 0, which falls to Unknown.
    switch (info ? info->compression : 0) {
    case 1:
        return QStringLiteral("Uncompressed");
    case 3:
        return QStringLiteral("CCITT Group 3 FAX");
    case 4:
        return QStringLiteral("CCITT Group 4 FAX");
    case 5:
        return QStringLiteral("LZW");
    case 32773:
        return QStringLiteral("Packbits - Macintosh RLE");
    default:
        return QStringLiteral("Unknown");
    }
}

void ViewerSaving::setImageText(uint32_t t, const QString& text)
{
    // The empty image refuses, as it refuses every other operation: nothing stored, nothing pending.
    if (!m_model.hasPixels() || text.isEmpty()) return;
    // The text is set on the image at once; a tag in kPendingOrder is also kept so tifRoundTrip
    // sets it again after its reload.
    m_model.mutableImage()->properties().setText(t, text);
    const int i = pendingIndex(t);
    if (i >= 0) m_pending[size_t(i)] = text;
}

QString ViewerSaving::imageText(uint32_t t) const
{
    return m_model.hasPixels() ? m_model.image()->properties().text(t) : QString();
}

bool ViewerSaving::convertToPdf(const QString& tiff, const QString& pdf)
{
    pdf::PdfInfo info;
    // Reads the text stored for one PDF field, indexed by PdfText.
    const auto text = [&](PdfText which) { return m_pdfTexts[size_t(which)].toStdString(); };
    info.creator = text(PdfText::Creator);
    info.dateTime = text(PdfText::DateTime); // always given, so an empty text stays empty
    info.author = text(PdfText::Author);
    info.producer = text(PdfText::Producer);
    info.title = text(PdfText::Title);
    info.subject = text(PdfText::Subject);
    info.keywords = text(PdfText::Keyword);
    // Cleared so the message holds only this conversion's report.
    m_pdfMessage.clear();
    // The converter reports success as 1; any other result is a failure.
    return pdf::convertTiffToPdf(m_pdfMessage, tiff, pdf, info) == 1;
}

// The intermediate TIFF goes to a private folder, never beside the PDF: a destination that
// names the source file, or an existing "<name>.tiff", is never written over.
bool ViewerSaving::writePdf(const Bitmap& image, const QString& pdfPath)
{
    // The folder and its TIFF are deleted when folder goes out of scope, after the conversion has
    // run.
    QTemporaryDir folder;
    if (!folder.isValid()) return false;
    const QString tiff = folder.filePath(QStringLiteral("page.tiff"));
    EncoderParameters p;
    // The intermediate TIFF is always LZW, whatever the TiffCompression property says.
    p.compression = value::CompressionLZW;
    if (gdiplus::saveImage(image, tiff, "image/tiff", p) != Status::Ok) return false;
    return convertToPdf(tiff, pdfPath);
}

bool ViewerSaving::saveAsPdf(const QString& base)
{
    if (!m_model.hasPixels() || base.isEmpty()) return false;
    return writePdf(*m_model.image(), base + ".pdf");
}

bool ViewerSaving::saveAsMultipagePdf(const QString& base)
{
    if (!m_model.hasPixels() || base.isEmpty()) return false;
    if (m_writer.isOpen()) m_writer.finish(); // a new file starts: the old one keeps the frames it has
    // Created on the heap so it can outlive this call; it moves into m_pdfFolder only once the
    // writer opened, else it is deleted on return.
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) return false;
    const QString tiff = folder->filePath(QStringLiteral("temp999.tiff"));
    EncoderParameters p;
    p.compression = value::CompressionLZW;
    // Unlike the TIFF version, no image properties go into the intermediate file.
    if (m_writer.begin(tiff, *m_model.image(), p) != Status::Ok) return false;
    m_pdfFolder = std::move(folder);
    m_pdfTiff = tiff;
    m_pdfName = base + ".pdf";
    return true;
}

bool ViewerSaving::savePdfPage(const QString& path, bool lastPage)
{
    if (!m_model.hasPixels() || path.isEmpty() || !ViewerModel::FileExists(path)) return false;
    const Bitmap page = gdiplus::decodeImageFile(path);
    // Pages are added through the same writer saveFrame uses.
    if (page.isEmpty() || !m_writer.isOpen() || m_writer.addFrame(page) != Status::Ok) return false;
    if (!lastPage) return true;
    if (m_writer.finish() != Status::Ok) return false;
    // The PDF is written only when a multi-page PDF was begun and m_pdfTiff still names its
    // intermediate TIFF.
    const bool written = !m_pdfTiff.isEmpty() && convertToPdf(m_pdfTiff, m_pdfName);
    // The folder, the intermediate TIFF and its name are dropped whether or not the conversion
    // succeeded.
    m_pdfFolder.reset(); // the TIFF and its folder go
    m_pdfTiff.clear();
    return written;
}

} // namespace lumivane
