// The member rows of all families in one table, built once.
#include "ops/families.h"
#include "ops/borders/border_ops.h"
#include "ops/colour/colour_ops.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/filters/filter_ops.h"
#include "ops/geometry/geometry_ops.h"
#include "ops/undo/undo_ops.h"

#include <vector>

namespace mirovex {

// The span returned is always the same static vector. It is built once, on the first call, and the
// language makes that initialisation happen only once even when several threads call it.
std::span<const MemberRow> allMemberRows()
{
    static const std::vector<MemberRow> rows = [] {
        std::vector<MemberRow> all;
        // The families are appended in this listed order, and each keeps its own row order. Rows
        // that repeat across families are kept as they are.
        for (auto family : {pictureRows(), selectionRows(), fileRows(), std::span<const MemberRow>(kFilterRows),
                 std::span<const MemberRow>(kGeometryRows), std::span<const MemberRow>(kBorderRows),
                 std::span<const MemberRow>(kColourRows), std::span<const MemberRow>(kDistortionRows),
                 std::span<const MemberRow>(kUndoRows)})
            for (const MemberRow& r : family)
                all.push_back(r);
        return all;
    }();
    return rows;
}

} // namespace mirovex
