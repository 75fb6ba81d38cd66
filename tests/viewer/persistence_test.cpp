// Property persistence: defaults from an empty bag, the save order, a round trip, and loading
// without change notifications.
#include "core/property_bag.h"
#include "viewer_fixture.h"

#include <gtest/gtest.h>

using automation::Variant;
using lumivane::ExchangeMode;
using lumivane::Properties;
using lumivane::PropertyBag;
using lumivane::ViewerModel;

// A load from a bag with no entries sets each persisted field to its default; the expected values
// below are the defaults a maintainer must keep in step with the Reset mode.
TEST(Persistence, EmptyBagGivesTheDefaults)
{
    Properties p;
    // Start far from the defaults so that a no-op load cannot pass.
    p.align = 7;
    p.vfpAlign = 0;
    p.backStyle = 12;
    p.borderColor = 0x123;
    p.borderWidth = 9.5;
    p.fileName = "x";
    p.jpgQuality = 3;
    p.movementMode = false;
    p.scrollBarMode = false;
    p.selectionMode = true;
    p.showBorder = false;
    p.sumbitUndo = false;
    p.textBold = true;
    p.textFont = "Serif";
    p.textItalic = true;
    p.textSize = 99;
    p.zoomValue = 4.0;
    p.textColor = 0xABCDEF;
    p.tiffCompression = 3;
    PropertyBag empty;
    lumivane::exchangeProperties(p, empty, ExchangeMode::Load);
    EXPECT_EQ(p.align, 2);
    EXPECT_EQ(p.vfpAlign, 2);
    EXPECT_EQ(p.backStyle, 0);
    EXPECT_EQ(p.borderColor, 0xFFFFFFu);
    EXPECT_EQ(p.borderWidth, 1.0);
    EXPECT_EQ(p.fileName, QString());
    EXPECT_EQ(p.jpgQuality, 100);
    EXPECT_TRUE(p.movementMode);
    EXPECT_TRUE(p.scrollBarMode);
    EXPECT_FALSE(p.selectionMode);
    EXPECT_TRUE(p.showBorder);
    EXPECT_TRUE(p.sumbitUndo);
    EXPECT_FALSE(p.textBold);
    EXPECT_EQ(p.textFont, QStringLiteral("Arial"));
    EXPECT_FALSE(p.textItalic);
    EXPECT_EQ(p.textSize, 10);
    EXPECT_EQ(p.zoomValue, 1.0);
    // Neither persisted nor reset by a load.
    EXPECT_EQ(p.textColor, 0xABCDEFu);
    EXPECT_EQ(p.tiffCompression, 3);
}

TEST(Persistence, SaveWritesTheFixedOrder)
{
    Properties p;
    PropertyBag bag;
    lumivane::exchangeProperties(p, bag, ExchangeMode::Save);
    const char* expected[] = {"_Version", "BackColor", "ForeColor", "Enabled", "Appearance", "Align", "VFPAlign",
        "BackStyle", "BorderColor", "BorderWidth", "FileName", "JpgQuality", "MovementMode", "ScrollBarMode",
        "SelectionMode", "ShowBorder", "SumbitUndo", "TextBold", "TextFont", "TextItalic", "TextSize", "ZoomValue"};
    // ASSERT rather than EXPECT, so the index loop below never reads past the saved entries when
    // the counts differ.
    ASSERT_EQ(bag.entries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(bag.entries()[i].first, expected[i]) << i;
    // Lookups ignore case: "_version" finds the "_Version" entry, so the null result for
    // "TEXTCOLOR" shows that TextColor is absent from the bag, not merely spelled differently.
    EXPECT_EQ(bag.read("_version")->toInt32(), 0x00010000);
    EXPECT_EQ(bag.read("TEXTCOLOR"), nullptr);
    EXPECT_EQ(bag.read("TiffCompression"), nullptr);
    // The stored types matter because a load converts back from them: Align goes in as a 16-bit
    // integer, BorderColor as a 32-bit integer and BorderWidth as a double.
    EXPECT_EQ(bag.read("Align")->type(), automation::VarType::I2);
    EXPECT_EQ(bag.read("BorderColor")->type(), automation::VarType::I4);
    EXPECT_EQ(bag.read("BorderWidth")->type(), automation::VarType::R8);
}

// Every persisted field, stock ones included, gets a value that is not its default; it is saved,
// then loaded into a fresh Properties, and each value must come back unchanged.
TEST(Persistence, RoundTrip)
{
    Properties a;
    a.align = 5;
    a.vfpAlign = 6;
    a.backStyle = 53;
    // A colour with the top bit set checks that the value survives storage as a 32-bit integer and
    // reads back as the same unsigned number.
    a.borderColor = 0x80000005;
    a.borderWidth = 2.25;
    // Non-ASCII characters check that the path is stored and read back without loss.
    a.fileName = QStringLiteral("/pics/ünïcode.png");
    a.jpgQuality = 42;
    a.movementMode = false;
    a.scrollBarMode = false;
    a.selectionMode = true;
    a.showBorder = false;
    a.sumbitUndo = false;
    a.textBold = true;
    a.textFont = QStringLiteral("DejaVu Sans");
    a.textItalic = true;
    // A negative size is expected back as is, so the exchange passes it through without clamping
    // it.
    a.textSize = -3;
    // 0.125 is exact in binary, so the exact EXPECT_EQ comparison on the double is sound.
    a.zoomValue = 0.125;
    a.backColor = 0x00FF8000;
    a.foreColor = 0x80000008;
    a.enabled = false;
    a.appearance = 0;
    PropertyBag bag;
    lumivane::exchangeProperties(a, bag, ExchangeMode::Save);
    Properties b;
    lumivane::exchangeProperties(b, bag, ExchangeMode::Load);
    EXPECT_EQ(b.align, 5);
    EXPECT_EQ(b.vfpAlign, 6);
    EXPECT_EQ(b.backStyle, 53);
    EXPECT_EQ(b.borderColor, 0x80000005u);
    EXPECT_EQ(b.borderWidth, 2.25);
    EXPECT_EQ(b.fileName, a.fileName);
    EXPECT_EQ(b.jpgQuality, 42);
    EXPECT_FALSE(b.movementMode);
    EXPECT_FALSE(b.scrollBarMode);
    EXPECT_TRUE(b.selectionMode);
    EXPECT_FALSE(b.showBorder);
    EXPECT_FALSE(b.sumbitUndo);
    EXPECT_TRUE(b.textBold);
    EXPECT_EQ(b.textFont, a.textFont);
    EXPECT_TRUE(b.textItalic);
    EXPECT_EQ(b.textSize, -3);
    EXPECT_EQ(b.zoomValue, 0.125);
    EXPECT_EQ(b.backColor, 0x00FF8000u);
    EXPECT_EQ(b.foreColor, 0x80000008u);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.appearance, 0);
}

// The bag mixes good values with ones that cannot be taken, and is loaded straight into a model's
// properties.
TEST(Persistence, LoadSkipsNotificationsAndBadValues)
{
    PropertyBag bag;
    bag.write("FileName", Variant(viewertest::pngFile(9, 9, "persisted.png")));
    bag.write("SelectionMode", Variant(true));
    bag.write("MovementMode", Variant(true));
    bag.write("TextSize", Variant("not a number"));
    // The expected 2 below shows this value is dropped for the default, not cut down: keeping only
    // the low 16 bits of 70000 would give 4464.
    bag.write("Align", Variant(int32_t(70000))); // beyond 16 bits
    bag.write("ZoomValue", Variant("2.5"));
    ViewerModel m;
    lumivane::exchangeProperties(m.properties(), bag, ExchangeMode::Load);
    EXPECT_EQ(m.getWidth(), 0); // a stored FileName loads nothing by itself
    EXPECT_FALSE(m.properties().fileName.isEmpty());
    EXPECT_TRUE(m.properties().selectionMode); // both on: no notification turned one off
    EXPECT_TRUE(m.properties().movementMode);
    EXPECT_EQ(m.properties().textSize, 10); // unreadable: the default
    EXPECT_EQ(m.properties().align, 2);
    EXPECT_EQ(m.properties().zoomValue, 2.5); // text that reads as a number is taken
}

// Reset writes the defaults into the properties and leaves the bag as it was, with no entries
// written.
TEST(Persistence, ResetRestoresDefaults)
{
    Properties p;
    p.zoomValue = 3;
    p.textFont = "X";
    p.backColor = 1;
    PropertyBag unused;
    lumivane::exchangeProperties(p, unused, ExchangeMode::Reset);
    EXPECT_EQ(p.zoomValue, 1.0);
    EXPECT_EQ(p.textFont, QStringLiteral("Arial"));
    EXPECT_EQ(p.backColor, 0x8000000Fu);
    EXPECT_TRUE(unused.entries().empty());
}
