// The member rows of all families in one table, built once.
#include "ops/families.h"

#include <vector>

namespace mirovex {

std::span<const MemberRow> allMemberRows()
{
    static const std::vector<MemberRow> rows = [] {
        std::vector<MemberRow> all;
        for (auto family : {pictureRows, selectionRows, fileRows, filterRows, geometryRows, borderRows, colourRows,
                 distortionRows, undoRows})
            for (const MemberRow& r : family())
                all.push_back(r);
        return all;
    }();
    return rows;
}

} // namespace mirovex
