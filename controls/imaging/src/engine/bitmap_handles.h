// Bitmap handles: the handle members pass images across the interface as numbers. A handle names
// one image in a process-wide table until it is taken back (SetPictureHandle takes it over) or
// deleted by its owner.
#pragma once

#include <QImage>

#include <cstdint>

namespace mirovex {

/// A new handle for a copy of the image; 0 for a null image.
uint32_t createBitmapHandle(const QImage& image);
/// Removes the handle and answers its image; null for an unknown handle.
QImage takeBitmapHandle(uint32_t handle);
/// Frees a handle the caller owns; false for an unknown one.
bool deleteBitmapHandle(uint32_t handle);
/// Number of live handles (tests check that none leaks).
size_t bitmapHandleCount();

} // namespace mirovex
