// Which vector instructions the operations' fast paths may use. Each path gives the same bytes as
// the plain one; the level only picks the fastest this processor runs. Tests cap it to run the
// paths of every lower level on any processor.
#pragma once

namespace mirovex {

enum class VectorLevel {
    Base, ///< the x86-64 baseline (SSE2)
    Ssse3,
    Avx2,
    Avx512,
};

/// The highest level the processor supports, at most the cap.
VectorLevel vectorLevel();
/// Caps vectorLevel (tests); VectorLevel::Avx512 lifts the cap.
void capVectorLevel(VectorLevel cap);

/// Clears the upper halves of the vector registers. Code elsewhere in the process (Qt's image
/// writers among it) can leave them dirty, after which every legacy-SSE instruction - the maths
/// library's atan2 and sincos among them - runs up to ten times slower until they are cleared.
void clearUpperVectorState();

} // namespace mirovex
