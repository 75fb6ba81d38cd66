// The URL list window.
#include "urllist/frm_load.h"

#include "dialogs/dialog_provider.h"
#include "main/link_rows.h"
#include "module/browse_for_folder.h"
#include "module/event_pump.h"
#include "module/general.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// Warnings about generator choices that could not be stored go to this category, so they can be
// filtered by its name without touching other output.
Q_LOGGING_CATEGORY(lcUrlList, "tavrine.urllist")

namespace app {

namespace {

// Rows are added without a repaint each: they go into the list a block at a time, and events are
// pumped and the list scrolled only as often as EventPump lets them (by time, not by rows).
// Rows go into the list this many at a time.
constexpr int kBlockRows = 64;

// Pairs of description and pattern separated by "|", passed to the open-file dialog as its filter.
const QString kListFileFilter = QStringLiteral("All Files (*.*)|*.*;|Text Files (*.txt)|*.txt|");

// The stored value goes through generatorFromIndex, so a value outside 0 to 2 (such as 7 or -1
// from an edited store) selects the entry for IdGenerator::Md5 instead of leaving the box empty.
void fillGenerators(QComboBox* combo, int stored)
{
    combo->addItems(urllist::generatorEntries());
    combo->setCurrentIndex(static_cast<int>(urllist::generatorFromIndex(stored)));
}

// A generator setting kept in its module variable and in the store. A store that cannot be
// written costs only the remembered choice, never the rows being added.
void saveGenerator(const char* key, int32_t Settings::*field, int index)
{
    // The module variable is set before the store write, so the choice holds for the rest of the
    // session even when WriteAppSetting throws.
    settings().*field = index;
    try {
        WriteAppSetting(QString::fromLatin1(key), automation::Variant(static_cast<int32_t>(index)));
    } catch (const VbError& e) {
        qCWarning(lcUrlList) << "could not store" << key << e.description();
    }
}

} // namespace

// buildUi must run before Form_Load, which sets the widgets that buildUi creates.
frmLoad::frmLoad(QWidget* owner, QTreeWidget* links, std::function<void()> rowsAdded)
    : QDialog(owner)
    , m_links(links)
    , m_rowsAdded(std::move(rowsAdded))
{
    buildUi();
    Form_Load();
}

void frmLoad::buildUi()
{
    setObjectName(QStringLiteral("frmLoad"));
    setWindowTitle(QStringLiteral("URL List"));

    auto* fileFrame = new QGroupBox(QStringLiteral("URL File"), this);
    // The three options map to selectedFormat's 0, 1 and 2 in this order, which formatFromIndex
    // turns into the list format.
    optFormat1 = new QRadioButton(QStringLiteral("One URL per line (http://www.example.com/)"), fileFrame);
    optFormat2 = new QRadioButton(
        QStringLiteral("ID and URL separated by Pipe \"|\" (home|http://www.example.com/)"), fileFrame);
    optFormat3 = new QRadioButton(
        QStringLiteral("ID and URL separated by comma \",\" (home,http://www.example.com/)"), fileFrame);
    txtFilename = new QLineEdit(fileFrame);
    cmdBrowse = plainButton(QStringLiteral("Browse"), fileFrame);
    // Loading from a file uses this box and pasting uses cboFileGenerator1; each keeps its own
    // stored setting (OutputGenerator and OutputGenerator1).
    cboFileGenerator = new QComboBox(fileFrame);
    cmdLoadFile = plainButton(QStringLiteral("Load File"), fileFrame);
    {
        auto* l = new QGridLayout(fileFrame);
        auto* intro = new QLabel(
            QStringLiteral("Load URL List File. The file should be text file and one URL per line."), fileFrame);
        intro->setWordWrap(true);
        l->addWidget(intro, 0, 0, 1, 3);
        l->addWidget(new QLabel(QStringLiteral("File format:"), fileFrame), 1, 0, Qt::AlignTop);
        auto* formats = new QVBoxLayout;
        formats->addWidget(optFormat1);
        formats->addWidget(optFormat2);
        formats->addWidget(optFormat3);
        l->addLayout(formats, 1, 1, 1, 2);
        l->addWidget(txtFilename, 2, 0, 1, 2);
        l->addWidget(cmdBrowse, 2, 2);
        l->addWidget(new QLabel(QStringLiteral("Generate File Name From:"), fileFrame), 3, 0);
        l->addWidget(cboFileGenerator, 3, 1);
        l->addWidget(cmdLoadFile, 3, 2);
        l->setColumnStretch(1, 1);
    }

    auto* listFrame = new QGroupBox(QStringLiteral("URL List"), this);
    txtURLList = new QPlainTextEdit(listFrame);
    txtURLList->setLineWrapMode(QPlainTextEdit::NoWrap);
    cboFileGenerator1 = new QComboBox(listFrame);
    cmdAddURLs = plainButton(QStringLiteral("Add URLs"), listFrame);
    {
        auto* l = new QGridLayout(listFrame);
        l->addWidget(
            new QLabel(QStringLiteral("Enter URL list in the text box below. Enter one URL per line."), listFrame), 0,
            0, 1, 3);
        l->addWidget(txtURLList, 1, 0, 1, 3);
        l->addWidget(new QLabel(QStringLiteral("Generate File Name From:"), listFrame), 2, 0);
        l->addWidget(cboFileGenerator1, 2, 1);
        l->addWidget(cmdAddURLs, 2, 2);
        l->setColumnStretch(1, 1);
    }

    auto* outputFrame = new QGroupBox(QStringLiteral("Output"), this);
    txtOutputFolder = new QLineEdit(outputFrame);
    cmdBrowseForFolder = plainButton(QStringLiteral("Browse"), outputFrame);
    {
        auto* l = new QGridLayout(outputFrame);
        l->addWidget(
            new QLabel(QStringLiteral("Enter the output folder where images files will be saved."), outputFrame), 0, 0,
            1, 2);
        l->addWidget(txtOutputFolder, 1, 0);
        l->addWidget(cmdBrowseForFolder, 1, 1);
    }

    cmdOK = plainButton(QStringLiteral("OK"), this);
    cmdCancel = plainButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(fileFrame);
    // Only the paste frame stretches, so extra height in a resized window goes to the URL text
    // box.
    main->addWidget(listFrame, 1);
    main->addWidget(outputFrame);
    main->addLayout(buttons);
    resize(560, 600);

    connect(cmdBrowse, &QPushButton::clicked, this, &frmLoad::cmdBrowse_Click);
    connect(cmdLoadFile, &QPushButton::clicked, this, &frmLoad::cmdLoadFile_Click);
    connect(cmdAddURLs, &QPushButton::clicked, this, &frmLoad::cmdAddURLs_Click);
    connect(cmdBrowseForFolder, &QPushButton::clicked, this, &frmLoad::cmdBrowseForFolder_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmLoad::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLoad::cmdCancel_Click);
}

void frmLoad::Form_Load()
{
    // The window takes its owner's icon when it has one; with no owner it keeps the default.
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    optFormat1->setChecked(true);
    fillGenerators(cboFileGenerator, settings().OutputGenerator);
    fillGenerators(cboFileGenerator1, settings().OutputGenerator1);
    txtOutputFolder->setText(settings().OutputFolder);
    // Load File stays off until Browse puts a name in the box: typing a name alone does not enable
    // it, because no text-change handler is connected.
    cmdLoadFile->setEnabled(false);
}

// The first option and the case where none is checked both give 0.
int frmLoad::selectedFormat() const
{
    if (optFormat2->isChecked()) return 1;
    if (optFormat3->isChecked()) return 2;
    return 0;
}

// Disabling the dialog disables every child, so no second load or add can start during the
// processEvents calls. Each setBusy(true) must be followed by setBusy(false): the override cursor
// is a stack, and an unmatched push leaves the wait cursor up.
void frmLoad::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Numbering continues from the rows already in the list: with 10 rows present, the first new row
// gets 11 and the next 12.
void frmLoad::appendRows(const QList<urllist::ListRecord>& rows)
{
    QList<QTreeWidgetItem*> block;
    QTreeWidgetItem* last = nullptr;
    int n = m_links->topLevelItemCount();
    EventPump pump;
    for (const urllist::ListRecord& r : rows) {
        last = NewLinkRow(++n, r.id, r.url);
        block.append(last);
        // A full block of kBlockRows goes into the list even when the pump is not yet due, so the
        // list grows steadily during long runs.
        if (block.size() >= kBlockRows) AppendLinkRows(m_links, block);
        // The block is flushed before pumping so that `last` is already in the tree when
        // scrollToItem is asked to show it.
        if (!pump.due()) continue;
        AppendLinkRows(m_links, block);
        // While events run, the window is disabled and reject refuses to close it, so user input
        // cannot end the dialog in the middle of the loop.
        pump.pump([&] {
            QCoreApplication::processEvents();
            m_links->scrollToItem(last);
        });
    }
    // Adds the final partial block. `last` stays null when `rows` is empty, so an empty input does
    // not scroll.
    AppendLinkRows(m_links, block);
    if (last) m_links->scrollToItem(last);
}

void frmLoad::cmdBrowse_Click()
{
    FileDialogRequest request;
    request.owner = this;
    request.title = QStringLiteral("Open URL List File");
    request.filter = kListFileFilter;
    request.filterIndex = 2;
    const FileDialogResult result = dialogs().openFile(request);
    // A cancelled dialog or an empty name leaves the current box text and the button state
    // unchanged.
    if (!result.accepted || result.fileName.isEmpty()) return;
    txtFilename->setText(result.fileName);
    cmdLoadFile->setEnabled(!txtFilename->text().isEmpty());
}

void frmLoad::cmdLoadFile_Click()
{
    // The trimmed name is written back into the box, so the user sees the exact path that is
    // checked.
    txtFilename->setText(vb::Trim(txtFilename->text()));
    const QString fileName = txtFilename->text();
    // A blank name or a missing file returns with no message and with Load File still enabled.
    if (fileName.isEmpty() || !FileExists(fileName)) return;

    cmdLoadFile->setEnabled(false);
    setBusy(true);
    // Lets the disabled state and the wait cursor paint before the read, which can take a while.
    QCoreApplication::processEvents();

    const int generator = cboFileGenerator->currentIndex();
    // The generator is stored before the read, so the choice is kept even when the file turns out
    // to be unreadable.
    saveGenerator("OutputGenerator", &Settings::OutputGenerator, generator);
    const QStringList ignore = urllist::splitIgnoreList(settings().IgnoreFiles);

    // Only an Ok read adds rows. Missing (for example, a file removed since the check above) adds
    // nothing and shows no message.
    const urllist::ReadResult read = urllist::readListFile(fileName);
    if (read.status == urllist::ReadStatus::Ok) {
        appendRows(urllist::recordsFromFileText(
            read.text, urllist::formatFromIndex(selectedFormat()), urllist::generatorFromIndex(generator), ignore));
    }

    // The name is cleared and rowsAdded runs on every outcome, including a failed read. Load File
    // stays off until the next Browse.
    txtFilename->clear();
    if (m_rowsAdded) m_rowsAdded();
    setBusy(false);
    // The message is shown after setBusy(false), so the window is enabled and the normal cursor is
    // back while it is open.
    if (read.status == urllist::ReadStatus::Unreadable)
        dialogs().msgBox(this, QStringLiteral("The URL list file could not be read:\n") + fileName + u'\n' + read.error,
            vbOKOnly | vbExclamation, QString());
}

void frmLoad::cmdAddURLs_Click()
{
    txtURLList->setPlainText(vb::Trim(txtURLList->toPlainText()));
    // Text made only of what vb::Trim strips counts as empty and adds nothing.
    if (txtURLList->toPlainText().isEmpty()) return;

    setBusy(true);
    QCoreApplication::processEvents();

    const int generator = cboFileGenerator1->currentIndex();
    saveGenerator("OutputGenerator1", &Settings::OutputGenerator1, generator);
    const QStringList ignore = urllist::splitIgnoreList(settings().IgnoreFiles);
    appendRows(
        urllist::recordsFromPastedText(txtURLList->toPlainText(), urllist::generatorFromIndex(generator), ignore));

    // The pasted text is cleared after it is added, so pressing Add URLs again cannot add the same
    // addresses twice.
    txtURLList->clear();
    if (m_rowsAdded) m_rowsAdded();
    setBusy(false);
    QCoreApplication::processEvents();
}

void frmLoad::cmdBrowseForFolder_Click()
{
    QString start = ResolveOutputFolder(vb::Trim(txtOutputFolder->text()));
    // With an empty or unresolvable box, the browser starts in the "Snapshots" folder under the
    // application folder.
    if (start.isEmpty()) start = CleanFolderPath(AppFolder()) + QStringLiteral("Snapshots");
    const QString folder = BrowseForFolder(QStringLiteral("Select folder"), start, 17, true, false, this);
    // A cancelled browse leaves the box as it was; a chosen folder gets a trailing separator from
    // AddBackslash.
    if (!folder.isEmpty()) txtOutputFolder->setText(AddBackslash(folder));
}

void frmLoad::cmdOK_Click()
{
    // OutputFolderFromBox is given the current setting as its fallback for the typed text.
    const QString folder = OutputFolderFromBox(vb::Trim(txtOutputFolder->text()), settings().OutputFolder);
    // The in-memory folder is set before the store write. If the write throws, the message is
    // shown and the window stays open, with the new folder already in settings().
    settings().OutputFolder = folder;
    try {
        WriteAppSetting(QStringLiteral("OutputFolder"), automation::Variant(folder));
    } catch (const VbError& e) {
        dialogs().msgBox(this, e.description(), vbOKOnly | vbExclamation, QString());
        return;
    }
    accept();
}

void frmLoad::cmdCancel_Click()
{
    reject();
}

void frmLoad::reject()
{
    // QDialog routes Escape and the title-bar close through reject, so all three are ignored while
    // rows are being added.
    if (m_busy) return;
    QDialog::reject();
}

} // namespace app
