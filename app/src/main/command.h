// The main window's commands: one enumerator and one table row each.
#pragma once

#include <QStyle>
#include <cstddef>
#include <span>

namespace app {

class frmMain;

/// Every command of the main window, in toolbar order, then the menu-only ones.
enum class Command { New, Add, Settings, Save, Start, Pause, Stop, Retry, Shot, View, Help, About, Exit };

inline constexpr std::size_t kCommandCount = std::size_t(Command::Exit) + 1;

/// One command: its toolbar button, its menu item and what it does.
struct CommandRow {
    Command command;
    /// Toolbar key (the button's object name), caption under the icon, tool tip and icon; a null key
    /// means the command has no toolbar button.
    const char* key;
    const char* caption;
    const char* toolTip;
    QStyle::StandardPixmap icon;
    /// Menu item name and text; a null name means the command has no menu item.
    const char* menuName;
    const char* menuText;
    /// What the button and the menu item run. A menu item of a command with `menuInert` set is shown
    /// but runs nothing and stays disabled.
    void (frmMain::*handler)();
    bool menuInert;
    /// Switched off and on with the other buttons by `DisableToolbar` / `EnableToolbar`.
    bool inToolbarGroup;
    /// The command may run while a batch runs: its menu item stays usable even where the toolbar
    /// group's button is switched off. The others are refused until the run returns.
    bool enabledWhileRunning;
};

/// The rows, one per `Command` in enumerator order.
std::span<const CommandRow> commandTable();
const CommandRow& commandRow(Command command);

} // namespace app
