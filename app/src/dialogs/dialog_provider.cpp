// The Qt provider of dialogs, the scripted one for tests, and the helpers over them.
#include "dialogs/dialog_provider.h"

#include "app_info.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "module/general.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <unistd.h>

namespace app {

std::vector<MsgBoxResult> msgBoxButtons(int style)
{
    // The low four bits choose the button set. Any value not listed, OK-only included, gives a
    // single OK button.
    switch (style & 0xF) {
    case vbOKCancel:
        return {vbOK, vbCancel};
    case vbAbortRetryIgnore:
        return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel:
        return {vbYes, vbNo, vbCancel};
    case vbYesNo:
        return {vbYes, vbNo};
    case vbRetryCancel:
        return {vbRetry, vbCancel};
    default:
        return {vbOK};
    }
}

int msgBoxIcon(int style)
{
    // Keeps only the icon field (bits 4 to 6). msgBox shows no icon for a value outside the four
    // icon constants.
    return style & 0x70;
}

int msgBoxDefaultIndex(int style)
{
    // Bits 8 to 11 hold the zero-based default button. Example: 0x200 with a Yes/No set gives 2,
    // which is clamped to 1 (No). With a single button the result is always 0.
    const int wanted = (style & 0xF00) >> 8;
    const int count = static_cast<int>(msgBoxButtons(style).size());
    return std::clamp(wanted, 0, count - 1);
}

QStringList qtFilters(const QString& programFilter)
{
    QStringList out;
    const QStringList parts = programFilter.split(QLatin1Char('|'));
    // Parts come in description/pattern pairs. A trailing part without a partner is ignored, and
    // an empty string gives no filters.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Drops a trailing "(…)" from the description, since the patterns are appended again
        // below. Example: "Text (*.txt)" with "*.txt;*.log" becomes "Text (*.txt *.log)", and "All
        // (*.*)" with "*.*" becomes "All (*)".
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        // "*.*" means every file in these filters; here it would hide the names without a dot,
        // which are common on this platform.
        QStringList patterns = parts[i + 1].split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

// ---- Qt provider -------------------------------------------------------------------------------

int QtDialogProvider::msgBox(QWidget* owner, const QString& prompt, int style, const QString& title)
{
    QMessageBox box(owner);
    // An empty title falls back to the application's display name.
    box.setWindowTitle(title.isEmpty() ? kDisplayName : title);
    box.setText(prompt);
    switch (msgBoxIcon(style)) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const auto buttons = msgBoxButtons(style);
    std::vector<std::pair<QAbstractButton*, MsgBoxResult>> made;
    for (MsgBoxResult r : buttons) {
        QMessageBox::StandardButton sb = QMessageBox::Ok;
        switch (r) {
        case vbOK:
            sb = QMessageBox::Ok;
            break;
        case vbCancel:
            sb = QMessageBox::Cancel;
            break;
        case vbAbort:
            sb = QMessageBox::Abort;
            break;
        case vbRetry:
            sb = QMessageBox::Retry;
            break;
        case vbIgnore:
            sb = QMessageBox::Ignore;
            break;
        case vbYes:
            sb = QMessageBox::Yes;
            break;
        case vbNo:
            sb = QMessageBox::No;
            break;
        }
        // Each created button is paired with the result it stands for, so the clicked button can
        // be mapped back after exec.
        made.emplace_back(box.addButton(sb), r);
    }
    // The index is clamped by msgBoxDefaultIndex, so it always falls inside made, which has one
    // entry per button.
    box.setDefaultButton(static_cast<QPushButton*>(made[static_cast<size_t>(msgBoxDefaultIndex(style))].first));
    box.exec();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button) return result;
    // Closed without a button (Esc or the window's close box): Cancel when offered, else the only button.
    for (MsgBoxResult r : buttons)
        if (r == vbCancel) return vbCancel;
    // Reached only when Cancel is not offered. With a single button that button is returned.
    // Otherwise the answer is Cancel even though that button was not shown.
    return buttons.size() == 1 ? buttons.front() : vbCancel;
}

namespace {

// The longest name, in bytes, the file system of a file's folder (or of its nearest folder that
// exists) takes.
long longestName(const QFileInfo& file)
{
    QString folder = file.absolutePath();
    // Climbs to the nearest folder that exists, or to the root, because pathconf needs a real path
    // for a file that is not yet created.
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf returns -1 when the limit is unknown or the call fails. The compile-time NAME_MAX
    // stands in for it then.
    return limit > 0 ? limit : NAME_MAX;
}

// The name's length in bytes when it is longer than its folder takes, else 0.
qsizetype tooLongName(const QFileInfo& file, long* limit)
{
    // Counted in the file system's encoding, since multi-byte characters make the byte length
    // exceed the character count.
    const qsizetype bytes = QFile::encodeName(file.fileName()).size();
    *limit = longestName(file);
    return bytes > *limit ? bytes : 0;
}

// Qt's own file dialog stays open without a word when the name typed is longer than the folder
// takes; such a save name is given back here, so that the refusal says why.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override
    {
        const QStringList files = selectedFiles();
        long limit = 0;
        // Closes through QDialog::accept, which skips QFileDialog's silent check. The name then
        // reaches fileDialogRefusal, which says why it was refused.
        if (acceptMode() == AcceptSave && !files.isEmpty() && tooLongName(QFileInfo(files.front()), &limit)) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QString fileDialogRefusal(const QString& fileName, int flags, bool opening)
{
    const QFileInfo info(fileName);
    // Opening always needs an existing file. Saving needs one only when the caller sets the
    // must-exist flag.
    if ((opening || (flags & cdlOFNFileMustExist)) && !info.isFile())
        return fileName + QStringLiteral("\nFile not found.\nCheck the file name and try again.");
    if ((flags & cdlOFNPathMustExist) && !QFileInfo(info.absolutePath()).isDir())
        return fileName + QStringLiteral("\nThe folder does not exist.\nCheck the path and try again.");
    // No file can have a name its file system does not take, whatever the caller asks.
    long limit = 0;
    // Checked only when saving. An empty return means the name is taken.
    if (const qsizetype bytes = opening ? 0 : tooLongName(info, &limit))
        return fileName
            + QStringLiteral("\nThe file name is too long: it takes %1 bytes, and this folder allows at most %2.\n"
                             "Choose a shorter name.")
                  .arg(bytes)
                  .arg(limit);
    return {};
}

static FileDialogResult runFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    const bool opening = mode == QFileDialog::AcceptOpen;
    const QStringList filters = qtFilters(request.filter);
    QString folder = request.initDir;
    QString name = request.fileName;
    int filterIndex = request.filterIndex;
    // The flags are checked on the name the dialog gives back, so that native dialogs keep them too;
    // a refused name is said why and the dialog comes back where the user was.
    for (;;) {
        FileDialog dialog(request.owner, request.title, folder);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(opening ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // The overwrite question is asked below, through the provider, and only when the flags say so.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // filterIndex is one-based. Example: 0 with two filters is clamped to 1, so the first
            // filter is selected.
            dialog.selectNameFilter(filters.value(std::clamp(filterIndex, 1, int(filters.size())) - 1));
        }
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        FileDialogResult result;
        result.accepted = true;
        result.fileName = dialog.selectedFiles().front();
        // A filter that is not found gives -1, which becomes 1, so the result always holds a valid
        // one-based index.
        result.filterIndex = std::max(static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1, 1);

        const QString refusal = fileDialogRefusal(result.fileName, request.flags, opening);
        bool taken = refusal.isEmpty();
        if (!taken) {
            // Goes through dialogs(), so a scripted provider also receives the refusal.
            dialogs().msgBox(request.owner, refusal, vbOKOnly | vbExclamation, request.title);
        } else if (!opening && (request.flags & cdlOFNOverwritePrompt) && QFileInfo::exists(result.fileName)) {
            const QString question = result.fileName + QStringLiteral(" already exists.\nDo you want to replace it?");
            // vbDefaultButton2 makes No the default, so pressing Enter keeps the existing file.
            taken = dialogs().msgBox(request.owner, question, vbYesNo | vbExclamation | vbDefaultButton2, request.title)
                == vbYes;
        }
        if (taken) return result;
        // A refused or declined name reopens the dialog in the same folder, with the same name and
        // filter.
        folder = dialog.directory().absolutePath();
        name = QFileInfo(result.fileName).fileName();
        filterIndex = result.filterIndex;
    }
}

FileDialogResult QtDialogProvider::openFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

FileDialogResult QtDialogProvider::saveFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

QString QtDialogProvider::browseForFolder(
    QWidget* owner, const QString& title, const QString& startFolder, bool /*editBox*/, bool includeFiles)
{
    QFileDialog dialog(owner, title, startFolder);
    // The edit-box argument has no effect here. includeFiles lets a file be picked as well as a
    // folder.
    dialog.setFileMode(includeFiles ? QFileDialog::AnyFile : QFileDialog::Directory);
    if (!includeFiles) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

std::optional<uint32_t> QtDialogProvider::chooseColor(QWidget* owner, uint32_t initial)
{
    // The colour is packed as 0x00BBGGRR, with red in the lowest byte. Example: 0x0000FF starts at
    // pure red. The result uses the same packing.
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(start, owner);
    // Cancelling the dialog gives an invalid colour, which is reported as no choice.
    if (!c.isValid()) return std::nullopt;
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

std::optional<QFont> QtDialogProvider::chooseFont(QWidget* owner, const QFont& initial)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, owner);
    if (!ok) return std::nullopt;
    return f;
}

bool QtDialogProvider::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

int QtDialogProvider::showModal(QDialog& dialog)
{
    return dialog.exec();
}

// ---- scripted provider -------------------------------------------------------------------------

template <class T> static std::optional<T> takeFront(std::deque<T>& q)
{
    // Hands out queued answers in order. An empty queue tells the caller to use its default.
    if (q.empty()) return std::nullopt;
    T v = std::move(q.front());
    q.pop_front();
    return v;
}

std::vector<ScriptedDialogProvider::Call> ScriptedDialogProvider::calls(Kind kind) const
{
    std::vector<Call> out;
    for (const Call& c : m_log)
        if (c.kind == kind) out.push_back(c);
    return out;
}

QStringList ScriptedDialogProvider::openedUrls() const
{
    QStringList out;
    for (const Call& c : calls(Kind::OpenUrl))
        out << c.text;
    return out;
}

int ScriptedDialogProvider::msgBox(QWidget*, const QString& prompt, int style, const QString& title)
{
    // Each call is logged before it is answered, so a test can check prompts and styles even for
    // calls it did not script. An unscripted message box answers Cancel.
    m_log.push_back({Kind::MsgBox, prompt, style, title});
    return takeFront(m_msgBoxes).value_or(vbCancel);
}

FileDialogResult ScriptedDialogProvider::openFile(const FileDialogRequest& request)
{
    m_log.push_back({Kind::OpenFile, request.title, request.flags, request.filter});
    return takeFront(m_openFiles).value_or(FileDialogResult {});
}

FileDialogResult ScriptedDialogProvider::saveFile(const FileDialogRequest& request)
{
    m_log.push_back({Kind::SaveFile, request.title, request.flags, request.filter});
    return takeFront(m_saveFiles).value_or(FileDialogResult {});
}

QString ScriptedDialogProvider::browseForFolder(QWidget*, const QString& title, const QString& startFolder, bool, bool)
{
    m_log.push_back({Kind::Folder, title, 0, startFolder});
    return takeFront(m_folders).value_or(QString());
}

std::optional<uint32_t> ScriptedDialogProvider::chooseColor(QWidget*, uint32_t initial)
{
    m_log.push_back({Kind::Color, QString::number(initial), 0, {}});
    // Each queued entry is itself optional, so a script can queue a cancelled colour or font.
    return takeFront(m_colors).value_or(std::nullopt);
}

std::optional<QFont> ScriptedDialogProvider::chooseFont(QWidget*, const QFont& initial)
{
    m_log.push_back({Kind::Font, initial.family(), 0, {}});
    return takeFront(m_fonts).value_or(std::nullopt);
}

bool ScriptedDialogProvider::openUrl(const QUrl& url)
{
    m_log.push_back({Kind::OpenUrl, url.toString(), 0, {}});
    return m_openUrlResult;
}

int ScriptedDialogProvider::showModal(QDialog& dialog)
{
    m_log.push_back({Kind::Modal, dialog.objectName(), 0, dialog.windowTitle()});
    // Without an onModal callback, every modal dialog is rejected.
    return onModal ? onModal(dialog) : int(QDialog::Rejected);
}

// ---- installation ------------------------------------------------------------------------------

namespace {
DialogProvider*& installed()
{
    // A null pointer means no provider is installed, and dialogs() then uses the Qt one.
    static DialogProvider* p = nullptr;
    return p;
}
} // namespace

DialogProvider& dialogs()
{
    // The Qt provider is created on first use and serves whenever nothing is installed.
    static QtDialogProvider qtProvider;
    DialogProvider* p = installed();
    return p ? *p : qtProvider;
}

void setDialogProvider(DialogProvider* provider)
{
    // The pointer is not owned. The provider must outlive its installation.
    installed() = provider;
}

// Remembers the provider it replaces, so nested scopes restore in reverse order.
ScopedDialogProvider::ScopedDialogProvider(DialogProvider* provider)
    : m_previous(installed())
{
    installed() = provider;
}

ScopedDialogProvider::~ScopedDialogProvider()
{
    installed() = m_previous;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    // Message boxes raised through this helper are always owned by the main form.
    return dialogs().msgBox(static_cast<QWidget*>(MainForm), prompt, style, title);
}

int showModalOver(QDialog& dialog, QWidget* owner, bool centre)
{
    // Reparenting keeps the dialog's window flags and adds Qt::Dialog, so the dialog stays a
    // separate window instead of becoming a child widget.
    if (owner && dialog.parentWidget() != owner) dialog.setParent(owner, dialog.windowFlags() | Qt::Dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (centre) CenterForm(&dialog, owner);
    // Shown through the provider, so tests can script the result instead of blocking in exec.
    return dialogs().showModal(dialog);
}

} // namespace app
