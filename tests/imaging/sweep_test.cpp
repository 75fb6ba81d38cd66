// One sweep over every member row on odd sizes: nothing outside the grid is touched (the sanitizers
// watch), the picture keeps its size unless the member is one that changes it, and two runs from the
// same seed agree.
#include "engine/bitmap_handles.h"
#include "engine/image_processor.h"
#include "engine/member_rows.h"
#include "engine/random.h"
#include "imaging_test_util.h"
#include "mirovex_typelib.h"

#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

#include <set>

using namespace mirovex;
using automation::CallArgs;
using automation::MemberInfo;
using automation::TypeInfo;
using automation::Variant;
using automation::VarType;

namespace {

/// Arguments a careless caller might pass: every number the same, texts a fixed short list,
/// each already of the type the table declares.
std::vector<Variant> sweepArgs(const MemberInfo& member, int32_t number)
{
    std::vector<Variant> args;
    for (size_t i = 0; i < member.params.size(); ++i) {
        switch (member.params[i].type) {
        case VarType::Bool:
            args.emplace_back((i + size_t(number)) % 2 == 0);
            break;
        case VarType::UI4:
            args.emplace_back(uint32_t(number));
            break;
        case VarType::R4:
            args.emplace_back(float(number));
            break;
        case VarType::Bstr:
            args.emplace_back("1,1,3,1,1,3");
            break;
        default:
            args.emplace_back(number);
            break;
        }
    }
    return args;
}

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
        const MemberInfo& member
            = *TypeInfo::of(typelib::mirovex::kInterface).at(int(row.member - typelib::mirovex::kMembers));
        std::vector<Variant> values = sweepArgs(member, number);
        CallArgs args(member, values);
        Variant r;
        row.call(p, args, r);
        // A handle is new on every call and belongs to the caller.
        if (r.type() == VarType::UI4) {
            const bool valid = r.toUInt32() != 0;
            if (valid) {
                EXPECT_TRUE(deleteBitmapHandle(r.toUInt32()));
            }
            r = Variant(valid);
        }
        if (r.isEmpty())
            o.result = "none";
        else if (r.type() == VarType::Bool)
            o.result = r.toBool() ? "1" : "0";
        else
            o.result = r.toString();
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
    static const std::set<int32_t> kChanging = {typelib::mirovex::id("fi_FileLoad"), typelib::mirovex::id("AutoCrop"),
        typelib::mirovex::id("CropPicture"), typelib::mirovex::id("ResizePicture"),
        typelib::mirovex::id("RotatePictureEx"), typelib::mirovex::id("Rotate90"), typelib::mirovex::id("Rotate270"),
        typelib::mirovex::id("SkewHorizontally"), typelib::mirovex::id("SkewVertically"), typelib::mirovex::id("Frame"),
        typelib::mirovex::id("Concatenate"), typelib::mirovex::id("PaintOnCanvas"), typelib::mirovex::id("FrameEx"),
        typelib::mirovex::id("FrameExEx")};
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
                    << "dispid " << row.dispId() << " size " << size.width() << "x" << size.height() << " arg " << n);
                const QImage picture = imagingtest::patternImage(size.width(), size.height());
                const Outcome a = runOnce(row, picture, n);
                const Outcome b = runOnce(row, picture, n);
                EXPECT_EQ(a.result, b.result);
                EXPECT_EQ(a.picture, b.picture);
                EXPECT_EQ(a.selected, b.selected);
                if (a.picture.isNull()) continue;
                // A member that fails leaves the picture as it was; only the members that crop, grow,
                // rotate or load may change its size, and never below one pixel.
                if (a.result == "0" || !changesSize(row.dispId())) {
                    EXPECT_EQ(a.picture.size(), size);
                } else {
                    EXPECT_GE(a.picture.width(), 1);
                    EXPECT_GE(a.picture.height(), 1);
                }
            }
    }
}
