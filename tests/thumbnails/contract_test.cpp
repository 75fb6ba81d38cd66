// The _DTessaro and _DTessaroEvents type tables: every DISPID, kind and event position.
#include "component/tessaro_object.h"
#include "tessaro_typelib.h"

#include <gtest/gtest.h>

namespace tl = typelib::tessaro;
using namespace automation;

// Any problem reported by either table fails the test; the loop then prints each problem of the
// main table, so the failure names it.
TEST(TessaroContract, TablesParseCleanly)
{
    EXPECT_TRUE(TypeInfo::of(tl::kInterface).problems().empty());
    EXPECT_TRUE(TypeInfo::of(tl::kEventInterface).problems().empty());
    for (const auto& p : TypeInfo::of(tl::kInterface).problems())
        ADD_FAILURE() << p;
}

TEST(TessaroContract, EveryMemberAndItsDispId)
{
    // One expected member of the main interface: its name, DISPID, kind and number of parameters.
    struct Row {
        const char* name;
        DispId id;
        uint8_t kind;
        int params;
    };
    // The DISPIDs run from 0x1 to 0x29 with no row for 0x16, and the two stock methods have
    // negative DISPIDs.
    const Row rows[] = {
        {"BackgroundColor", 0x1, kProperty, 0},
        {"ClipColor", 0x2, kProperty, 0},
        {"ClipShadowColor", 0x3, kProperty, 0},
        {"ClipBorderColor", 0x4, kProperty, 0},
        {"ClipHighlightColor", 0x5, kProperty, 0},
        {"ClipCount", 0x6, kProperty, 0},
        {"ClipTextColor", 0x7, kProperty, 0},
        {"ClipFontName", 0x8, kProperty, 0},
        {"ClipFontBold", 0x9, kProperty, 0},
        {"ClipFontItalic", 0xa, kProperty, 0},
        {"ClipFontUnderline", 0xb, kProperty, 0},
        {"EnableDropFile", 0xc, kProperty, 0},
        {"ClipHeight", 0xd, kProperty, 0},
        {"ClipWidth", 0xe, kProperty, 0},
        {"ClipFontSize", 0xf, kProperty, 0},
        {"ClipTopMargin", 0x10, kProperty, 0},
        {"ClipBottomMargin", 0x11, kProperty, 0},
        {"ClipFontTopPos", 0x12, kProperty, 0},
        {"LoadMultiPage", 0x13, kProperty, 0},
        {"EnableDragFile", 0x14, kProperty, 0},
        {"AllowDuplicate", 0x15, kProperty, 0},
        {"DragInsideMode", 0x17, kProperty, 0},
        {"EnableMultiSelect", 0x18, kProperty, 0},
        {"DisplayMode", 0x19, kProperty, 0},
        {"ScrollBarType", 0x1a, kProperty, 0},
        {"AddClip", 0x1b, kMethod, 2},
        {"GetCurSel", 0x1c, kMethod, 0},
        {"DeleteSelectedClip", 0x1d, kMethod, 0},
        {"SelectAllClip", 0x1e, kMethod, 0},
        {"DeleteClipByIndex", 0x1f, kMethod, 1},
        {"SetClipInfo", 0x20, kMethod, 3},
        {"GetClipCaption", 0x21, kMethod, 1},
        {"GetClipFilePath", 0x22, kMethod, 1},
        {"SelectClip", 0x23, kMethod, 1},
        {"VScroll", 0x24, kMethod, 1},
        {"GetSelect", 0x25, kMethod, 1},
        {"UnSelectAllClip", 0x26, kMethod, 0},
        {"SetClipBackgroundColor", 0x27, kMethod, 2},
        {"AddCustomType", 0x28, kMethod, 2},
        {"RemoveCustomType", 0x29, kMethod, 1},
        {"Refresh", -550, kMethod, 0},
        {"AboutBox", -552, kMethod, 0},
    };
    const TypeInfo& info = TypeInfo::of(tl::kInterface);
    // The count is matched first, so once every row below is also found by name, the table can
    // hold no member beyond these rows.
    ASSERT_EQ(info.members().size(), std::size(rows));
    for (const Row& r : rows) {
        // Tags every failure in this iteration with the member's name, so a wrong DISPID or kind
        // points at its row.
        SCOPED_TRACE(r.name);
        const MemberInfo* m = info.findName(r.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->desc->id, r.id);
        EXPECT_EQ(m->desc->kind, r.kind);
        EXPECT_EQ(int(m->params.size()), r.params);
    }
    // Looking up the DISPID that is skipped in the numbering must give null rather than some
    // neighbouring member.
    EXPECT_EQ(info.find(0x16), nullptr);
    EXPECT_NE(info.findName("refresh"), nullptr); // names are found case-insensitively
    // Enum constants are also resolved through the type information, by enum name and constant
    // name.
    EXPECT_EQ(info.enumValue("MYDISPLAYMODE", "VerySlow_Speed_best_quality"), 3);
    EXPECT_EQ(info.enumValue("MYDRAGMODE", "Drag_outside"), 1);
}

TEST(TessaroContract, EventsInTypeLibraryOrder)
{
    struct Row {
        const char* name;
        DispId id;
        int params;
    };
    // Rows are in the order the event table must list them; standard events with negative DISPIDs
    // sit between the custom ones.
    const Row rows[] = {
        {"Click", -600, 2},
        {"DblClick", -601, 2},
        {"RightPress", 0x1, 2},
        {"LeftPress", 0x2, 2},
        {"OnDropFiles", 0x3, 1},
        {"ThumbnailClick", 0x4, 2},
        {"RightClick", 0x5, 2},
        {"KeyDown", -602, 2},
        {"KeyUp", -604, 2},
    };
    const TypeInfo& info = TypeInfo::of(tl::kEventInterface);
    ASSERT_EQ(info.members().size(), std::size(rows));
    // Members are fetched by position rather than by name, because a host may bind its sink by
    // position, so each position must hold the same event.
    for (int pos = 0; pos < int(std::size(rows)); ++pos) {
        SCOPED_TRACE(rows[pos].name);
        const MemberInfo* m = info.at(pos);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->desc->name, rows[pos].name);
        EXPECT_EQ(m->desc->id, rows[pos].id);
        EXPECT_EQ(int(m->params.size()), rows[pos].params);
    }
    // The key events pass their key code by reference.
    EXPECT_TRUE(info.at(7)->params[0].byRef);
    // Position 7 is KeyDown: a handler can write to its key code through the reference, while the
    // second parameter is passed by value.
    EXPECT_FALSE(info.at(7)->params[1].byRef);
}

TEST(TessaroContract, ClassIdentity)
{
    // The identifiers a host uses to create the control and to bind its interfaces, compared in
    // the braced string form that toString gives.
    EXPECT_EQ(tl::kCoClass.progId, "TESSARO.TessaroCtrl.1");
    EXPECT_EQ(tl::kCoClass.clsid.toString(), "{033E9A62-33F3-49A7-A490-EF854FA17318}");
    EXPECT_EQ(tl::kIid.toString(), "{F0E24D00-C651-47AF-9EDB-CDDF287F4172}");
    EXPECT_EQ(tl::kEventsIid.toString(), "{2D515356-0264-486B-BEE8-2A2CB931736B}");
    // Pointer equality: the coclass refers to the very tables the other tests inspect, not to
    // copies of them.
    EXPECT_EQ(tl::kCoClass.defaultInterface, &tl::kInterface);
    EXPECT_EQ(tl::kCoClass.eventInterface, &tl::kEventInterface);
}

TEST(TessaroContract, EveryMemberHasExactlyOneRow)
{
    // Comparing with an empty vector makes a failure print every problem string that TessaroObject
    // reports.
    EXPECT_EQ(tessaro::TessaroObject::memberProblems(), std::vector<std::string> {});
}
