// TFreeImage: binding FreeImage at run time and moving pixels between its bitmaps and ours.
#include "io/free_image.h"

#include "engine/helpers.h"
#include "engine/image_processor.h"

#include "files/safe_save.h"
#include "jpegdecode/jpeg_decode.h"

#include <FreeImage.h> // declarations and constants only; the library is bound with dlopen

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovex {

struct FreeImageApi {
    decltype(&FreeImage_Allocate) Allocate;
    decltype(&FreeImage_GetFileType) GetFileType;
    decltype(&FreeImage_GetHeight) GetHeight;
    decltype(&FreeImage_GetInfo) GetInfo;
    decltype(&FreeImage_Load) Load;
    decltype(&FreeImage_GetInfoHeader) GetInfoHeader;
    decltype(&FreeImage_GetBits) GetBits;
    decltype(&FreeImage_Unload) Unload;
    decltype(&FreeImage_ColorQuantize) ColorQuantize;
    decltype(&FreeImage_ConvertTo16Bits555) ConvertTo16Bits555;
    decltype(&FreeImage_ConvertTo24Bits) ConvertTo24Bits;
    decltype(&FreeImage_ConvertTo32Bits) ConvertTo32Bits;
    decltype(&FreeImage_GetBPP) GetBPP;
    decltype(&FreeImage_Dither) Dither;
    decltype(&FreeImage_Threshold) Threshold;
    decltype(&FreeImage_Save) Save;
    // Saving into memory; optional (without them a save into memory goes through a private
    // temporary file).
    decltype(&FreeImage_OpenMemory) OpenMemory = nullptr;
    decltype(&FreeImage_SaveToMemory) SaveToMemory = nullptr;
    decltype(&FreeImage_AcquireMemory) AcquireMemory = nullptr;
    decltype(&FreeImage_CloseMemory) CloseMemory = nullptr;
    // Per JPEG quality flag (ffJPG_AVERAGE .. ffJPG_VERYGOOD): whether this library's JPEG writer
    // was seen to write the bytes of the direct writer below (1), not to (-1), or not tried yet.
    mutable std::atomic<int> jpegDirect[5] {};
};

namespace {

template <class Fn> bool bindSymbol(void* library, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(dlsym(library, name));
    return out != nullptr;
}

/// Binds the 16 entry points in their fixed order; null when any is missing.
std::unique_ptr<FreeImageApi> bindLibrary(void* lib)
{
    auto api = std::make_unique<FreeImageApi>();
    const bool all = bindSymbol(lib, "FreeImage_Allocate", api->Allocate)
        && bindSymbol(lib, "FreeImage_GetFileType", api->GetFileType)
        && bindSymbol(lib, "FreeImage_GetHeight", api->GetHeight) && bindSymbol(lib, "FreeImage_GetInfo", api->GetInfo)
        && bindSymbol(lib, "FreeImage_Load", api->Load)
        && bindSymbol(lib, "FreeImage_GetInfoHeader", api->GetInfoHeader)
        && bindSymbol(lib, "FreeImage_GetBits", api->GetBits) && bindSymbol(lib, "FreeImage_Unload", api->Unload)
        && bindSymbol(lib, "FreeImage_ColorQuantize", api->ColorQuantize)
        && bindSymbol(lib, "FreeImage_ConvertTo16Bits555", api->ConvertTo16Bits555)
        && bindSymbol(lib, "FreeImage_ConvertTo24Bits", api->ConvertTo24Bits)
        && bindSymbol(lib, "FreeImage_ConvertTo32Bits", api->ConvertTo32Bits)
        && bindSymbol(lib, "FreeImage_GetBPP", api->GetBPP) && bindSymbol(lib, "FreeImage_Dither", api->Dither)
        && bindSymbol(lib, "FreeImage_Threshold", api->Threshold) && bindSymbol(lib, "FreeImage_Save", api->Save);
    if (!all) return nullptr;
    const bool memory = bindSymbol(lib, "FreeImage_OpenMemory", api->OpenMemory)
        && bindSymbol(lib, "FreeImage_SaveToMemory", api->SaveToMemory)
        && bindSymbol(lib, "FreeImage_AcquireMemory", api->AcquireMemory)
        && bindSymbol(lib, "FreeImage_CloseMemory", api->CloseMemory);
    if (!memory) api->OpenMemory = nullptr;
    return api;
}

/// Libraries bound so far, by path. Kept for the life of the process.
const FreeImageApi* bindingFor(const std::string& path)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<FreeImageApi>> bound;
    std::lock_guard guard(lock);
    if (auto it = bound.find(path); it != bound.end()) return it->second.get();
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // A name without a slash would make dlopen search the system's library folders and load
    // another file than the one just checked; it means the file in the working folder.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    std::unique_ptr<FreeImageApi> api = bindLibrary(lib);
    if (!api) {
        dlclose(lib);
        return nullptr;
    }
    const FreeImageApi* result = api.get();
    bound.emplace(path, std::move(api));
    return result;
}

FIBITMAP* fib(void* p)
{
    return static_cast<FIBITMAP*>(p);
}

/// Bytes per row of a FreeImage bitmap: rows are padded to whole 32-bit words.
size_t pitchOf(int64_t width, unsigned bpp)
{
    return static_cast<size_t>(((width * bpp + 31) / 32) * 4);
}

bool sizeAllowed(int64_t width, int64_t height)
{
    return imagelimits::decodedSizeAllowed(width, height);
}

/// The size of the first image of a GIF file, as its reader takes it from the first image
/// descriptor; false when the file ends before one.
bool gifImageSize(std::FILE* f, int64_t& width, int64_t& height)
{
    unsigned char header[13];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return false;
    if (header[10] & 0x80) {
        // A global colour table of 2^(n+1) entries follows the screen descriptor.
        if (std::fseek(f, 3L << ((header[10] & 7) + 1), SEEK_CUR) != 0) return false;
    }
    for (;;) {
        const int block = std::fgetc(f);
        if (block == 0x2C) {
            unsigned char d[8];
            if (std::fread(d, 1, sizeof d, f) != sizeof d) return false;
            width = d[4] | d[5] << 8;
            height = d[6] | d[7] << 8;
            return true;
        }
        if (block != 0x21 || std::fgetc(f) == EOF) return false; // the trailer, the end, or junk
        // An extension: sub-blocks until an empty one.
        for (int size = std::fgetc(f); size > 0; size = std::fgetc(f))
            if (std::fseek(f, size, SEEK_CUR) != 0) return false;
    }
}

/// A multi-byte integer of a wireless bitmap header, kept to 16 bits as its reader keeps it.
uint16_t wbmpInteger(std::FILE* f)
{
    uint16_t out = 0;
    for (int in = std::fgetc(f); in != EOF; in = std::fgetc(f)) {
        out = static_cast<uint16_t>(out + (in & 0x7F));
        if ((in & 0x80) == 0) break;
        out = static_cast<uint16_t>(out << 7);
    }
    return out;
}

bool wbmpImageSize(std::FILE* f, int64_t& width, int64_t& height)
{
    wbmpInteger(f); // type
    const int fixHeader = std::fgetc(f);
    if (fixHeader == EOF) return false;
    if (fixHeader & 0x80) {
        for (int ext = 0x80; ext & 0x80;)
            if ((ext = std::fgetc(f)) == EOF) return false;
    }
    width = wbmpInteger(f);
    height = wbmpInteger(f);
    return true;
}

/// Readers that cannot stop after the header allocate the whole image before anything can look
/// at its size, so for the formats this control writes itself the size is read here first. True
/// when the image may be read (other formats are checked once loaded).
bool headerSizeAllowed(FREE_IMAGE_FORMAT type, const std::string& filename)
{
    if (type != FIF_GIF && type != FIF_WBMP) return true;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(filename.c_str(), "rb"), &std::fclose);
    if (!f) return true; // unreadable here is unreadable for the reader too: it answers
    int64_t width = 0, height = 0;
    const bool read = type == FIF_GIF ? gifImageSize(f.get(), width, height) : wbmpImageSize(f.get(), width, height);
    return read && sizeAllowed(width, height);
}

/// The formats the engine reads: those it writes itself (so that every file it saves loads again)
/// and those its extension rule names. The library recognises many more, but its readers of the
/// others (PSD, camera raw, EXR, ...) are code this control never needs and that a hostile file
/// can drive past its buffers; a file of such a type is refused before any reader sees it.
bool readerAdmitted(FREE_IMAGE_FORMAT type)
{
    switch (type) {
    case FIF_BMP:
    case FIF_ICO:
    case FIF_JPEG:
    case FIF_MNG:
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PCD:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PNG:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_TARGA:
    case FIF_TIFF:
    case FIF_WBMP:
    case FIF_CUT:
    case FIF_XPM:
    case FIF_GIF:
        return true;
    default:
        return false;
    }
}

/// False for a JPEG whose coded data cannot hold the picture its header declares: the library's
/// reader would allocate the whole picture and fill it with grey. Read where the file lies.
bool jpegScanDataPresent(const std::string& filename)
{
    const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true; // unreadable here is unreadable for the reader too: it answers
    struct stat info { };
    void* mapped = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        ? ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
        : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED) return true;
    const bool present = !jpegdecode::lacksScanData(mapped, size_t(info.st_size));
    ::munmap(mapped, size_t(info.st_size));
    return present;
}

std::string upperExtension(const std::string& filename)
{
    const size_t slash = filename.find_last_of('/');
    const size_t dot = filename.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = filename.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

/// How each format is written: the conversion made before saving, the file type and the flags.
enum class Conversion { None, Dither, Threshold, Quantize, To16, To24, To32, Grey8, Pbm };
struct SaveRow {
    Conversion conversion;
    FREE_IMAGE_FORMAT type;
    int flags;
};
constexpr SaveRow kSaveTable[25] = {
    {Conversion::Dither, FIF_BMP, 0}, // ffBMP_1BPP_DITHER
    {Conversion::Threshold, FIF_BMP, 0}, // ffBMP_1BPP_THRESHOLD
    {Conversion::Quantize, FIF_BMP, BMP_SAVE_RLE}, // ffBMP_8BPP
    {Conversion::To16, FIF_BMP, 0}, // ffBMP_16BPP
    {Conversion::To24, FIF_BMP, 0}, // ffBMP_24BPP
    {Conversion::To32, FIF_BMP, 0}, // ffBMP_32BPP
    {Conversion::Quantize, FIF_GIF, 0}, // ffGIF
    {Conversion::None, FIF_ICO, 0}, // ffICO
    {Conversion::None, FIF_JPEG, JPEG_QUALITYAVERAGE}, // ffJPG_AVERAGE
    {Conversion::None, FIF_JPEG, JPEG_QUALITYBAD}, // ffJPG_BAD
    {Conversion::None, FIF_JPEG, JPEG_QUALITYGOOD}, // ffJPG_GOOD
    {Conversion::None, FIF_JPEG, JPEG_QUALITYNORMAL}, // ffJPG_NORMAL
    {Conversion::None, FIF_JPEG, JPEG_QUALITYSUPERB}, // ffJPG_VERYGOOD
    // The PNM writer picks its kind from the bitmap's depth, not from the type asked for: a
    // 24-bit bitmap would come out as PPM under a .pbm or .pgm name. Bring it to 1-bit black and
    // white or 8-bit grey first so the file is what its format says.
    {Conversion::Pbm, FIF_PBM, 0}, // ffPBM
    {Conversion::Grey8, FIF_PGM, 0}, // ffPGM
    {Conversion::None, FIF_PNG, 0}, // ffPNG
    {Conversion::None, FIF_PPM, 0}, // ffPPM
    {Conversion::None, FIF_TARGA, 0}, // ffTGA
    {Conversion::None, FIF_TIFF, TIFF_ADOBE_DEFLATE}, // ffTIF_ADOBEDEFLATE
    {Conversion::None, FIF_TIFF, TIFF_DEFLATE}, // ffTIF_DEFLATE
    {Conversion::None, FIF_TIFF, TIFF_PACKBITS}, // ffTIF_PACKBITS
    {Conversion::None, FIF_TIFF, TIFF_NONE}, // ffTIF_UNCOMPRESSED
    {Conversion::Dither, FIF_WBMP, 0}, // ffWBMP_DITHER
    {Conversion::Threshold, FIF_WBMP, 0}, // ffWBMP_THRESHOLD
    {Conversion::None, FIF_XPM, 0}, // ffXPM
};

/// A new file beside `target` that nobody else can have opened; empty when none can be made.
bool readWholeFile(const std::string& path, std::string* out)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, f.get())) > 0)
        out->append(block, got);
    return std::ferror(f.get()) == 0;
}

std::string makeSiblingTemp(const std::string& target)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short name of its own in the target's folder: the target's name may already be as
        // long as a file name can be.
        const size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string candidate
            = folder + ".fisave" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

// --- JPEG straight from the rows ---------------------------------------------------------------

/// The quality FreeImage's JPEG writer gives each quality flag of the save table.
int jpegQualityOf(int flags)
{
    switch (flags) {
    case JPEG_QUALITYBAD:
        return 10;
    case JPEG_QUALITYAVERAGE:
        return 25;
    case JPEG_QUALITYNORMAL:
        return 50;
    case JPEG_QUALITYGOOD:
        return 75;
    default:
        return 100;
    }
}

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

/// Collects the encoder's output in a string that doubles as it fills.
struct StringDestination {
    jpeg_destination_mgr base;
    std::string* out;
};

void destinationInit(j_compress_ptr info)
{
    auto* d = reinterpret_cast<StringDestination*>(info->dest);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
    d->base.free_in_buffer = d->out->size();
}

boolean destinationGrow(j_compress_ptr info)
{
    // Called when the whole buffer is full.
    auto* d = reinterpret_cast<StringDestination*>(info->dest);
    const size_t used = d->out->size();
    d->out->resize(used * 2);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
    d->base.free_in_buffer = d->out->size() - used;
    return TRUE;
}

void destinationTerm(j_compress_ptr info)
{
    auto* d = reinterpret_cast<StringDestination*>(info->dest);
    d->out->resize(d->out->size() - d->base.free_in_buffer);
}

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) { }

// The encoding, apart from anything with a destructor: a library error jumps back here.
bool encodeRows(jpeg_compress_struct& info, JpegErrors& errors, StringDestination& dest, const QImage& bitmap,
    int quality, jpegdecode::Coefficients* coefficients, jpegdecode::Coding coding, jpegdecode::UnitReader* reader)
{
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    info.dest = &dest.base;
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR; // the rows as they are: blue, green, red
    jpeg_set_defaults(&info);
    // A new FreeImage bitmap holds 2835 dots per metre, which its writer states as 72 per inch.
    info.X_density = 72;
    info.Y_density = 72;
    info.density_unit = 1;
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (coefficients) jpegdecode::collectCoefficients(info, *coefficients, coding);
    // A reader of the units reads each row of units as it is coded: after the first row (the
    // headers are written then) and after each row of units.
    const JDIMENSION unitRows = JDIMENSION(info.max_v_samp_factor * DCTSIZE);
    bool reading = reader != nullptr;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
        if (reading && (info.next_scanline == 1 || info.next_scanline % unitRows == 0))
            reading = reader->advance(dest.out->data(),
                size_t(dest.base.next_output_byte - reinterpret_cast<const JOCTET*>(dest.out->data())));
    }
    jpeg_finish_compress(&info);
    return true;
}

QImage jpegProbePicture(int width, int height);
bool coefficientsAgreeWithReader();

/// `bitmap` (24-bit, blue, green, red) as a JPEG of this quality with FreeImage's settings,
/// collecting the coded units into `coefficients` when given (and with Coding::Skipped, writing
/// only the markers around them).
bool writeJpeg(const QImage& bitmap, int quality, std::string& out, jpegdecode::Coefficients* coefficients,
    jpegdecode::Coding coding = jpegdecode::Coding::Coded, jpegdecode::UnitReader* reader = nullptr)
{
    if (bitmap.isNull() || bitmap.format() != QImage::Format_BGR888) return false;
    const bool coded = !coefficients || coding == jpegdecode::Coding::Coded;
    out.assign(coded ? std::max<size_t>(4096, static_cast<size_t>(bitmap.width()) * bitmap.height() / 2) : 4096, '\0');
    jpeg_compress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegFailed;
    errors.base.emit_message = jpegQuiet;
    StringDestination dest {};
    dest.base.init_destination = destinationInit;
    dest.base.empty_output_buffer = destinationGrow;
    dest.base.term_destination = destinationTerm;
    dest.out = &out;
    const bool ok = encodeRows(info, errors, dest, bitmap, quality, coefficients, coding, reader);
    jpeg_destroy_compress(&info);
    if (!ok) out.clear();
    return ok;
}

/// The JPEG FreeImage's writer makes of a 24-bit bitmap with these rows (top row first, blue,
/// green, red) and this quality flag, written by libjpeg straight from the rows: libjpeg's
/// defaults (4:2:0, the standard Huffman tables), the flag's quality, 72 dots per inch, no other
/// marker. FreeImage goes through a bottom-up copy, a red and blue swap of every row and its
/// memory stream first; the coding is the same library's. With `decoded`, also the pixels a
/// reader gets from these bytes, made from the units just coded instead of the bytes; with
/// BytesWanted::MarkersWithPixels as well, the units are not coded when those pixels come (the
/// bytes then hold the markers through the scan's header and the end marker).
bool encodeJpegDirect(const QImage& bitmap, int flags, std::string& out, QImage* decoded = nullptr,
    BytesWanted wanted = BytesWanted::Whole)
{
    const bool units = decoded && coefficientsAgreeWithReader();
    const int quality = jpegQualityOf(flags);
    jpegdecode::Coefficients coefficients;
    std::optional<jpegdecode::UnitReader> reader;
    if (units) reader.emplace(coefficients, jpegdecode::Layout::Rgb888);
    const jpegdecode::Coding coding
        = units && wanted == BytesWanted::MarkersWithPixels ? jpegdecode::Coding::Skipped : jpegdecode::Coding::Coded;
    bool ok = writeJpeg(bitmap, quality, out, units ? &coefficients : nullptr, coding, reader ? &*reader : nullptr);
    if (ok && units) *decoded = reader->finish();
    // Markers alone stand for the picture only with its pixels.
    if (ok && coding == jpegdecode::Coding::Skipped && decoded->isNull()) ok = writeJpeg(bitmap, quality, out, nullptr);
    return ok;
}

/// Once per process: the pixels made from the coded units of probe pictures against the reader's
/// from their bytes. The units pass through the JPEG library's own hooks; a library whose hooks
/// behave otherwise leaves the reading to the reader.
bool coefficientsAgreeWithReader()
{
    static const bool agree = [] {
        for (const QSize size : {QSize(37, 21), QSize(16, 8), QSize(1, 1)}) {
            std::string bytes;
            jpegdecode::Coefficients coefficients;
            if (!writeJpeg(jpegProbePicture(size.width(), size.height()), 100, bytes, &coefficients)) return false;
            const QImage fromUnits = jpegdecode::decodeWithCoefficients(
                bytes.data(), bytes.size(), coefficients, jpegdecode::Layout::Rgb888);
            const QImage read = jpegdecode::decodePlain(bytes.data(), bytes.size(), jpegdecode::Layout::Rgb888);
            if (read.isNull() || fromUnits != read) return false;
        }
        return true;
    }();
    return agree;
}

/// Pictures on which a library's JPEG writer is held against the direct one: sizes that leave
/// part blocks and part colour blocks at the right and bottom, and colours that change within
/// each block.
QImage jpegProbePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        uchar* px = image.scanLine(y);
        for (int x = 0; x < width; ++x, px += 3) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            px[0] = static_cast<uchar>(x * 255 / std::max(1, width - 1));
            px[1] = static_cast<uchar>((x * y * 7) ^ (noise & 0x3F));
            px[2] = static_cast<uchar>(y % 16 < 8 ? 250 - y : noise >> 24);
        }
    }
    return image;
}

} // namespace

TFreeImage::~TFreeImage()
{
    unloadCurrent();
    unloadConverted();
}

void TFreeImage::unloadCurrent()
{
    if (m_api && m_current) m_api->Unload(fib(m_current));
    m_current = nullptr;
}

void TFreeImage::unloadConverted()
{
    if (m_api && m_converted) m_api->Unload(fib(m_converted));
    m_converted = nullptr;
}

bool TFreeImage::LoadFreeImage(const std::string& path)
{
    unloadCurrent();
    unloadConverted();
    m_api = bindingFor(path);
    return m_api != nullptr;
}

bool TFreeImage::FreeImageLoadFile(const std::string& filename)
{
    if (!m_api) return false;
    unloadCurrent();
    int type = m_api->GetFileType(filename.c_str(), 16);
    if (type == FIF_UNKNOWN) {
        const std::string ext = upperExtension(filename);
        if (ext == ".TGA" || ext == ".TARGA")
            type = FIF_TARGA;
        else if (ext == ".MNG")
            type = FIF_MNG;
        else if (ext == ".PCD")
            type = FIF_PCD;
        else if (ext == ".WBMP")
            type = FIF_WBMP;
        else if (ext == ".CUT")
            type = FIF_CUT;
        else
            return false;
    }
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(type);
    if (!readerAdmitted(fif)) return false;
    if (fif == FIF_JPEG && !jpegScanDataPresent(filename)) return false;
    auto sizeOk = [this](FIBITMAP* b) {
        const BITMAPINFOHEADER* header = m_api->GetInfoHeader(b);
        return header && sizeAllowed(header->biWidth, m_api->GetHeight(b));
    };
    if (!headerSizeAllowed(fif, filename)) return false;
    // Read the header alone first, so a file claiming a huge size is refused before its pixels
    // are decoded. Readers that cannot stop after the header load everything; keep that result.
    FIBITMAP* probe = m_api->Load(fif, filename.c_str(), FIF_LOAD_NOPIXELS);
    if (probe) {
        const bool ok = sizeOk(probe);
        if (ok && m_api->GetBits(probe)) {
            m_current = probe;
            return true;
        }
        m_api->Unload(probe);
        if (!ok) return false;
    }
    FIBITMAP* full = m_api->Load(fif, filename.c_str(), 0);
    if (!full) return false;
    if (!sizeOk(full) || !m_api->GetBits(full)) {
        m_api->Unload(full);
        return false;
    }
    m_current = full;
    return true;
}

bool TFreeImage::FreeImageLoadToBitmap(const std::string& filename, QImage& bitmap)
{
    if (!FreeImageLoadFile(filename)) return false;
    // Never two full-size copies beside the file's own pixels: a bitmap of another depth is
    // converted and the original let go at once, and the 24-bit rows then become the image where
    // they lie (turned top-down in place), with no copy at all.
    FIBITMAP* rgb = fib(m_current);
    if (m_api->GetBPP(rgb) != 24) {
        rgb = m_api->ConvertTo24Bits(rgb);
        unloadCurrent();
        if (!rgb) return false;
    } else {
        m_current = nullptr; // the image takes it over
    }
    const BITMAPINFOHEADER* header = m_api->GetInfoHeader(rgb);
    BYTE* bits = m_api->GetBits(rgb);
    const int64_t width = header ? header->biWidth : 0;
    const int64_t height = m_api->GetHeight(rgb);
    const size_t pitch = pitchOf(width, 24);
    // Qt keeps rows 32-bit aligned as FreeImage does, so the rows fit a 24-bit image as they are.
    if (!bits || !sizeAllowed(width, height) || m_api->GetBPP(rgb) != 24
        || reinterpret_cast<uintptr_t>(bits) % 4 != 0) {
        m_api->Unload(rgb);
        return false;
    }
    // FreeImage keeps rows bottom-up, in blue, green, red order on little-endian machines.
    std::vector<BYTE> spare(pitch);
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = bits + static_cast<size_t>(top) * pitch;
        BYTE* b = bits + static_cast<size_t>(bottom) * pitch;
        std::memcpy(spare.data(), a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, spare.data(), pitch);
    }
    struct Owner {
        void (*unload)(FIBITMAP*);
        FIBITMAP* bitmap;
    };
    auto* owner = new Owner {m_api->Unload, rgb};
    QImage out(
        bits, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(pitch), QImage::Format_BGR888,
        [](void* info) {
            auto* o = static_cast<Owner*>(info);
            o->unload(o->bitmap);
            delete o;
        },
        owner);
    if (out.isNull()) {
        m_api->Unload(rgb);
        delete owner;
        return false;
    }
    bitmap = std::move(out);
    return true;
}

bool TFreeImage::FreeImageFromBitmap(const QImage& bitmap)
{
    if (!m_api) return false;
    unloadCurrent();
    if (bitmap.isNull() || bitmap.format() != QImage::Format_BGR888) return false;
    const int width = bitmap.width(), height = bitmap.height();
    FIBITMAP* dib = m_api->Allocate(width, height, 24, 0, 0, 0);
    if (!dib) return false;
    m_current = dib;
    BYTE* bits = m_api->GetBits(dib);
    if (!bits) return false;
    const size_t pitch = pitchOf(width, 24);
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + static_cast<size_t>(height - 1 - y) * pitch, bitmap.constScanLine(y),
            static_cast<size_t>(width) * 3);
    return height > 0;
}

TxImageFileFormat TFreeImage::FreeImageFormatIndex(uint8_t value)
{
    if (value <= 24 && value != 4) return static_cast<TxImageFileFormat>(value);
    return TxImageFileFormat::ffBMP_24BPP;
}

bool TFreeImage::FreeImageSaveAs(const std::string& filename, TxImageFileFormat format)
{
    return encodeCurrent(format, filename, nullptr);
}

bool TFreeImage::FreeImageSaveToMemory(TxImageFileFormat format, std::string& bytes)
{
    bytes.clear();
    return encodeCurrent(format, std::string(), &bytes);
}

bool TFreeImage::encodeCurrent(TxImageFileFormat format, const std::string& filename, std::string* memory)
{
    if (!m_api || !m_current) return false;
    const auto index = static_cast<size_t>(format);
    if (index >= std::size(kSaveTable)) return false;
    const SaveRow& row = kSaveTable[index];
    FIBITMAP* current = fib(m_current);
    const unsigned depth = m_api->GetBPP(current);
    unloadConverted();
    FIBITMAP* converted = nullptr;
    switch (row.conversion) {
    case Conversion::None:
        break;
    case Conversion::Dither:
        if (depth > 1) converted = m_api->Dither(current, FID_FS);
        break;
    case Conversion::Threshold:
        if (depth > 1) converted = m_api->Threshold(current, 127);
        break;
    case Conversion::Quantize:
        if (depth > 8) converted = m_api->ColorQuantize(current, FIQ_NNQUANT);
        break;
    case Conversion::To16:
        if (depth != 16) converted = m_api->ConvertTo16Bits555(current);
        break;
    case Conversion::To24:
        if (depth != 24) converted = m_api->ConvertTo24Bits(current);
        break;
    case Conversion::To32:
        if (depth != 32) converted = m_api->ConvertTo32Bits(current);
        break;
    case Conversion::Pbm: {
        // The PNM writer stores a 1-bit bitmap's indices as they are, while in PBM a set bit is
        // black: threshold, then flip the bits so black stays black.
        // Thresholding a 1-bit bitmap gives a copy, so the current bitmap is never changed.
        converted = m_api->Threshold(current, 127);
        BYTE* bits = converted ? m_api->GetBits(converted) : nullptr;
        const BITMAPINFOHEADER* header = converted ? m_api->GetInfoHeader(converted) : nullptr;
        if (!bits || !header) {
            if (converted) m_api->Unload(converted);
            return false;
        }
        const size_t bytes = pitchOf(header->biWidth, 1) * m_api->GetHeight(converted);
        for (size_t i = 0; i < bytes; ++i)
            bits[i] = static_cast<BYTE>(~bits[i]);
        break;
    }
    case Conversion::Grey8: {
        // Grey by the luminance rule; a new 8-bit bitmap carries a grey ramp as its palette.
        FIBITMAP* rgb = depth == 24 ? current : m_api->ConvertTo24Bits(current);
        if (!rgb) return false;
        const BITMAPINFOHEADER* header = m_api->GetInfoHeader(rgb);
        const int width = header ? header->biWidth : 0;
        const int height = static_cast<int>(m_api->GetHeight(rgb));
        converted = width > 0 && height > 0 ? m_api->Allocate(width, height, 8, 0, 0, 0) : nullptr;
        const BYTE* src = m_api->GetBits(rgb);
        BYTE* dst = converted ? m_api->GetBits(converted) : nullptr;
        if (src && dst) {
            const size_t srcPitch = pitchOf(width, 24), dstPitch = pitchOf(width, 8);
            for (int y = 0; y < height; ++y) {
                const BYTE* s = src + y * srcPitch;
                BYTE* d = dst + y * dstPitch;
                for (int x = 0; x < width; ++x, s += 3)
                    d[x] = static_cast<BYTE>(Luminance(s[2], s[1], s[0]));
            }
        } else if (converted) {
            m_api->Unload(converted);
            converted = nullptr;
        }
        if (rgb != current) m_api->Unload(rgb);
        if (!converted) return false;
        break;
    }
    }
    const bool conversionWanted = (row.conversion == Conversion::Dither || row.conversion == Conversion::Threshold)
        ? depth > 1
        : row.conversion == Conversion::Quantize ? depth > 8
        : row.conversion == Conversion::To16     ? depth != 16
        : row.conversion == Conversion::To24     ? depth != 24
        : row.conversion == Conversion::To32     ? depth != 32
                                             : row.conversion == Conversion::Grey8 || row.conversion == Conversion::Pbm;
    if (conversionWanted && !converted) return false;
    m_converted = converted;
    FIBITMAP* toSave = converted ? converted : current;

    if (memory) {
        if (m_api->OpenMemory) {
            FIMEMORY* stream = m_api->OpenMemory(nullptr, 0);
            if (!stream) return false;
            BYTE* data = nullptr;
            DWORD size = 0;
            bool ok = m_api->SaveToMemory(row.type, toSave, stream, row.flags) != FALSE
                && m_api->AcquireMemory(stream, &data, &size) != FALSE && data && size > 0;
            if (ok) memory->assign(reinterpret_cast<const char*>(data), size);
            m_api->CloseMemory(stream);
            return ok;
        }
        // A library without memory streams writes a private temporary file.
        const char* tmp = std::getenv("TMPDIR");
        const std::string temp = makeSiblingTemp(std::string(tmp && *tmp ? tmp : "/tmp") + "/image");
        if (temp.empty()) return false;
        const bool ok = m_api->Save(row.type, toSave, temp.c_str(), row.flags) != FALSE && readWholeFile(temp, memory)
            && !memory->empty();
        ::unlink(temp.c_str());
        if (!ok) memory->clear();
        return ok;
    }

    // The library writes a file of its own beside the target without checking every write; its
    // bytes then reach the target through the checked save (synced, renamed into place), while
    // the library's file still holds its room on the disk: a disk that filled up during the
    // library's write fails here instead of leaving a short file. A failed save leaves an earlier
    // file at that path as it was.
    const std::string temp = makeSiblingTemp(filename);
    if (temp.empty()) return false;
    bool ok = m_api->Save(row.type, toSave, temp.c_str(), row.flags) != FALSE;
    if (ok) {
        std::string bytes;
        ok = readWholeFile(temp, &bytes) && !bytes.empty() && files::saveFile(filename, bytes);
    }
    ::unlink(temp.c_str());
    return ok;
}

bool TFreeImage::FreeImageConvertFile(const std::string& infile, const std::string& outfile, uint8_t format)
{
    if (!FreeImageLoadFile(infile)) return false;
    return FreeImageSaveAs(outfile, FreeImageFormatIndex(format));
}

bool TFreeImage::directJpeg(TxImageFileFormat format)
{
    const auto index = static_cast<size_t>(format);
    if (!m_api || index >= std::size(kSaveTable) || kSaveTable[index].type != FIF_JPEG) return false;
    const size_t slot = index - static_cast<size_t>(TxImageFileFormat::ffJPG_AVERAGE);
    if (slot >= std::size(m_api->jpegDirect)) return false;
    std::atomic<int>& seen = m_api->jpegDirect[slot];
    if (const int known = seen.load(std::memory_order_acquire)) return known > 0;
    // Once per library and quality: the library's own bytes against the direct writer's.
    bool same = true;
    for (const QSize size : {QSize(37, 21), QSize(16, 8), QSize(1, 1), QSize(9, 300)}) {
        const QImage probe = jpegProbePicture(size.width(), size.height());
        TFreeImage library;
        library.m_api = m_api;
        std::string theirs, ours;
        same = library.FreeImageFromBitmap(probe) && library.FreeImageSaveToMemory(format, theirs)
            && encodeJpegDirect(probe, kSaveTable[index].flags, ours) && theirs == ours;
        if (!same) break;
    }
    seen.store(same ? 1 : -1, std::memory_order_release);
    return same;
}

bool TFreeImage::FreeImageSaveBitmap(const std::string& filename, uint8_t format, const QImage& bitmap)
{
    const TxImageFileFormat index = FreeImageFormatIndex(format);
    if (directJpeg(index) && bitmap.format() == QImage::Format_BGR888) {
        std::string bytes;
        return encodeJpegDirect(bitmap, kSaveTable[static_cast<size_t>(index)].flags, bytes)
            && files::saveFile(filename, bytes);
    }
    if (!FreeImageFromBitmap(bitmap)) return false;
    return FreeImageSaveAs(filename, index);
}

bool TFreeImage::FreeImageSaveBitmapToMemory(
    uint8_t format, const QImage& bitmap, std::string& bytes, QImage* decoded, BytesWanted wanted)
{
    bytes.clear();
    if (decoded) *decoded = QImage();
    const TxImageFileFormat index = FreeImageFormatIndex(format);
    if (directJpeg(index) && bitmap.format() == QImage::Format_BGR888)
        return encodeJpegDirect(bitmap, kSaveTable[static_cast<size_t>(index)].flags, bytes, decoded, wanted);
    if (!FreeImageFromBitmap(bitmap)) return false;
    return FreeImageSaveToMemory(index, bytes);
}

} // namespace mirovex
