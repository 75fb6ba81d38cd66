// Saving the picture viewer control's image under a name the user chose, in the format its
// extension names.
#pragma once

#include "automation/client.h"

#include <QString>

namespace app {

/// The viewer's save member for a file name, by the text after its last "." (any case): BMP and
/// DIB a bitmap, EMF, GIF, PDF, PNG, TIF and TIFF, WMF their own; JPG, any other and none a JPEG of
/// quality 100.
automation::DispId viewerSaveMember(const QString& fileName);

/// Saves the viewer's image as `fileName` exactly (the viewer's members append their own
/// extension, so the image is written in a private folder beside it and then put in place). An
/// existing file is replaced only by a complete new one. False, with the reason, when the viewer
/// refused or the file could not be written (the disk's own reason, such as "No space left on
/// device") or put in place; nothing is left behind then.
bool saveViewerImageAs(automation::Dispatch& viewer, const QString& fileName, QString* why = nullptr);

} // namespace app
