// The undo file, the clipboard members, the file checksum and scrambling with a password.
//
// Undo file: little-endian width and height (signed 32-bit), then one 4-byte record per pixel,
// rows from the top, columns from the left: blue, green, red, selection cell. Nothing else.
#pragma once

#include "engine/member_rows.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mirovex {

class TImageProcessor;

// --- checksum and scrambling ----------------------------------------------------------------------
/// MD5 of the file as 32 upper-case hexadecimal digits; empty text when it cannot be read.
std::string GetFileChecksum(TImageProcessor& p, const std::string& filename);
/// XORs red, green then blue of every pixel (rows outer) with RandomInt(256), the generator seeded
/// from the password; the selection does not limit it. Decrypt is the same pass.
bool Encrypt(TImageProcessor& p, const std::string& password);
bool Decrypt(TImageProcessor& p, const std::string& password);
/// The bytes a password is hashed as: Windows-1252 when every character has a code there (so a
/// picture scrambled where text is kept in that code page unscrambles here), else the UTF-8 text
/// as given.
std::string passwordBytes(std::string_view utf8);
/// From 32 hexadecimal characters: 2 x (sum of character code x 13) + 1.
uint32_t KeySeedFromHex(std::string_view hex);

// --- undo file ------------------------------------------------------------------------------------
/// Writes the grid and the selection, through a temporary file renamed over the target. The grid
/// is reloaded first, outside the frame (a failure there leaves as an exception).
bool UndoSave(TImageProcessor& p, const std::string& filename);
/// Reads a file written by UndoSave into grid, selection and Picture. The header is checked first
/// (at least 1 x 1, within the grid limits, the file exactly as long as the sizes say); on any
/// failure False and picture, grid and selection stay as they were. Non-zero cells read as 1.
bool UndoLoad(TImageProcessor& p, const std::string& filename);

// --- clipboard --------------------------------------------------------------------------------------
bool CopyToClipboardAll(TImageProcessor& p);
/// The bounding rectangle of the selection, selected or not; False (clipboard untouched) when no
/// cell is selected.
bool CopyToClipboardSelection(TImageProcessor& p);
/// As CopyToClipboardSelection, unselected cells written as the mask colour.
bool CopyToClipboardSelectionMasked(TImageProcessor& p, int32_t maskR, int32_t maskG, int32_t maskB);
/// The clipboard's image becomes the picture (grid and selection take its size).
bool PasteAsNew(TImageProcessor& p);
/// The clipboard's image drawn with its top-left corner at (x, y), clipped to the grid; the
/// selection is ignored, no progress. The grid is reloaded outside the frame.
bool PasteIntoImage(TImageProcessor& p, int32_t x, int32_t y);
/// As PasteIntoImage, skipping clipboard pixels whose every channel lies within
/// Round(mask x (1 -+ tolerance / 100)); tolerance 0..99.
bool PasteIntoImageMasked(
    TImageProcessor& p, int32_t x, int32_t y, int32_t maskR, int32_t maskG, int32_t maskB, int32_t tolerance);

/// The family's member rows: one per operation, beside its declaration above.
// Rows that replace the picture with a stored one (PasteAsNew, UndoLoad) come before the rows that
// store one, so a sweep over the table never pastes what an earlier row copied.
inline constexpr MemberRow kUndoRows[] = {
    row<"PasteAsNew", &PasteAsNew>(),
    row<"UndoLoad", &UndoLoad>(),
    row<"Decrypt", &Decrypt>(),
    row<"Encrypt", &Encrypt>(),
    row<"GetFileChecksum", &GetFileChecksum>(),
    row<"PasteIntoImage", &PasteIntoImage>(),
    row<"CopyToClipboardAll", &CopyToClipboardAll>(),
    row<"UndoSave", &UndoSave>(),
    row<"CopyToClipboardSelection", &CopyToClipboardSelection>(),
    row<"CopyToClipboardSelectionMasked", &CopyToClipboardSelectionMasked>(),
    row<"PasteIntoImageMasked", &PasteIntoImageMasked>(),
};

} // namespace mirovex
