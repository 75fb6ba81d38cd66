// The pages of a TIFF file read in order on one open handle, and a bounded page count.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>

class QIODevice;

namespace gdiplus {

/// Walks the pages of a TIFF file held in memory, one directory after the other, without reopening
/// the file or seeking from the first page for each page.
class TiffPages {
public:
    explicit TiffPages(const QByteArray& data);
    ~TiffPages();
    TiffPages(const TiffPages&) = delete;
    TiffPages& operator=(const TiffPages&) = delete;

    /// The file opened and its first page is current.
    bool isOpen() const;
    /// The current page's size from its tags (empty when it has none).
    QSize pageSize() const;
    /// Decodes the current page, within the decoder's side bound; null on failure. Grey, bilevel
    /// and palette pages come back indexed, the others as RGB888 or ARGB32.
    QImage decode();
    /// Makes the next page current; false after the last page.
    bool next();
    /// Makes page `page` current; false when there is no such page.
    bool seek(int page);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// Counts the pages of a TIFF file (classic or big) by following its chain of directories,
/// reading only each directory's entry count and link; stops at `limit`, at a link back to a
/// directory already seen and at a directory that ends past the file. 0 when it is not a TIFF file.
int countTiffPages(QIODevice& device, int limit);

} // namespace gdiplus
