// Persistence of the control's properties: stored order, defaults and a round trip.
#include "ctrl/tessaro_props.h"

#include <gtest/gtest.h>

using automation::Variant;
using tessaro::loadProps;
using tessaro::PropertyBag;
using tessaro::saveProps;
using tessaro::TessaroProps;

// Saving a default TessaroProps must give a bag with "_Version" at index 0, then the 24 property
// names in exactly this order, so a change to the stored order fails here.
TEST(TessaroPersistence, VersionThenTwentyFourPropertiesInOrder)
{
    const PropertyBag bag = saveProps(TessaroProps {});
    const char* expected[] = {
        "_Version",
        "EnableDropFile",
        "EnableDragFile",
        "ClipFontBold",
        "ClipFontItalic",
        "ClipFontUnderline",
        "ClipFontName",
        "ClipShadowColor",
        "ClipHighlightColor",
        "ClipTextColor",
        "ClipBorderColor",
        "ClipColor",
        "BackgroundColor",
        "ClipHeight",
        "ClipWidth",
        "ClipFontSize",
        "ClipTopMargin",
        "ClipBottomMargin",
        "ClipFontTopPos",
        "DragInsideMode",
        "LoadMultiPage",
        "AllowDuplicate",
        "EnableMultiSelect",
        "DisplayMode",
        "ScrollBarType",
    };
    // Checked first and fatal, so the indexed loop below never reads past either array.
    ASSERT_EQ(bag.size(), std::size(expected));
    for (size_t i = 0; i < bag.size(); ++i) {
        // Each mismatch is reported with the name expected at that position.
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(bag[i].first, expected[i]);
    }
    // The version entry is read as a 32-bit integer and must equal 0x00010000 exactly.
    EXPECT_EQ(bag[0].second.toInt32(), 0x00010000);
}

TEST(TessaroPersistence, DefaultsAsStored)
{
    const PropertyBag bag = saveProps(TessaroProps {});
    // Finds a saved value by scanning the bag in order and returns a reference into it. An unknown
    // name throws with that name, so gtest reports a missing property as an unexpected exception.
    const auto value = [&](const char* name) -> const Variant& {
        for (const auto& [k, v] : bag)
            if (k == name) return v;
        throw std::runtime_error(name);
    };
    EXPECT_EQ(value("ClipFontName").toString(), "Arial");
    EXPECT_EQ(value("ClipHeight").toInt32(), 100);
    EXPECT_EQ(value("ClipWidth").toInt32(), 100);
    EXPECT_EQ(value("ClipFontSize").toInt32(), 8);
    EXPECT_EQ(value("ClipBorderColor").toInt32(), 0x808000);
    EXPECT_EQ(value("ClipHighlightColor").toInt32(), 0xBFBFAA);
    EXPECT_EQ(value("ClipColor").toInt32(), 0xFFFFFF);
    EXPECT_EQ(value("DisplayMode").toInt32(), 1);
    EXPECT_TRUE(value("EnableDropFile").toBool());
    EXPECT_TRUE(value("LoadMultiPage").toBool());
    EXPECT_FALSE(value("ClipFontBold").toBool());
}

TEST(TessaroPersistence, RoundTripOfEveryProperty)
{
    // Every value differs from its default, so a property that is skipped shows up.
    TessaroProps p;
    p.enableDropFile = false;
    p.enableDragFile = false;
    p.clipFontBold = true;
    p.clipFontItalic = true;
    p.clipFontUnderline = true;
    p.clipFontName = QStringLiteral("DejaVu Sans");
    p.clipShadowColor = 0x010203;
    p.clipHighlightColor = 0x040506;
    p.clipTextColor = 0x070809;
    p.clipBorderColor = 0x0A0B0C;
    p.clipColor = 0x0D0E0F;
    p.backgroundColor = 0x101112;
    p.clipHeight = 140;
    p.clipWidth = 130;
    p.clipFontSize = 12;
    p.clipTopMargin = 3;
    p.clipBottomMargin = 17;
    p.clipFontTopPos = 95;
    p.dragInsideMode = 1;
    p.loadMultiPage = false;
    p.allowDuplicate = false;
    p.enableMultiSelect = false;
    p.displayMode = 3;
    p.scrollBarType = 1;

    // A save followed by a load, so everything written must be read back under the same names.
    const TessaroProps q = loadProps(saveProps(p));
    // Compare through a second save: equal bags mean equal properties.
    const PropertyBag a = saveProps(p), b = saveProps(q);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].first);
        // Values are compared as their string forms, so two values that render alike count as
        // equal even if their variant types differ.
        EXPECT_EQ(a[i].second.toString(), b[i].second.toString());
    }
    // One value pinned, so that a load doing nothing cannot pass.
    EXPECT_EQ(q.clipFontTopPos, 95);
    EXPECT_EQ(q.clipFontName, QStringLiteral("DejaVu Sans"));
}

TEST(TessaroPersistence, MissingOrBadValuesTakeDefaults)
{
    // ClipHeight holds text that is no number and ClipWidth a 16-bit integer, while every other
    // property is absent.
    const PropertyBag bag = {{"ClipHeight", Variant("not a number")}, {"ClipWidth", Variant(int16_t(77))}};
    const TessaroProps q = loadProps(bag);
    // The unreadable text leaves ClipHeight at its default of 100.
    EXPECT_EQ(q.clipHeight, 100);
    // The int16 value is still accepted as 77.
    EXPECT_EQ(q.clipWidth, 77);
    // Names missing from the bag, such as ClipFontName and AllowDuplicate, keep their defaults.
    EXPECT_EQ(q.clipFontName, QStringLiteral("Arial"));
    EXPECT_TRUE(q.allowDuplicate);
}
