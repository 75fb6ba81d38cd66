// Member tables: rows reached through IDispatch by DISPID, arguments and results in the table's
// types, properties with setters, hooks and the bag, the E_NOTIMPL row, and the compile-time
// lookups of the type tables.
#include "automation/member_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace automation;

namespace {

enum class Shade : uint8_t { Light, Dark };
enum class Corner : int16_t { TopLeft, TopRight };

constexpr EnumDesc kEnums[] = {{"Shade", "Light Dark"}, {"Corner", "TopLeft TopRight"}};
constexpr MemberDesc kMembers[] = {
    {"Add", 1, kMethod, "a: long, b: long", "long"},
    {"Describe", 2, kMethod, "shade: Shade, label: text", "text"},
    {"Size", 3, kProperty, "", "short"},
    {"Tint", 4, kProperty, "", "color"},
    {"Label", 5, kProperty, "", "text"},
    {"Count", 6, kProperty, "", "long"},
    {"Corner", 7, kProperty, "", "Corner"},
    {"Later", 8, kMethod, "", ""},
    {"Handle", 9, kMethod, "", "ulong"},
    {"Missing", 10, kMethod, "", ""},
};
constexpr InterfaceDesc kInterface {"IGadget", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5E99}"), kMembers, kEnums};

static_assert(idIn(kMembers, "Tint") == 4);
// Positions are zero-based indexes into kMembers, so Describe, the second row, is 1.
static_assert(positionIn(kMembers, "Describe") == 1);
// Enumeration values follow the order of the space-separated names, so TopRight, the second name,
// is 1.
static_assert(enumValueIn(kEnums, "Corner", "TopRight") == 1);
// Each method counts once and each property twice, once to get and once to put: 5 methods + 2 × 5
// properties.
static_assert(functionCount(kMembers) == 5 + 2 * 5);
static_assert(binding::cppName<Shade>() == "Shade");

/// What the saved properties live in; the defaults are what a reset gives.
struct Settings {
    // Load also falls back to these values. In the bag test, an unconvertible Size ends as 3 and
    // an absent Tint ends as 0x112233.
    int16_t size = 3;
    uint32_t tint = 0x112233;
    QString label = QStringLiteral("plain");
};

class Gadget;
using R = Rows<kMembers, Gadget, Settings>;

class Gadget final : public DispatchObject {
public:
    Gadget()
        : DispatchObject(kInterface, "Test.Gadget")
    {
    }

    Settings settings;
    int labelChanges = 0;
    int16_t corner = 0;

    // Returns the Settings part chosen by the type_identity tag. The saved rows reach their fields
    // through this part, so a put on Size changes settings.size.
    Settings& part(std::type_identity<Settings>) { return settings; }
    int32_t add(int32_t a, int32_t b) { return a + b; }
    std::string describe(Shade shade, const QString& label) const
    {
        return (shade == Shade::Dark ? "dark " : "light ") + label.toStdString();
    }
    void labelChanged() { ++labelChanges; }
    int32_t count() const { return 42; }
    // Corner is stored as a short and converted to the enumeration on each get and each put.
    Corner cornerValue() const { return Corner(corner); }
    void setCorner(Corner c) { corner = int16_t(c); }
    // 0xFFFFFFF0 is 4294967280, which must come back as UI4 rather than as a negative long.
    uint32_t handle() const { return 0xFFFFFFF0u; }

    static const MemberTable<Gadget, Settings>& table();

protected:
    // Every member the base class accepts is passed on to the single static table, which finds the
    // member's row and calls it.
    HRESULT invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result) override
    {
        return table().invoke(*this, member, kind, args, result);
    }
};

// Rows are matched to members by name, not by order. This row order, with Label before Size,
// decides the order of the bag. Missing has no row, so it answers E_NOTIMPL just like the notBuilt
// row.
constexpr R::Row kRows[] = {
    R::method<"Add", &Gadget::add>(),
    R::method<"Describe", &Gadget::describe>(),
    R::saved<"Label", &Settings::label, nullptr, &Gadget::labelChanged>(),
    R::saved<"Size", &Settings::size>(),
    R::saved<"Tint", &Settings::tint>(),
    R::property<"Count", &Gadget::count>(),
    R::property<"Corner", &Gadget::cornerValue, &Gadget::setCorner>(),
    R::notBuilt<"Later">(),
    R::method<"Handle", &Gadget::handle>(),
};

const MemberTable<Gadget, Settings>& Gadget::table()
{
    // The table is built on first use. A static local is initialised once, even with concurrent
    // callers.
    static const MemberTable<Gadget, Settings> table(kInterface, {kRows});
    return table;
}

struct Call {
    HRESULT h;
    Variant result;
    ErrorInfo error;
};

Call call(Gadget& g, DispId id, uint16_t kind, std::vector<Variant> args = {})
{
    Call c;
    // The result and error are written into c, so a failed call still returns its HRESULT and
    // error text.
    c.h = g.invoke(id, kind, args, &c.result, &c.error);
    return c;
}

} // namespace

TEST(MemberTable, MethodsGetTheirArgumentsAndAnswerInTheTablesTypes)
{
    ComPtr<Gadget> g = makeObject<Gadget>();
    const struct {
        const char* name;
        DispId id;
        std::vector<Variant> args;
        VarType type;
        std::string text;
    } rows[] = {
        {"TextNumbersAdded", 1, {Variant("2"), Variant(int16_t(40))}, VarType::I4, "42"},
        {"EnumerationLowByte", 2, {Variant(int32_t(0x101)), Variant("cat")}, VarType::Bstr, "dark cat"},
        {"EnumerationZero", 2, {Variant(int32_t(0)), Variant("cat")}, VarType::Bstr, "light cat"},
        {"UnsignedLongStaysUnsigned", 9, {}, VarType::UI4, "4294967280"},
    };
    // Arguments are converted to the table's types. "2" and the short 40 become longs that add to
    // 42. A Shade argument keeps only the low byte of 0x101, which is 1, Dark.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Call c = call(*g, r.id, kInvokeMethod, r.args);
        ASSERT_EQ(c.h, S_OK) << c.error.description;
        EXPECT_EQ(c.result.type(), r.type);
        EXPECT_EQ(c.result.toString(), r.text);
    }
}

TEST(MemberTable, PropertiesReadAndWriteThroughTheirRows)
{
    ComPtr<Gadget> g = makeObject<Gadget>();
    // A colour is a long on the wire: all bits set reads back as -1, and the field holds them all.
    EXPECT_EQ(call(*g, 4, kInvokePropertyPut, {Variant(int32_t(-1))}).h, S_OK);
    EXPECT_EQ(g->settings.tint, 0xFFFFFFFFu);
    const Call tint = call(*g, 4, kInvokePropertyGet);
    EXPECT_EQ(tint.result.type(), VarType::I4);
    EXPECT_EQ(tint.result.toInt32(), -1);

    // Text is converted on put, so "17" stores 17 in the short field, and a get answers I2 for the
    // table's short.
    EXPECT_EQ(call(*g, 3, kInvokePropertyPut, {Variant("17")}).h, S_OK);
    EXPECT_EQ(g->settings.size, 17);
    EXPECT_EQ(call(*g, 3, kInvokePropertyGet).result.type(), VarType::I2);

    // The change hook runs after each put, not after a get.
    EXPECT_EQ(call(*g, 5, kInvokePropertyPut, {Variant("fancy")}).h, S_OK);
    // This get is made so the count below proves a get runs no hook: one put gives one change.
    call(*g, 5, kInvokePropertyGet);
    EXPECT_EQ(g->labelChanges, 1);
    EXPECT_EQ(g->settings.label, QStringLiteral("fancy"));

    // The enumeration property goes through its getter and setter pair, and the put stores 1 in
    // corner.
    EXPECT_EQ(call(*g, 7, kInvokePropertyPut, {Variant(int32_t(1))}).h, S_OK);
    EXPECT_EQ(g->corner, 1);
    EXPECT_EQ(call(*g, 7, kInvokePropertyGet).result.toInt32(), 1);
}

TEST(MemberTable, FailuresAnswerTheirHresultAndText)
{
    ComPtr<Gadget> g = makeObject<Gadget>();
    const struct {
        const char* name;
        DispId id;
        uint16_t kind;
        std::vector<Variant> args;
        HRESULT h;
        std::string text;
    } rows[] = {
        {"ReadOnlyProperty", 6, kInvokePropertyPut, {Variant(int32_t(1))}, CTL_E_SETNOTSUPPORTED, "Set not supported"},
        {"EnumerationBeyondShort", 7, kInvokePropertyPut, {Variant(int32_t(70000))}, DISP_E_OVERFLOW, "Overflow"},
        {"NotBuilt", 8, kInvokeMethod, {}, E_NOTIMPL, "Later is not available in this version"},
        {"WithoutRow", 10, kInvokeMethod, {}, E_NOTIMPL, "Missing is not available in this version"},
    };
    // Each failure carries its HRESULT, a fixed description and the object's ProgID as its source.
    // 70000 is beyond the short range of Corner, so it overflows instead of being truncated.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Call c = call(*g, r.id, r.kind, r.args);
        EXPECT_EQ(c.h, r.h);
        EXPECT_EQ(c.error.description, r.text);
        EXPECT_EQ(c.error.source, "Test.Gadget");
    }
    EXPECT_EQ(g->corner, 0); // the refused put changed nothing
    // Count has only a getter, so the put was refused, yet a get still answers 42.
    EXPECT_EQ(call(*g, 6, kInvokePropertyGet).result.toInt32(), 42);
}

TEST(MemberTable, ProblemsNameMembersWithoutRows)
{
    // problems lists each member that has no row. Later has a notBuilt row, so only Missing is
    // named.
    EXPECT_EQ(Gadget::table().problems(), std::vector<std::string> {"Missing: no row"});
    // at() indexes by position in kMembers, not by DISPID. Position 7 is Later, the notBuilt row,
    // and position 1 is Describe, whose signature lists its argument types.
    EXPECT_FALSE(Gadget::table().at(7)->built());
    EXPECT_EQ(Gadget::table().at(1)->signature, "Shade, text");
}

TEST(MemberTable, SavedPropertiesGoToTheBagInRowOrder)
{
    Settings s;
    s.size = -5;
    s.tint = 0x80000012;
    s.label = QStringLiteral("kept");
    PropertyBag bag;
    // Save writes the version 0x00010000 first as _Version, then each saved row in row order.
    Gadget::table().exchange(s, bag, ExchangeMode::Save, 0x00010000);
    const char* names[] = {"_Version", "Label", "Size", "Tint"};
    ASSERT_EQ(bag.size(), std::size(names));
    for (size_t i = 0; i < bag.size(); ++i)
        EXPECT_EQ(bag[i].first, names[i]);
    // Bag names are read ignoring case, so _VERSION and size find _Version and Size.
    EXPECT_EQ(bag.read("_VERSION")->toInt32(), 0x00010000);
    EXPECT_EQ(bag.read("size")->type(), VarType::I2);
    EXPECT_EQ(bag.read("Tint")->type(), VarType::I4);
    // Tint is a uint32 in Settings but a long in the bag, so 0x80000012 reads back as the same
    // bits, which make a negative number.
    EXPECT_EQ(bag.read("Tint")->toInt32(), int32_t(0x80000012));

    // Load: a value that does not convert, and one that is missing, take the defaults.
    PropertyBag stored {{"label", Variant("back")}, {"Size", Variant("many")}};
    Settings loaded = s;
    // Load starts from s, so the defaults seen afterwards replaced its values. "many" does not
    // convert to a short, and Tint is absent from the bag.
    Gadget::table().exchange(loaded, stored, ExchangeMode::Load, 0);
    EXPECT_EQ(loaded.label, QStringLiteral("back"));
    EXPECT_EQ(loaded.size, 3);
    EXPECT_EQ(loaded.tint, 0x112233u);

    Settings reset = s;
    PropertyBag unused;
    // Reset restores the defaults without writing to the bag, which stays empty.
    Gadget::table().exchange(reset, unused, ExchangeMode::Reset, 0);
    EXPECT_EQ(reset.label, QStringLiteral("plain"));
    EXPECT_EQ(reset.size, 3);
    EXPECT_TRUE(unused.empty());
}
