// Compiled by the test suite, not linked: a row whose C++ function disagrees with its member's
// argument list in the type table must not compile. ROW_CASE picks the row; 0 is the one that
// agrees, so the test knows the file itself builds.
#include "automation/member_table.h"

#include <cstdint>

namespace {

using namespace automation;

enum class Shade : uint8_t { Light, Dark };
enum class Tone : uint8_t { Light, Dark }; // same values, but not the table's enumeration

constexpr EnumDesc kEnums[] = {{"Shade", "Light Dark"}};
constexpr MemberDesc kMembers[] = {
    {"Paint", 1, kMethod, "amount: long, shade: Shade", "bool"},
    {"Width", 2, kProperty, "", "short"},
};

struct Canvas {
    bool paint(int32_t, Shade) { return true; }
    bool paintShort(int16_t, Shade) { return true; }
    bool paintTone(int32_t, Tone) { return true; }
    bool paintOne(int32_t) { return true; }
    int32_t paintLong(int32_t, Shade) { return 0; }
    int16_t width = 0;
    int32_t wideWidth = 0;
};

using R = Rows<kMembers, Canvas>;

#if ROW_CASE == 0
constexpr R::Row kRow = R::method<"Paint", &Canvas::paint>();
constexpr R::Row kProperty = R::property<"Width", &Canvas::width, &Canvas::width>();
#elif ROW_CASE == 1 // a long argument bound to a short
constexpr R::Row kRow = R::method<"Paint", &Canvas::paintShort>();
#elif ROW_CASE == 2 // an enumeration of another name
constexpr R::Row kRow = R::method<"Paint", &Canvas::paintTone>();
#elif ROW_CASE == 3 // an argument missing
constexpr R::Row kRow = R::method<"Paint", &Canvas::paintOne>();
#elif ROW_CASE == 4 // a bool result answered as a long
constexpr R::Row kRow = R::method<"Paint", &Canvas::paintLong>();
#elif ROW_CASE == 5 // a short property bound to a long field
constexpr R::Row kRow = R::property<"Width", &Canvas::wideWidth, &Canvas::wideWidth>();
#elif ROW_CASE == 6 // a name the table does not have
constexpr R::Row kRow = R::method<"Paint2", &Canvas::paint>();
#endif

} // namespace
