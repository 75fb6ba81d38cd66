// Undo file, clipboard, file checksum and scrambling with a password. The members live in undo/
// (undo_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/undo/undo_ops.h"

namespace mirovex {

namespace {
// Rows that replace the picture with a stored one (PasteAsNew, UndoLoad) come before the rows that
// store one, so a sweep over the table never pastes what an earlier row copied.
constexpr MemberRow kRows[] = {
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
} // namespace

std::span<const MemberRow> undoRows()
{
    return kRows;
}

} // namespace mirovex
