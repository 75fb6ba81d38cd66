// Every member of the control called by DISPID, as a late-bound caller would, with boundary
// arguments (0, 1, -1, the largest and smallest long, and NaN and infinities for singles) on 1 x 1,
// 2 x 2 and 300 x 200 pictures. The sanitizers watch for any read or write outside the grids; the
// test holds each answer to the contract: S_OK with a result of the declared type, or a failing
// call for an engine exception, never a crash or a result of another type.
#include "engine/member_rows.h"
#include "mirovex_typelib.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/picture.h"
#include "support/test_env.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace automation;
namespace tl = typelib::mirovex;

namespace {

constexpr DispId kSetPictureHandle = tl::id("SetPictureHandle"),
                 kSetSecondaryPictureHandle = tl::id("SetSecondaryPictureHandle"),
                 kInitiateAction = tl::id("InitiateAction");

struct Case {
    const char* name;
    int32_t number;
    float single;
};

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, ((x + y) * 13) & 255));
    return image;
}

Variant picture(const QImage& image)
{
    return Variant(ComPtr<IDispatch>(Picture::fromImage(image)));
}

VarType declared(const std::string& typeName)
{
    if (typeName == "bool") return VarType::Bool;
    if (typeName == "text") return VarType::Bstr;
    if (typeName == "ulong") return VarType::UI4;
    return VarType::I4;
}

} // namespace

TEST(ImagingControlSweep, EveryMemberWithBoundaryArguments)
{
    CreateError why;
    ASSERT_EQ(registerLibrary((testenv::binDir() + QStringLiteral("/mirovexlib.so")).toStdString(), &why), S_OK)
        << why.message;
    // Members that write files take the texts as names: keep them in a private folder.
    const QString folder = testenv::makeTempDir();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const std::string texts[] = {"", "1,1,3,1,1,3", (folder + QStringLiteral("/sweep.file")).toStdString(), "-1,x"};

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int32_t hi = std::numeric_limits<int32_t>::max(), lo = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {"zero", 0, 0.0f},
        {"one", 1, 1.0f},
        {"minusOne", -1, -1.0f},
        {"huge", hi, std::numeric_limits<float>::max()},
        {"hugeNegative", lo, -std::numeric_limits<float>::max()},
        {"nan", 3, nan},
        {"infinite", 2, inf},
        {"negativeInfinite", 5, -inf},
    };
    const QSize sizes[] = {{1, 1}, {2, 2}, {300, 200}};
    const TypeInfo& iface = TypeInfo::of(tl::kInterface);

    ComPtr<IDispatch> object;
    ASSERT_EQ(createInstance("MirovexLib.Mirovex", &object, &why), S_OK) << why.message;
    Dispatch control(object);
    int calls = 0;
    for (const QSize& size : sizes) {
        const QImage image = pattern(size.width(), size.height());
        for (const MemberDesc& m : tl::kMembers) {
            if (m.kind != kMethod || m.id == kInitiateAction) continue;
            const MemberInfo* info = iface.find(m.id);
            ASSERT_NE(info, nullptr);
            bool hasSingle = false;
            for (const ParamInfo& p : info->params)
                hasSingle = hasSingle || p.typeName == "single";
            for (const Case& c : cases) {
                // The non-finite singles matter only where there are singles.
                if (!hasSingle && !std::isfinite(c.single)) continue;
                SCOPED_TRACE(testing::Message() << m.name << " (0x" << std::hex << m.id << std::dec << ") on "
                                                << size.width() << "x" << size.height() << ", " << c.name);
                control.put(DISPID_PICTURE, picture(image));
                control.put(tl::id("SecondaryPicture"), picture(image)); // SecondaryPicture
                control.call(
                    tl::id("SelectRectangle"), {int32_t(0), int32_t(0), int32_t(1), int32_t(1)}); // SelectRectangle
                std::vector<Variant> args;
                size_t k = 0;
                for (const ParamInfo& p : info->params) {
                    if (p.typeName == "single")
                        args.emplace_back(c.single);
                    else if (p.typeName == "bool")
                        args.emplace_back(bool((uint32_t(c.number) + k) & 1));
                    else if (p.typeName == "text")
                        args.emplace_back(texts[k % std::size(texts)]);
                    else if (p.typeName == "ulong")
                        args.emplace_back(uint32_t(c.number));
                    else
                        args.emplace_back(c.number);
                    ++k;
                }
                Variant result;
                ErrorInfo error;
                const HRESULT h = control.tryInvoke(m.id, kInvokeMethod, args, &result, &error);
                ++calls;
                EXPECT_TRUE(h == S_OK || h == E_UNEXPECTED) << std::hex << h << " " << error.description;
                if (h != S_OK) {
                    EXPECT_FALSE(error.description.empty());
                    continue;
                }
                EXPECT_EQ(result.type(), declared(info->resultTypeName));
                // A handle belongs to the caller: give it back to the control, which frees it.
                if (result.type() == VarType::UI4 && result.toUInt32() != 0) {
                    const DispId taker
                        = m.id == tl::id("GetSecondaryPictureHandle") ? kSetSecondaryPictureHandle : kSetPictureHandle;
                    EXPECT_TRUE(control.call(taker, {Variant(result.toUInt32())}).toBool());
                }
                // The picture is still a picture of at least one pixel.
                ComPtr<Picture> after = Picture::from(control.get(DISPID_PICTURE));
                ASSERT_TRUE(after);
                if (!after->image().isNull()) {
                    EXPECT_GE(after->image().width(), 1);
                    EXPECT_GE(after->image().height(), 1);
                }
            }
        }
    }
    EXPECT_GT(calls, 3 * 150);
}

// Every method of the table is built: each has exactly one row, no row stands for a member the
// table does not have, and none answers E_NOTIMPL when called through the control.
TEST(ImagingMembers, EveryMethodOfTheTableHasItsRow)
{
    std::map<DispId, int> rows;
    for (const mirovex::MemberRow& row : mirovex::allMemberRows())
        ++rows[row.dispId()];
    std::map<DispId, const MemberDesc*> methods;
    for (const MemberDesc& m : tl::kMembers)
        if (m.kind == kMethod) methods[m.id] = &m;
    for (const auto& [id, count] : rows) {
        SCOPED_TRACE(testing::Message() << "row 0x" << std::hex << id);
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(methods.count(id));
        EXPECT_NE(id, kInitiateAction); // answered by the control itself
    }
    int built = 0;
    for (const auto& [id, m] : methods) {
        if (id == kInitiateAction) continue;
        SCOPED_TRACE(m->name);
        EXPECT_TRUE(rows.count(id));
        ++built;
    }
    EXPECT_EQ(size_t(built), rows.size());

    CreateError why;
    ASSERT_EQ(registerLibrary((testenv::binDir() + QStringLiteral("/mirovexlib.so")).toStdString(), &why), S_OK)
        << why.message;
    // Zero converts to every argument type (a text "0" names a file here).
    const QString folder = testenv::makeTempDir();
    ASSERT_TRUE(QDir::setCurrent(folder));
    ComPtr<IDispatch> object;
    ASSERT_EQ(createInstance("MirovexLib.Mirovex", &object, &why), S_OK) << why.message;
    Dispatch control(object);
    const TypeInfo& iface = TypeInfo::of(tl::kInterface);
    for (const auto& [id, m] : methods) {
        SCOPED_TRACE(m->name);
        control.put(DISPID_PICTURE, picture(pattern(3, 2)));
        control.put(tl::id("SecondaryPicture"), picture(pattern(3, 2)));
        std::vector<Variant> args(iface.find(id)->params.size(), Variant(int32_t(0)));
        Variant result;
        ErrorInfo error;
        const HRESULT h = control.tryInvoke(id, kInvokeMethod, args, &result, &error);
        EXPECT_NE(h, E_NOTIMPL) << error.description;
        EXPECT_TRUE(h == S_OK || h == E_UNEXPECTED) << std::hex << h << " " << error.description;
        // A handle belongs to the caller: give it back to the control, which frees it.
        if (h == S_OK && result.type() == VarType::UI4 && result.toUInt32() != 0)
            control.call(id == tl::id("GetSecondaryPictureHandle") ? kSetSecondaryPictureHandle : kSetPictureHandle,
                {Variant(result.toUInt32())});
    }
}
