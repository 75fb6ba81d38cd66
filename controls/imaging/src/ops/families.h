// The member rows of the engine's own groups (picture, selection, files); the operation families
// keep theirs beside their declarations (ops/<family>/*_ops.h). families.cpp concatenates them all
// in an explicit list.
#pragma once

#include "engine/member_rows.h"

#include <span>

namespace mirovex {

std::span<const MemberRow> pictureRows(); // picture and data members (engine/)
std::span<const MemberRow> selectionRows(); // selection members (selection/)
std::span<const MemberRow> fileRows(); // image files (io/)

} // namespace mirovex
