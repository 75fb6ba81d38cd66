// The remapping effects and the geometric passes give the same bytes on every input as the
// straightforward per-pixel forms they are built to match. The checksums were recorded from those
// forms (one polar round trip per pixel, one source read per output pixel, the 5 x 5 weighing
// summed in order) on pictures where each pixel names its own position, with centres inside, on
// the edge of and far outside the picture, and amounts up to the clamps, where the far radii leave
// the fewest pixels clear of a rounding half.
#include "imaging_test_util.h"

#include "engine/random.h"
#include "engine/vector_level.h"
#include "ops/borders/border_ops.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/distortions/map_driver.h"
#include "ops/filters/filter_ops.h"
#include "ops/geometry/geometry_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace mirovex;

namespace {

using Op = std::function<bool(TImageProcessor&)>;

/// Red and green give the position (low bytes), blue mixes in the high bits and a ripple, so a
/// pixel taken from a neighbour or a filter weight off by one step changes the checksum.
QImage positionPicture(int w, int h)
{
    // Worked example: (300, 2) gives red 44, green 2 and blue (16 + 0 + 2100 + 26 + 11) & 255 =
    // 105, while (44, 2) gives red 44, green 2 and blue (308 + 26 + 26) & 255 = 104, so columns
    // that share a low byte still differ.
    return imagingtest::makeImage(w, h, [](int x, int y) {
        return imagingtest::Rgb {x & 255, y & 255, ((x >> 8) * 16 + (y >> 8) + x * 7 + y * 13 + (x * y) % 31) & 255};
    });
}

/// 64-bit FNV-1a over the size and every pixel's three bytes.
std::string checksum(const QImage& image)
{
    // These are the standard 64-bit FNV-1a offset basis and prime, so each byte is XORed in first
    // and then multiplied.
    uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    // Width and height go in as four bytes each, low byte first (301 adds 45, 1, 0, 0), so two
    // pictures with the same pixel bytes but different shapes hash differently.
    for (int v : {image.width(), image.height()})
        for (int i = 0; i < 4; ++i)
            add(uint8_t(v >> (8 * i)));
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Exactly three bytes per pixel are hashed from each line, so padding past the pixels
        // never enters the hash and two strides of the same pixels agree.
        for (int i = 0; i < 3 * image.width(); ++i)
            add(line[i]);
    }
    // Sixteen hex digits plus the terminator fill the buffer exactly; the zero padding keeps every
    // checksum the same length as the recorded texts.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// One recorded case: the source picture size, the operation run on a positionPicture of that size,
// and the checksum its result must give.
struct Row {
    const char* name;
    int w, h;
    Op op;
    const char* expected;
};

using F = TxResamplingFilter;

// Row names are also keys: the seed test looks rows up by exact name and the vector-level test
// picks rows by name prefix, so renaming a row changes what those tests cover. Rows that share a
// checksum, such as the two Resample rows, record byte-identical outputs.
const Row kRows[] = {
    {"FishEye 301x203", 301, 203, [](TImageProcessor& p) { return FishEye(p, 9, 9, 9); }, "3627a4c2fdf6329f"},
    {"FishEye 640x1000", 640, 1000, [](TImageProcessor& p) { return FishEye(p, 9, 9, 9); }, "543e9795f1f40cde"},
    {"FishEye 2x2", 2, 2, [](TImageProcessor& p) { return FishEye(p, 9, 9, 9); }, "fe0a2487b51499a8"},
    {"Twist 10 centre", 301, 203, [](TImageProcessor& p) { return Twist(p, 150, 101, 10, 9, 9, 9); },
        "d1e9ab3ec8701cbc"},
    {"Twist 100 corner", 301, 203, [](TImageProcessor& p) { return Twist(p, 0, 0, 100, 9, 9, 9); }, "b612992e5981d308"},
    {"Twist -100 far", 301, 203, [](TImageProcessor& p) { return Twist(p, -5000, 40000, -100, 9, 9, 9); },
        "fad7439b6c52db34"},
    {"Twist -37 large", 900, 1300, [](TImageProcessor& p) { return Twist(p, 450, 650, -37, 9, 9, 9); },
        "d1cc4972c66b9372"},
    {"Implode 50", 301, 203, [](TImageProcessor& p) { return Implode(p, 150, 101, 50, 9, 9, 9); }, "b33001c914e46a86"},
    {"Implode 100 far", 301, 203, [](TImageProcessor& p) { return Implode(p, 3000, -2000, 100, 9, 9, 9); },
        "8be2bec3638582bd"},
    {"Implode 1 large", 900, 1300, [](TImageProcessor& p) { return Implode(p, 450, 650, 1, 9, 9, 9); },
        "a82fc8201a9b7945"},
    {"Explode 30", 301, 203, [](TImageProcessor& p) { return Explode(p, 100, 50, 30); }, "e1000e79dacbf09f"},
    {"Punch 40", 301, 203, [](TImageProcessor& p) { return Punch(p, 150, 101, 40); }, "f990912ad4da8c66"},
    {"Pinch 5", 301, 203, [](TImageProcessor& p) { return Pinch(p, 150, 101, 5, 9, 9, 9); }, "696dde094f850843"},
    {"TwirlEx 90", 301, 203, [](TImageProcessor& p) { return TwirlEx(p, 150, 101, 90, 9, 9, 9); }, "14a5f2f0a4d6e0e2"},
    {"TwirlEx -720 edge", 301, 203, [](TImageProcessor& p) { return TwirlEx(p, 0, 101, -720, 9, 9, 9); },
        "03a8bef85e203932"},
    {"TwirlEx 3000 far", 301, 203, [](TImageProcessor& p) { return TwirlEx(p, -700, 900, 3000, 9, 9, 9); },
        "9bd3ac11a5125646"},
    {"Twirl 45 large", 900, 1300, [](TImageProcessor& p) { return Twirl(p, 450, 650, 45); }, "bb748f0a1496fdf6"},
    {"Rotate90 301x203", 301, 203, [](TImageProcessor& p) { return Rotate90(p); }, "8e4e4a1f1f95ba52"},
    {"Rotate90 1000x77", 1000, 77, [](TImageProcessor& p) { return Rotate90(p); }, "2888163f17e70f98"},
    {"Rotate90 1x5", 1, 5, [](TImageProcessor& p) { return Rotate90(p); }, "67fee606321bdb23"},
    {"RotatePicture 20", 301, 203, [](TImageProcessor& p) { return RotatePicture(p, 150, 101, 20, 9, 9, 9); },
        "ab80ec3c30cb61e3"},
    {"RotatePicture -135.5 corner", 301, 203,
        [](TImageProcessor& p) { return RotatePicture(p, 0, 203, -135.5f, 9, 9, 9); }, "0ad66902b194743f"},
    {"RotatePicture 7 far", 301, 203, [](TImageProcessor& p) { return RotatePicture(p, 90000, -40000, 7, 9, 9, 9); },
        "0ad66902b194743f"},
    {"RotatePicture 33 large", 900, 1300, [](TImageProcessor& p) { return RotatePicture(p, 450, 650, 33, 9, 9, 9); },
        "84bca31cde136d2a"},
    {"Resize none", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 150, 101, F::rfNone); },
        "8083537364a9b791"},
    {"Resize box", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 150, 101, F::rfBox); },
        "44929efb35c91604"},
    {"Resize narrow", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 150, 101, F::rfBilinearNarrow); },
        "b3f4047a9f7bb5ff"},
    {"Resize wide", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 150, 101, F::rfBilinearWide); },
        "0f7965bc29b53ef3"},
    {"Resize bspline up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 455, 310, F::rfBSpline); },
        "f566cfac705ffdb7"},
    {"Resize bell", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 150, 101, F::rfBell); },
        "ed5801cc7a7e5938"},
    {"Resize hermite", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 77, 203, F::rfHermite); },
        "ebd386bd2800ffc8"},
    {"Resize gaussian", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 301, 55, F::rfGaussian); },
        "726a743d1e83b5f5"},
    {"Resize to one", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 1, 1, F::rfBSpline); },
        "4322756e258aa166"},
    {"Resample bspline", 301, 203, [](TImageProcessor& p) { return Resample(p, F::rfBSpline); }, "89c64d62338b7159"},
    {"Rotate270 301x203", 301, 203, [](TImageProcessor& p) { return Rotate270(p); }, "cc7217f5a62386be"},
    {"Rotate270 77x1000", 77, 1000, [](TImageProcessor& p) { return Rotate270(p); }, "e5bf23d50b40388e"},
    {"Rotate180 301x203", 301, 203, [](TImageProcessor& p) { return Rotate180(p); }, "d5c635e429c1c4f6"},
    {"Flip 301x203", 301, 203, [](TImageProcessor& p) { return Flip(p); }, "488111ebb1aba8fa"},
    {"Reverse 301x203", 301, 203, [](TImageProcessor& p) { return Reverse(p); }, "cd65b6f7f1fe2b7e"},
    {"RotatePictureEx 30", 301, 203, [](TImageProcessor& p) { return RotatePictureEx(p, 30, 9, 9, 9); },
        "f0b516856fcec0a0"},
    {"RotatePictureEx -100", 120, 333, [](TImageProcessor& p) { return RotatePictureEx(p, -100, 9, 9, 9); },
        "a40bb953350487ec"},
    {"Loupe 80 3", 301, 203, [](TImageProcessor& p) { return Loupe(p, 140, 90, 80, 3); }, "dd06c17949b11756"},
    {"SineWave 7 11", 301, 203, [](TImageProcessor& p) { return SineWave(p, 7, 11, 5.0f, 9.0f, 9, 9, 9); },
        "032cc8649fabb1b8"},
    {"Twirl -200 edge", 301, 203, [](TImageProcessor& p) { return Twirl(p, 300, 0, -200); }, "58634bbb3cae4e42"},
    {"Resize none up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfNone); },
        "b671528d87067762"},
    {"Resize box up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfBox); },
        "1c565385006d2ebe"},
    {"Resize narrow up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfBilinearNarrow); },
        "b447f2109b0ee27a"},
    {"Resize wide up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfBilinearWide); },
        "a70a67b22b92863a"},
    {"Resize bspline down", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfBSpline); },
        "98e0ace63aaf819f"},
    {"Resize bell up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfBell); },
        "d6440e504c815388"},
    {"Resize hermite up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfHermite); },
        "1665211b30370032"},
    {"Resize gaussian up", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 640, 433, F::rfGaussian); },
        "8975c8db039911ea"},
    {"Resize box odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfBox); },
        "3c945a1d0e3fccbb"},
    {"Resize narrow odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfBilinearNarrow); },
        "42b234e05b37b5e8"},
    {"Resize wide odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfBilinearWide); },
        "d6f2c53f2fed044e"},
    {"Resize bell odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfBell); },
        "552e93bdd65bc291"},
    {"Resize hermite odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfHermite); },
        "eba324667f577cc7"},
    {"Resize gaussian odd", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 97, 150, F::rfGaussian); },
        "f83bec8095415657"},
    {"Resize box half", 640, 400, [](TImageProcessor& p) { return ResizePicture(p, 320, 200, F::rfBox); },
        "ea533a7d19377c9c"},
    {"Resize narrow half", 640, 400, [](TImageProcessor& p) { return ResizePicture(p, 320, 200, F::rfBilinearNarrow); },
        "3b5b6a7724b7d839"},
    {"Resize hermite half", 640, 400, [](TImageProcessor& p) { return ResizePicture(p, 320, 200, F::rfHermite); },
        "cd24b7bda7925661"},
    {"Resize bell half", 640, 400, [](TImageProcessor& p) { return ResizePicture(p, 320, 200, F::rfBell); },
        "6b5dd73f4e243a42"},
    {"Resize column", 1, 203, [](TImageProcessor& p) { return ResizePicture(p, 1, 77, F::rfBSpline); },
        "1fadace2466a833d"},
    {"Resize row", 203, 1, [](TImageProcessor& p) { return ResizePicture(p, 500, 1, F::rfGaussian); },
        "46f54b27931f9513"},
    {"Resize to 3x2", 301, 203, [](TImageProcessor& p) { return ResizePicture(p, 3, 2, F::rfBell); },
        "d743df3f13d51815"},
    {"Resample box", 301, 203, [](TImageProcessor& p) { return Resample(p, F::rfBox); }, "d79f1fa4bf12c3d2"},
    {"Resample hermite", 301, 203, [](TImageProcessor& p) { return Resample(p, F::rfHermite); }, "d79f1fa4bf12c3d2"},
    {"SkewHorizontally 20", 301, 203, [](TImageProcessor& p) { return SkewHorizontally(p, 20, 9, 9, 9); },
        "00c488fc5c5d1942"},
    {"SkewVertically -15", 301, 203, [](TImageProcessor& p) { return SkewVertically(p, -15, 9, 9, 9); },
        "b8cb7586d5bc3a77"},
    {"CropPicture", 301, 203, [](TImageProcessor& p) { return CropPicture(p, 13, 7, 250, 190); }, "705dcb460942858b"},
    // The random effects from seed 7: the border's interior runs and the melt's walks, in any order
    // of work, draw what the pixel-by-pixel forms drew.
    {"ErodeBorder 3", 301, 203, [](TImageProcessor& p) { return ErodeBorder(p, 3, 9, 9, 9); }, "97717b31e546ec99"},
    {"ErodeBorder 40", 301, 203, [](TImageProcessor& p) { return ErodeBorder(p, 40, 9, 9, 9); }, "57b966a0d75778ef"},
    {"ErodeBorder 500 clamped", 301, 203, [](TImageProcessor& p) { return ErodeBorder(p, 500, 9, 9, 9); },
        "31b1b02eb4f4b844"},
    {"ErodeBorder 6 narrow", 13, 300, [](TImageProcessor& p) { return ErodeBorder(p, 6, 9, 9, 9); },
        "6b9a67e817109572"},
    {"ErodeBorder 2 1x9", 1, 9, [](TImageProcessor& p) { return ErodeBorder(p, 2, 9, 9, 9); }, "d2e5de09d75cceda"},
    {"ErodeBorder 25 large", 1280, 1001, [](TImageProcessor& p) { return ErodeBorder(p, 25, 9, 9, 9); },
        "7908e144d1440d6d"},
    {"Melt 301x203", 301, 203, [](TImageProcessor& p) { return Melt(p, false); }, "50a882dcc856b7a4"},
    {"Melt selected", 301, 203,
        [](TImageProcessor& p) {
            // The selection is made inside the operation, after the picture is set and the seed is
            // fixed, so every run of this row starts from the same ellipse.
            p.SelectEllipse(40, 30, 200, 150);
            return Melt(p, true);
        },
        "31955d6134b566e0"},
    {"Melt 1x50", 1, 50, [](TImageProcessor& p) { return Melt(p, false); }, "4d6c1c9b79550668"},
    {"Melt 97x3", 97, 3, [](TImageProcessor& p) { return Melt(p, false); }, "c14ae913b8c63e0b"},
    {"Melt large", 640, 1000, [](TImageProcessor& p) { return Melt(p, false); }, "fa7263facd27f683"},
};

/// The checksum of the row's operation on `picture`.
std::string outputOf(const Row& row, const QImage& picture)
{
    // A fresh engine per call, seeded after it is made and after the picture is set, so no earlier
    // operation or construction-time seeding changes the draws.
    TImageProcessor p;
    p.setPicture(picture);
    SetRandomSeed(7);
    // "failed" can never equal a sixteen-digit hex checksum, so an operation that refuses its
    // input fails the comparison instead of being skipped.
    if (!row.op(p)) return "failed";
    // The checksum is taken on result(p) here but on p.Picture() in the batch test, so both
    // accessors must give the same pixels for the recorded values to hold.
    return checksum(imagingtest::result(p));
}

/// Caps the vector level for one scope.
class VectorCap {
public:
    // capVectorLevel holds for everything that runs until the cap is changed again, so the cap
    // applies to every operation in the object's scope.
    explicit VectorCap(VectorLevel cap) { capVectorLevel(cap); }
    // The destructor always sets the cap back to Avx512, not to whatever cap held before, so a cap
    // made inside another leaves Avx512 in force when it ends.
    ~VectorCap() { capVectorLevel(VectorLevel::Avx512); }
    // Copying is deleted so that only one destructor resets the cap for each cap that was set.
    VectorCap(const VectorCap&) = delete;
    VectorCap& operator=(const VectorCap&) = delete;
};

} // namespace

// Every row runs once on its own engine from seed 7 and must match its recorded checksum byte for
// byte.
TEST(RecordedOutputs, SameBytesAsThePerPixelForms)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outputOf(row, positionPicture(row.w, row.h)), row.expected);
    }
}

TEST(RecordedOutputs, RandomEffectsLeaveTheGeneratorWhereThePixelFormsLeftIt)
{
    // Recorded with the outputs: the operation after one of these draws on from exactly here.
    const struct {
        // Each recorded seed is the generator state left after the row's operation. "Melt 301x203"
        // and "Melt selected" share one, so the selection leaves the number of draws unchanged.
        const char* row;
        uint32_t seed;
    } kSeeds[]
        = {{"ErodeBorder 3", 3032977583u}, {"ErodeBorder 40", 2296799611u}, {"ErodeBorder 500 clamped", 2336864119u},
            {"ErodeBorder 6 narrow", 448827691u}, {"ErodeBorder 2 1x9", 3205274908u},
            {"ErodeBorder 25 large", 2816886599u}, {"Melt 301x203", 3138297895u}, {"Melt selected", 3138297895u},
            {"Melt 1x50", 224096417u}, {"Melt 97x3", 27006303u}, {"Melt large", 3733812405u}};
    for (const auto& expected : kSeeds) {
        SCOPED_TRACE(expected.row);
        // Rows are found by name, so a seed entry whose row was renamed or removed stops this test
        // at the ASSERT_NE instead of silently checking nothing.
        const auto row = std::find_if(
            std::begin(kRows), std::end(kRows), [&](const Row& r) { return std::string(r.name) == expected.row; });
        ASSERT_NE(row, std::end(kRows));
        // The output is checked again before the seed, so a matching seed cannot hide a wrong
        // picture.
        EXPECT_EQ(outputOf(*row, positionPicture(row->w, row->h)), row->expected);
        // RandomSeed() is read straight after outputOf returns, and nothing in between draws, so
        // it is exactly where the operation left the generator.
        EXPECT_EQ(RandomSeed(), expected.seed);
    }
}

// Only the listed levels are capped; with no cap the engine runs at its own level, which the other
// tests already cover.
TEST(RecordedOutputs, SameBytesOnEveryVectorLevel)
{
    // The levels below the processor's own run the paths another processor would take.
    for (const VectorLevel level : {VectorLevel::Base, VectorLevel::Ssse3, VectorLevel::Avx2}) {
        SCOPED_TRACE(static_cast<int>(level));
        // The cap lasts for every row of this level and is lifted when the loop body ends, before
        // the next level is set.
        const VectorCap cap(level);
        for (const Row& row : kRows) {
            const std::string name = row.name;
            // rfind(prefix, 0) == 0 is a starts-with test: "Twirl" takes the Twirl and TwirlEx
            // rows and "Resize" every resize row, but "Rotate90" and "Rotate270" leave out
            // RotatePicture, RotatePictureEx and Rotate180.
            const bool vectorPath = name.rfind("Resize", 0) == 0 || name.rfind("Resample", 0) == 0
                || name.rfind("Rotate90", 0) == 0 || name.rfind("Rotate270", 0) == 0 || name.rfind("Twirl", 0) == 0
                || name.rfind("Twist", 0) == 0 || name.rfind("Melt", 0) == 0;
            if (!vectorPath) continue;
            SCOPED_TRACE(row.name);
            EXPECT_EQ(outputOf(row, positionPicture(row.w, row.h)), row.expected);
        }
    }
}

TEST(RecordedOutputs, SameBytesFromPicturesOfAnyLayoutWhichStayUntouched)
{
    // The engine reads a 24-bit picture's rows where they are: rows with a stride of their own
    // over the caller's buffer, and a 32-bit picture converted first, give the same bytes, and
    // the caller's pixels are never written.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const QImage plain = positionPicture(row.w, row.h);
        // A stride 13 bytes wider than three bytes per pixel makes each row start at a place no
        // packed picture would use. The filler 0xA5 bytes sit between rows and must not reach the
        // output.
        const qsizetype stride = 3 * qsizetype(row.w) + 13;
        std::vector<uchar> buffer(size_t(stride) * size_t(row.h), 0xA5);
        for (int y = 0; y < row.h; ++y)
            std::memcpy(buffer.data() + size_t(stride) * size_t(y), plain.constScanLine(y), 3 * size_t(row.w));
        const std::vector<uchar> before = buffer;
        {
            // The QImage wraps the buffer without owning it, so it must go out of scope before the
            // buffer is compared. Any write the engine made through it would show in that
            // comparison.
            const QImage wide(buffer.data(), row.w, row.h, stride, QImage::Format_BGR888);
            EXPECT_EQ(outputOf(row, wide), row.expected);
        }
        // The whole buffer, filler included, must match the copy made before the run.
        EXPECT_TRUE(buffer == before);
        // The same pixels in 32-bit form must give the same checksum after the engine's own
        // conversion.
        EXPECT_EQ(outputOf(row, plain.convertToFormat(QImage::Format_RGB32)), row.expected);
        // The source picture is also compared with a freshly built one, so a run that wrote into
        // plain's shared pixels would show up here.
        EXPECT_EQ(checksum(plain), checksum(positionPicture(row.w, row.h)));
    }
}

TEST(RecordedOutputs, OneEngineForManyPicturesKeepsEveryResultAsMade)
{
    // One engine, the picture replaced before each operation (as a batch does): a result the
    // caller still holds is never written again, and a result let go may lend its memory to the
    // next grid without changing any output.
    TImageProcessor p;
    // Round 0 results are kept as QImage copies. Because QImage shares pixel data between copies,
    // a later write into that memory by the engine would change these held images.
    std::vector<std::pair<QImage, const Row*>> held;
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            // Each row replaces the picture on the same engine, so grids and buffers left by the
            // previous row are reused rather than rebuilt.
            p.setPicture(positionPicture(row.w, row.h));
            SetRandomSeed(7);
            ASSERT_TRUE(row.op(p));
            // Every round must still match the recorded checksum, so memory passed on from a
            // released result may not change any output.
            EXPECT_EQ(checksum(p.Picture()), row.expected);
            if (round == 0) held.emplace_back(p.Picture(), &row);
        }
    }
    // After round 1 has run every row again on the same engine, the images held from round 0 must
    // still hash to their recorded values.
    for (const auto& [image, row] : held) {
        SCOPED_TRACE(row->name);
        EXPECT_EQ(checksum(image), row->expected);
    }
}

TEST(RecordedOutputs, NearSineAndCosineStayWithinTheirClaimedError)
{
    // The maths library as the oracle, at quadrant edges, halfway and the ends of the range; the
    // claimed error is the margin the fast forms take, so the true error must be well inside it.
    const double angles[] = {0.0, 1e-300, -1e-9, 0.5, 0.7853981633974483, -0.7853981633974484, 1.5707963267948966,
        2.356194490192345, 3.141592653589793, -3.0, 4.71238898038469, 6.283185307179586, 100.123, -173.5,
        distort::kNearAngle - 1e-9, -distort::kNearAngle};
    for (double a : angles) {
        SCOPED_TRACE(a);
        // Both outputs start at 2, outside the range of sine and cosine, so an output that
        // sinCosNear never writes fails the check.
        double s = 2, c = 2;
        distort::sinCosNear(a, s, c);
        // The test allows only a twentieth of the claimed error, so it passes only if the true
        // error sits well inside the margin.
        EXPECT_NEAR(s, std::sin(a), distort::kNearError / 20);
        EXPECT_NEAR(c, std::cos(a), distort::kNearError / 20);
    }
    // A sweep through every quadrant many times over.
    double worst = 0;
    for (int i = -200000; i <= 200000; ++i) {
        // The 1e-7 * (i % 7) jitter moves samples off exact multiples of the step. At i = 200000
        // it adds 3e-7 and at i = -200000 it subtracts 3e-7 (C++ remainders keep the sign), so
        // both end samples fall outside the range and are skipped.
        const double a = i * (distort::kNearAngle / 200000.0) + 1e-7 * (i % 7);
        if (std::fabs(a) > distort::kNearAngle) continue;
        double s = 0, c = 0;
        distort::sinCosNear(a, s, c);
        worst = std::max({worst, std::fabs(s - std::sin(a)), std::fabs(c - std::cos(a))});
    }
    // Only the largest error of the sweep is compared, and the sweep covers about 400001 samples
    // across both ends of the range.
    EXPECT_LT(worst, distort::kNearError / 20);
}
