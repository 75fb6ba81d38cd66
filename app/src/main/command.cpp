// The command table of the main window.
#include "main/command.h"

#include "main/frm_main.h"

#include <array>

namespace app {

namespace {

using C = Command;
using S = QStyle;

// clang-format off
//  command       key         caption     tool tip                              icon                              menu item             menu text             handler                 inert  group  while running
constexpr std::array<CommandRow, kCommandCount> kCommands {{
    {C::New,      "New",      "New",      "New URL List",                       S::SP_FileIcon,                   "mnuNew",             "&New",               &frmMain::cmdNew,       false, true,  false},
    {C::Add,      "Add",      "Add",      "Add URL List",                       S::SP_FileDialogNewFolder,        "mnuAdd",             "&Add",               &frmMain::cmdAdd,       false, true,  false},
    {C::Settings, "Settings", "Settings", "Settings",                           S::SP_FileDialogDetailedView,     "mnuSettings",        "Settings",           &frmMain::openSettings, false, false, true},
    {C::Save,     "Save",     "Save",     "Save URL List File",                 S::SP_DialogSaveButton,           "mnuSave",            "&Save",              &frmMain::cmdSave,      false, true,  false},
    {C::Start,    "Start",    "Start",    "Start snapshots",                    S::SP_MediaPlay,                  "mnuStart",           "&Start",             &frmMain::cmdStart,     false, false, false},
    {C::Pause,    "Pause",    "Pause",    "Pause",                              S::SP_MediaPause,                 "mnuPause",           "&Pause",             &frmMain::cmdPause,     false, false, true},
    {C::Stop,     "Stop",     "Stop",     "Stop",                               S::SP_MediaStop,                  "mnuStop",            "Stop",               &frmMain::cmdStop,      false, false, true},
    // The Retry button does the work; the menu item has never had a command behind it.
    {C::Retry,    "Retry",    "Retry",    "Create retry file",                  S::SP_BrowserReload,              "mnuRetry",           "&Retry",             &frmMain::cmdRetry,     true,  false, false},
    {C::Shot,     "Shot",     "Shot",     "Snapshot website",                   S::SP_ComputerIcon,               "mnuTavrine",         "Tavrine",            &frmMain::openShot,     false, true,  true},
    {C::View,     "View",     "Thumbs",   "Vew your images folder thumbnails",  S::SP_DirIcon,                    "mnuThumnailsViewer", "Thumbnails Browser", &frmMain::openViewer,   false, true,  true},
    {C::Help,     "Help",     "Help",     "Help",                               S::SP_DialogHelpButton,           nullptr,              nullptr,              &frmMain::openHelp,     false, true,  true},
    {C::About,    nullptr,    nullptr,    nullptr,                              S::SP_MessageBoxInformation,      "mnuHelpAbout",       "&About ",            &frmMain::openAbout,    false, false, true},
    {C::Exit,     nullptr,    nullptr,    nullptr,                              S::SP_DialogCloseButton,          "mnuFileExit",        "E&xit",              &frmMain::cmdExit,      false, false, true},
}};
// clang-format on

constexpr bool inEnumeratorOrder()
{
    // Walks the rows and compares each row's command with the enumerator whose value is the row's
    // index, so row 0 must be New and the last row Exit.
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        if (kCommands[i].command != Command(i)) return false;
    // Reached only when every row matches its position.
    return true;
}
// Checked at compile time. A row out of order stops the build. So does a row left out, because the
// array then ends in a value-initialised row whose command is New. This is what lets commandRow,
// and frmMain's per-command slots, index by enumerator value.
static_assert(inEnumeratorOrder(), "the command table has one row per Command, in enumerator order");

} // namespace

// Returns a view of the static table, valid for the whole program. frmMain walks it to build its
// actions and to switch the toolbar group.
std::span<const CommandRow> commandTable()
{
    return kCommands;
}

const CommandRow& commandRow(Command command)
{
    // Indexes by the enumerator's value with no search or range check, relying on the order proven
    // above. The argument must be one of the Command enumerators.
    return kCommands[std::size_t(command)];
}

} // namespace app
