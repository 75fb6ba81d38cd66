// The viewer's PDF writer: a TIFF file converted page by page into a PDF 1.2 file, fax pages
// passed through as CCITT streams, the others compressed with Flate (through libdeflate).
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace lumivane::pdf {

class TiffPageReader;

/// The texts of the PDF's information dictionary, in UTF-8.
struct PdfInfo {
    std::string creator;
    /// The creation date text; without one, today's local date ("Sunday, March 01, 2026").
    std::optional<std::string> dateTime;
    std::string author;
    std::string producer;
    std::string title;
    std::string subject;
    std::string keywords;
};

/// Converts `tiffPath` into `pdfPath` (empty: the TIFF path with its last three characters
/// replaced by "pdf"). 1 on success; -1 when the TIFF cannot be opened, a multi-strip fax cannot
/// be rewritten or the PDF cannot be written; 0 when a page cannot be converted. `message`
/// receives the reason of a failure. The PDF is written to a temporary file and renamed into
/// place, so a failure leaves an existing file at `pdfPath` as it was.
int convertTiffToPdf(std::string& message, const QString& tiffPath, const QString& pdfPath, const PdfInfo& info);

/// Writes every page of the reader's file into `tempPath` as one strip per page (same
/// compression, size, photometric interpretation and resolution) and reopens the reader on it.
/// False (and `tempPath` removed) when any page cannot be copied.
bool RewriteFaxTiffSingleStrip(TiffPageReader& reader, const QString& tempPath);

/// A text for a PDF string: a literal "(...)" with `\`, `(`, `)`, CR and LF escaped, or for a
/// text holding non-ASCII characters a UTF-16BE hex string "<FEFF...>".
std::string pdfTextString(const std::string& utf8);

} // namespace lumivane::pdf
