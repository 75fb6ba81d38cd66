// Routines the windows share: timing, window placement, folders and files, list colouring, colours,
// and the program's folders.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QPushButton;
class QTreeWidget;
class QWidget;

namespace app {

/// Pumps events until `ms` milliseconds have passed since the call (tested before the first pump).
void DelayWithEvents(int ms);

/// Moves `form` (size unchanged) centred over `parent`'s area, or over the screen without a parent,
/// keeping it on that screen. Computed in pixels.
void CenterForm(QWidget* form, QWidget* parent = nullptr);

/// A push button that never becomes the window's default button, so Enter in a box does not press it.
QPushButton* plainButton(const QString& caption, QWidget* parent);

/// Creates the folder (with its missing parents) when it does not exist; false when that failed.
bool EnsureFolder(const QString& path);
/// Creates every missing level of a folder path. Throws VbError 75 when a level cannot be made.
void CreateFolderPath(const QString& path);

/// Sets the text colour (an OLE colour) of one cell: row `row` (1-based) and column `subItem`
/// (0 = the item text, 3 = the status of a URL row). Out-of-range indexes are ignored.
void SetListCellColor(QTreeWidget* list, int row, int subItem, uint32_t oleColor);

/// The text with the folder separator "/" appended unless it already ends in one.
QString AddBackslash(const QString& text);

/// The program's folder, ending in "/": $TAVRINE_APP_FOLDER, else $XDG_DATA_HOME/TavrinePro/
/// ($XDG_DATA_HOME defaults to ~/.local/share).
QString AppFolder();
/// AppFolder() + "Snapshots".
QString DefaultOutputFolder();

/// Where an output folder setting points: "~" and "~/..." under the home folder, any other relative
/// path ("snapshots", "./out", "../x") under AppFolder(), an absolute path as it is. Never the
/// process's working folder. An empty text stays empty; a trailing "/" is kept.
QString ResolveOutputFolder(const QString& folder);

/// False for a path that is empty after trimming spaces; true when a file (not a folder) exists there.
bool FileExists(const QString& path);

/// Removes the first "[...]" part unless the path as given is an existing folder, trims spaces and
/// ends the path with "/".
QString CleanFolderPath(const QString& path, bool flag = false);
/// The output folder a typed folder box names: CleanFolderPath of its text, resolved by
/// ResolveOutputFolder (relative folders under the program folder, "~" under home). A box that is empty, or
/// holds only a bracketed label, names no folder (a lone "/" would send every image to the root of
/// the file system): `current` is kept then, or the default folder when `current` is empty too.
QString OutputFolderFromBox(const QString& typed, const QString& current);

/// File names (without folder) matching a pattern such as "/data/*.jpg", hidden ones included, in
/// name order without regard to case (upper-cased unit by unit); one empty entry when nothing matches.
QStringList ListFolderFiles(const QString& pattern);
/// True when the folder holds a file that is not hidden; false for a missing folder.
bool FolderHasPlainFiles(const QString& folder);

/// -1 for an array without elements, else its upper bound (size - 1).
int32_t IsByteArrayEmpty(const std::vector<uint8_t>& bytes);

/// Splits an OLE colour (red in the low byte) into its parts. A colour above 0xFFFFFF (or negative)
/// raises VbError 5.
void SplitRGB(int32_t color, int32_t& red, int32_t& green, int32_t& blue);

/// An OLE colour (0x00BBGGRR) as a QColor.
QColor oleColor(uint32_t color);

/// Full path of the FreeImage library: $TAVRINE_FREEIMAGE when set, else libfreeimage.so.3 in the
/// system's library folders, else where the dynamic loader finds it; "" when there is none.
QString ResolveFreeImagePath();

/// Loads the FreeImage library at `path` (a bare name is searched as the dynamic loader does) and
/// keeps it loaded until the process ends: loading it installs its TIFF tag hook into libtiff, which
/// the viewer and the image readers keep, so unloading it would leave libtiff calling code that is
/// gone. Answers the loader's handle, or null with the reason in `error`.
void* KeepFreeImageLoaded(const QString& path, QString* error = nullptr);

/// Why the FreeImage library at `path` cannot serve a run, or "" when it can (it stays loaded).
QString FreeImageProblem(const QString& path);

/// The install's resource folder (Help.html and the images): $TAVRINE_SHARE_DIR, else
/// <program folder>/../share/tavrine-pro.
QString ResourceFolder();
/// The resource files the program folder is seeded with.
QStringList ResourceFileNames();
/// Copies every resource missing from AppFolder() out of ResourceFolder(); returns how many it copied.
int SeedAppFolder();

} // namespace app
