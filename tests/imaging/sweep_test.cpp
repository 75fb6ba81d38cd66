// One sweep over every member row on odd sizes: nothing outside the grid is touched (the sanitizers
// watch), the picture keeps its size unless the member is one that changes it, and two runs from the
// same seed agree.
#include "engine/bitmap_handles.h"
#include "engine/image_processor.h"
#include "engine/member_rows.h"
#include "engine/random.h"
#include "imaging_test_util.h"

#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

#include <set>

using namespace mirovex;

namespace {

/// Arguments a careless caller might pass: every number the same, texts a fixed short list.
class SweepArgs final : public MemberArgs {
public:
    explicit SweepArgs(int32_t number)
        : m_number(number)
    {
    }
    int32_t i4(size_t) const override { return m_number; }
    uint32_t ui4(size_t) const override { return uint32_t(m_number); }
    float r4(size_t) const override { return float(m_number); }
    bool boolean(size_t i) const override { return (i + size_t(m_number)) % 2 == 0; }
    std::string text(size_t) const override { return "1,1,3,1,1,3"; }

private:
    int32_t m_number;
};

struct Outcome {
    std::string result;
    QImage picture;
    int32_t selected = 0;
};

Outcome runOnce(const MemberRow& row, const QImage& picture, int32_t number)
{
    TImageProcessor p;
    p.setPicture(picture);
    p.SelectRectangle(0, 0, 2, 1);
    SetRandomSeed(77);
    Outcome o;
    try {
        MemberResult r = row.call(p, SweepArgs(number));
        // A handle is new on every call and belongs to the caller.
        if (const uint32_t* handle = std::get_if<uint32_t>(&r)) {
            const bool valid = *handle != 0;
            if (valid) {
                EXPECT_TRUE(deleteBitmapHandle(*handle));
            }
            r = valid;
        }
        o.result = std::visit(
            [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return "none";
                else if constexpr (std::is_same_v<T, std::string>)
                    return v;
                else
                    return std::to_string(v);
            },
            r);
    } catch (const std::exception& e) {
        o.result = std::string("exception: ") + e.what();
    }
    o.picture = p.Picture();
    o.selected = p.SelectionCount();
    return o;
}

} // namespace

bool changesSize(int32_t dispId)
{
    // fi_FileLoad, AutoCrop, the geometry members that crop, resize, rotate, skew or add a canvas,
    // and the borders that grow the picture (Frame, Concatenate, PaintOnCanvas, FrameEx, FrameExEx).
    static const std::set<int32_t> kChanging
        = {0x2d, 0x0f, 0x23, 0x5e, 0x61, 0x62, 0x64, 0x6d, 0x6e, 0x31, 0x40, 0x50, 0x9d, 0x9e};
    return kChanging.count(dispId) != 0;
}

TEST(ImagingSweep, EveryRowOnOddSizes)
{
    const QSize sizes[] = {{1, 1}, {1, 6}, {6, 1}, {7, 5}};
    const int32_t numbers[] = {-1, 0, 1, 3, 100000};
    // Members that write a file take the text as a relative name: keep it in a private folder.
    ASSERT_TRUE(QDir::setCurrent(testenv::makeTempDir()));
    for (const MemberRow& row : allMemberRows()) {
        for (const QSize& size : sizes)
            for (int32_t n : numbers) {
                SCOPED_TRACE(testing::Message()
                    << "dispid " << row.dispId << " size " << size.width() << "x" << size.height() << " arg " << n);
                const QImage picture = imagingtest::patternImage(size.width(), size.height());
                const Outcome a = runOnce(row, picture, n);
                const Outcome b = runOnce(row, picture, n);
                EXPECT_EQ(a.result, b.result);
                EXPECT_EQ(a.picture, b.picture);
                EXPECT_EQ(a.selected, b.selected);
                if (a.picture.isNull()) continue;
                // A member that fails leaves the picture as it was; only the members that crop, grow,
                // rotate or load may change its size, and never below one pixel.
                if (a.result == "0" || !changesSize(row.dispId)) {
                    EXPECT_EQ(a.picture.size(), size);
                } else {
                    EXPECT_GE(a.picture.width(), 1);
                    EXPECT_GE(a.picture.height(), 1);
                }
            }
    }
}
