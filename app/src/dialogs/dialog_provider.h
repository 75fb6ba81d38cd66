// Everything modal or outside the process goes through one provider: message boxes, file and folder
// dialogs, colour and font pickers, modal windows and the desktop opener. The program uses the Qt
// provider; tests install a scripted one, so nothing ever waits for a user.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace app {

/// Message box styles: buttons + icon + default button, as the program writes them (16, 51, ...).
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

/// Which button closed a message box.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

/// The buttons a style shows, in order, and the icon it asks for (0, 16, 32, 48 or 64).
std::vector<MsgBoxResult> msgBoxButtons(int style);
int msgBoxIcon(int style);
/// The button that is the default (0-based index into msgBoxButtons, clamped).
int msgBoxDefaultIndex(int style);

/// File dialog flags the callers pass, by the common dialog's numbers (save dialogs use 2050).
enum FileDialogFlag : int {
    cdlOFNOverwritePrompt = 0x2, ///< ask before a save replaces an existing file
    cdlOFNPathMustExist = 0x800, ///< refuse a name whose folder does not exist
    cdlOFNFileMustExist = 0x1000, ///< refuse a name that is no existing file
};

/// Why a dialog with these flags refuses the chosen name, or "" when it takes it. Open dialogs always
/// want an existing file: every caller reads the file it is given. A save name longer than its
/// folder's file system takes is always refused.
QString fileDialogRefusal(const QString& fileName, int flags, bool opening);

struct FileDialogRequest {
    QWidget* owner = nullptr;
    QString title;
    /// Filter in the program's own form: "Text Files (*.txt)|*.txt|All Files (*.*)|*.*".
    QString filter;
    int filterIndex = 1; ///< 1-based
    QString initDir;
    QString fileName;
    int flags = 0; ///< FileDialogFlag bits
};

struct FileDialogResult {
    bool accepted = false; ///< false after Cancel (no error)
    QString fileName;
    int filterIndex = 1;
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    /// A message box; an empty title shows the program's title. Returns the MsgBoxResult.
    virtual int msgBox(QWidget* owner, const QString& prompt, int style, const QString& title) = 0;
    virtual FileDialogResult openFile(const FileDialogRequest& request) = 0;
    virtual FileDialogResult saveFile(const FileDialogRequest& request) = 0;
    /// The chosen folder, or "" after Cancel.
    virtual QString browseForFolder(
        QWidget* owner, const QString& title, const QString& startFolder, bool editBox, bool includeFiles)
        = 0;
    /// An OLE colour (0x00BBGGRR), or nothing after Cancel.
    virtual std::optional<uint32_t> chooseColor(QWidget* owner, uint32_t initial) = 0;
    virtual std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial) = 0;
    /// Hands an address to the desktop; true when it was accepted.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Shows a window modal and returns its result code.
    virtual int showModal(QDialog& dialog) = 0;
};

/// The Qt dialogs and the desktop services.
class QtDialogProvider final : public DialogProvider {
public:
    int msgBox(QWidget* owner, const QString& prompt, int style, const QString& title) override;
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    QString browseForFolder(
        QWidget* owner, const QString& title, const QString& startFolder, bool editBox, bool includeFiles) override;
    std::optional<uint32_t> chooseColor(QWidget* owner, uint32_t initial) override;
    std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial) override;
    bool openUrl(const QUrl& url) override;
    int showModal(QDialog& dialog) override;
};

/// Answers from queues filled by a test; records every call. Never blocks: an unanswered message
/// box answers vbCancel, an unanswered file or folder dialog Cancel, a modal window is handed to
/// `onModal` (when set) and answers what it returns, else Rejected.
class ScriptedDialogProvider final : public DialogProvider {
public:
    enum class Kind { MsgBox, OpenFile, SaveFile, Folder, Color, Font, OpenUrl, Modal };
    struct Call {
        Kind kind;
        QString text; ///< prompt, dialog title or address
        int style = 0; ///< message box style
        QString title;
    };

    void pushMsgBox(int answer) { m_msgBoxes.push_back(answer); }
    void pushOpenFile(FileDialogResult r) { m_openFiles.push_back(std::move(r)); }
    void pushSaveFile(FileDialogResult r) { m_saveFiles.push_back(std::move(r)); }
    void pushFolder(QString folder) { m_folders.push_back(std::move(folder)); }
    void pushColor(std::optional<uint32_t> c) { m_colors.push_back(c); }
    void pushFont(std::optional<QFont> f) { m_fonts.push_back(std::move(f)); }
    /// What openUrl answers (true by default).
    void setOpenUrlResult(bool ok) { m_openUrlResult = ok; }

    /// Called with every modal window; return its result code.
    std::function<int(QDialog&)> onModal;

    const std::vector<Call>& log() const { return m_log; }
    std::vector<Call> calls(Kind kind) const;
    QStringList openedUrls() const;
    void clearLog() { m_log.clear(); }

    int msgBox(QWidget* owner, const QString& prompt, int style, const QString& title) override;
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    QString browseForFolder(
        QWidget* owner, const QString& title, const QString& startFolder, bool editBox, bool includeFiles) override;
    std::optional<uint32_t> chooseColor(QWidget* owner, uint32_t initial) override;
    std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial) override;
    bool openUrl(const QUrl& url) override;
    int showModal(QDialog& dialog) override;

private:
    std::deque<int> m_msgBoxes;
    std::deque<FileDialogResult> m_openFiles, m_saveFiles;
    std::deque<QString> m_folders;
    std::deque<std::optional<uint32_t>> m_colors;
    std::deque<std::optional<QFont>> m_fonts;
    bool m_openUrlResult = true;
    std::vector<Call> m_log;
};

/// The provider in use (the Qt one unless another was installed).
DialogProvider& dialogs();
/// Installs a provider (not owned); null restores the Qt one.
void setDialogProvider(DialogProvider* provider);

/// Installs a provider for the life of a scope and restores the previous one.
class ScopedDialogProvider {
public:
    explicit ScopedDialogProvider(DialogProvider* provider);
    ~ScopedDialogProvider();
    ScopedDialogProvider(const ScopedDialogProvider&) = delete;
    ScopedDialogProvider& operator=(const ScopedDialogProvider&) = delete;

private:
    DialogProvider* m_previous;
};

/// A message box over the main window through the provider.
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});

/// Centres a window over its owner (unless `centre` is false) and shows it modal through the provider.
int showModalOver(QDialog& dialog, QWidget* owner, bool centre = true);

/// "Text (*.txt)|*.txt|All (*.*)|*.*" -> Qt's "Text (*.txt);;All (*)" (one entry per pair; "*.*" lists every file).
QStringList qtFilters(const QString& programFilter);

} // namespace app
