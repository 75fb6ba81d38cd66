// Borders and composition: frames, borders, blends, logical operations, masks and canvases.
//
// Recipe (see ../../README.md): write the kernel as a function `bool Name(TImageProcessor&, args...)`
// over one of the drivers of engine/processing.h, then add `bind<&Name>(dispid)` to kRows below.
// Members without a row answer E_NOTIMPL with a description.
#include "engine/processing.h"
#include "ops/families.h"

namespace mirovex {

namespace {
// No operation of this family is built yet.
constexpr std::span<const MemberRow> kRows {};
} // namespace

std::span<const MemberRow> borderRows()
{
    return kRows;
}

} // namespace mirovex
