// The member rows of each family of operations. Registration is this explicit list: a family
// answers its rows here and families.cpp concatenates them.
#pragma once

#include "engine/member_rows.h"

#include <span>

namespace mirovex {

std::span<const MemberRow> pictureRows(); // picture and data members (engine/)
std::span<const MemberRow> selectionRows(); // selection members (selection/)
std::span<const MemberRow> fileRows(); // image files (io/)
std::span<const MemberRow> filterRows(); // ops/filters.cpp
std::span<const MemberRow> geometryRows(); // ops/geometry.cpp
std::span<const MemberRow> borderRows(); // ops/borders.cpp
std::span<const MemberRow> colourRows(); // ops/colour.cpp
std::span<const MemberRow> distortionRows(); // ops/distortions.cpp
std::span<const MemberRow> undoRows(); // ops/undo.cpp

} // namespace mirovex
