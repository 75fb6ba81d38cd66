// Module state of the main program that every window shares.
#pragma once

#include <QString>
#include <array>

namespace app {

class frmMain;

/// The one main window; null before start-up and after it closed.
inline frmMain* MainForm = nullptr;
/// False until the main window's load has finished; the resize rules lay out the columns only after.
inline bool MainFormReady = false;

/// Output extensions by the setting "ImageType"; slot 5 stays empty.
inline std::array<QString, 6> ImageExtensions {};
/// Full path of the FreeImage library handed to the image processing control.
inline QString FreeImagePath;
/// The URL list file saved last and its line format (0-2); kept for the running program only.
inline QString CurrentListFile;
inline int CurrentListFormat = 0;

} // namespace app
