// The file members of TImageProcessor: loading, saving and converting image files through FreeImage.
#include "engine/image_processor.h"
#include "io/free_image.h"
#include "ops/families.h"

namespace mirovex {

// Connects the engine's file members to FreeImage: each call binds the library named by fiDLL
// through a fresh TFreeImage and answers false when it cannot be bound. Loading decodes the file
// into a bitmap, builds the grid from it and calls CommitGrid only after GridFromBitmap succeeds;
// saving calls LoadGrid first and hands GridToBitmap's result to the binder, while converting goes
// from file to file without touching the grid. The member table lists the convert, load and save
// members under their names.
bool TImageProcessor::fi_FileLoad(const std::string& fiDLL, const std::string& filename)
{
    TFreeImage binder;
    if (!binder.LoadFreeImage(fiDLL)) return false;
    QImage bitmap;
    if (!binder.FreeImageLoadToBitmap(filename, bitmap)) return false;
    if (!GridFromBitmap(bitmap)) return false;
    CommitGrid();
    return true;
}

bool TImageProcessor::fi_FileSave(const std::string& fiDLL, const std::string& filename, TxImageFileFormat outformat)
{
    LoadGrid();
    TFreeImage binder;
    if (!binder.LoadFreeImage(fiDLL)) return false;
    return binder.FreeImageSaveBitmap(filename, static_cast<uint8_t>(outformat), GridToBitmap());
}

bool TImageProcessor::fi_FileSaveToMemory(
    const std::string& fiDLL, TxImageFileFormat outformat, std::string& bytes, QImage* decoded, BytesWanted wanted)
{
    // Cleared first so that a caller who gets false never sees bytes or a picture left from an
    // earlier call.
    bytes.clear();
    if (decoded) *decoded = QImage();
    LoadGrid();
    TFreeImage binder;
    if (!binder.LoadFreeImage(fiDLL)) return false;
    return binder.FreeImageSaveBitmapToMemory(static_cast<uint8_t>(outformat), GridToBitmap(), bytes, decoded, wanted);
}

bool TImageProcessor::fi_FileConvert(
    const std::string& fiDLL, const std::string& infile, const std::string& outfile, TxImageFileFormat outformat)
{
    TFreeImage binder;
    if (!binder.LoadFreeImage(fiDLL)) return false;
    return binder.FreeImageConvertFile(infile, outfile, static_cast<uint8_t>(outformat));
}

namespace {
constexpr MemberRow kFileRows[] = {
    row<"fi_FileConvert", &TImageProcessor::fi_FileConvert>(),
    row<"fi_FileLoad", &TImageProcessor::fi_FileLoad>(),
    row<"fi_FileSave", &TImageProcessor::fi_FileSave>(),
};
} // namespace

std::span<const MemberRow> fileRows()
{
    return kFileRows;
}

} // namespace mirovex
