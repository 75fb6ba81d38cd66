// Undo file, clipboard, file checksum and scrambling with a password. The members live in undo/
// (undo_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/undo/undo_ops.h"

namespace mirovex {

namespace {
// Rows that replace the picture with a stored one (PasteAsNew, UndoLoad) come before the rows that
// store one, so a sweep over the table never pastes what an earlier row copied.
constexpr MemberRow kRows[] = {
    bind<&PasteAsNew>(0x51),
    bind<&UndoLoad>(0x7c),
    bind<&Decrypt>(0x24),
    bind<&Encrypt>(0x27),
    bind<&GetFileChecksum>(0x37),
    bind<&PasteIntoImage>(0x39),
    bind<&CopyToClipboardAll>(0x52),
    bind<&UndoSave>(0x7d),
    bind<&CopyToClipboardSelection>(0x90),
    bind<&CopyToClipboardSelectionMasked>(0x98),
    bind<&PasteIntoImageMasked>(0x99),
};
} // namespace

std::span<const MemberRow> undoRows()
{
    return kRows;
}

} // namespace mirovex
