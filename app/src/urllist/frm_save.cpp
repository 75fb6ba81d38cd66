// The save window.
#include "urllist/frm_save.h"

#include "dialogs/dialog_provider.h"
#include "main/globals.h"
#include "main/link_rows.h"
#include "module/event_pump.h"
#include "module/general.h"
#include "urllist/list_file.h"
#include "vb/vb_conv.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// Save dialog flags: prompt before overwriting, the path must exist.
constexpr int kSaveDialogFlags = 2050;

} // namespace

frmSave::frmSave(QWidget* owner, QTreeWidget* links)
    : QDialog(owner)
    , m_links(links)
{
    // buildUi must come first, since Form_Load sets the widgets it creates.
    buildUi();
    Form_Load();
}

void frmSave::buildUi()
{
    setObjectName(QStringLiteral("frmSave"));
    setWindowTitle(QStringLiteral("Save"));

    auto* frame = new QGroupBox(QStringLiteral("Save URLs"), this);
    txtFilename = new QLineEdit(frame);
    cmdBrowse = plainButton(QStringLiteral("Browse"), frame);
    // The options map to 0, 1 and 2 in this order, the same numbers kept in CurrentListFormat.
    optFormat1 = new QRadioButton(QStringLiteral("One URL per line (http://www.example.com/)"), frame);
    optFormat2
        = new QRadioButton(QStringLiteral("ID and URL separated by Pipe \"|\" (home|http://www.example.com/)"), frame);
    optFormat3
        = new QRadioButton(QStringLiteral("ID and URL separated by comma \",\" (home,http://www.example.com/)"), frame);
    prgProgressBar = new QProgressBar(frame);
    prgProgressBar->setTextVisible(false);
    {
        auto* l = new QGridLayout(frame);
        l->addWidget(new QLabel(QStringLiteral("Save URLs list to a text file."), frame), 0, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Output file name:"), frame), 1, 0, 1, 2);
        l->addWidget(txtFilename, 2, 0);
        l->addWidget(cmdBrowse, 2, 1);
        l->addWidget(new QLabel(QStringLiteral("Output File format:"), frame), 3, 0, 1, 2);
        l->addWidget(optFormat1, 4, 0, 1, 2);
        l->addWidget(optFormat2, 5, 0, 1, 2);
        l->addWidget(optFormat3, 6, 0, 1, 2);
        l->addWidget(prgProgressBar, 7, 0, 1, 2);
        l->setColumnStretch(0, 1);
    }

    cmdSave = plainButton(QStringLiteral("Save"), this);
    cmdCancel = plainButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(frame);
    main->addLayout(buttons);
    resize(520, 300);

    // Save is enabled only while the name box holds text.
    connect(txtFilename, &QLineEdit::textChanged, this, &frmSave::txtFilename_Change);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmSave::cmdBrowse_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmSave::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSave::cmdCancel_Click);
}

void frmSave::Form_Load()
{
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    cmdSave->setEnabled(false);
    optFormat1->setChecked(true);
    txtFilename->setText(CurrentListFile);
    // Called directly because setText with an unchanged (for example, empty) text emits no
    // textChanged, which would leave Save's state unset.
    txtFilename_Change();
    // Any stored format other than 1 or 2 falls back to the first option.
    switch (CurrentListFormat) {
    case 1:
        optFormat2->setChecked(true);
        break;
    case 2:
        optFormat3->setChecked(true);
        break;
    default:
        optFormat1->setChecked(true);
        break;
    }
}

void frmSave::txtFilename_Change()
{
    cmdSave->setEnabled(!txtFilename->text().isEmpty());
}

void frmSave::setControlsEnabled(bool enabled)
{
    // Cancel is disabled too, together with reject's check on m_saving, so nothing can close the
    // window while the file is being written.
    for (QWidget* w : {static_cast<QWidget*>(cmdSave), static_cast<QWidget*>(cmdCancel),
             static_cast<QWidget*>(cmdBrowse), static_cast<QWidget*>(txtFilename), static_cast<QWidget*>(optFormat1),
             static_cast<QWidget*>(optFormat2), static_cast<QWidget*>(optFormat3)})
        w->setEnabled(enabled);
}

void frmSave::cmdBrowse_Click()
{
    FileDialogRequest request;
    request.owner = this;
    request.title = QStringLiteral("Save URL List File");
    request.filter = QStringLiteral("All Files (*.*)|*.*;|Text Files (*.txt)|*.txt|");
    request.filterIndex = 2;
    request.flags = kSaveDialogFlags;
    const FileDialogResult result = dialogs().saveFile(request);
    if (!result.accepted || result.fileName.isEmpty()) return;
    txtFilename->setText(result.fileName);
}

void frmSave::cmdSave_Click()
{
    // A null or empty list returns silently, without touching the controls.
    if (!m_links || m_links->topLevelItemCount() == 0) return;
    txtFilename->setText(vb::Trim(txtFilename->text()));
    const QString fileName = txtFilename->text();
    if (fileName.isEmpty()) return;

    setControlsEnabled(false);
    const int format = optFormat2->isChecked() ? 1 : optFormat3->isChecked() ? 2 : 0;

    QList<urllist::ListRecord> records;
    const int rows = m_links->topLevelItemCount();
    records.reserve(rows);
    // Each row's ID and URL columns are copied first, so the writer works on a fixed list of
    // records rather than on the tree.
    for (int i = 0; i < rows; ++i) {
        const QTreeWidgetItem* item = m_links->topLevelItem(i);
        records.append({item->text(kColId), item->text(kColUrl)});
    }
    // The range is the row count, and the writer's stride of 1 reports every row; pump.poll
    // decides which of those reports actually repaint.
    prgProgressBar->setRange(0, rows);

    QString error;
    m_saving = true;
    // The progress, the list's scrolling and the events follow the time the save takes, not its
    // rows: each pump lays the long list out again.
    EventPump pump;
    const bool written
        = urllist::writeListFile(fileName, records, urllist::formatFromIndex(format), &error, 1, [&](int row) {
              pump.poll([&] {
                  prgProgressBar->setValue(row);
                  QCoreApplication::processEvents();
                  // `row` counts the rows written so far, starting at 1, so row - 1 is the index
                  // of the item just written. For example, after the third row, item 2 is shown.
                  if (QTreeWidgetItem* item = m_links->topLevelItem(row - 1)) m_links->scrollToItem(item);
              });
          });
    // Cleared before any message, so the window can close again after a failure.
    m_saving = false;
    if (!written) {
        // The previous file is untouched (the new one was never renamed over it); the user may
        // pick another name or cancel.
        prgProgressBar->reset();
        setControlsEnabled(true);
        // setControlsEnabled(true) turned Save on unconditionally; this ties it back to whether
        // the name box holds text.
        txtFilename_Change();
        dialogs().msgBox(this, QStringLiteral("The URL list could not be saved to\n") + fileName + u'\n' + error,
            vbOKOnly | vbExclamation, QString());
        return;
    }
    // Remembered only after a successful write, so the next time the window opens, Form_Load
    // starts from this file and format.
    CurrentListFile = fileName;
    CurrentListFormat = format;
    accept();
}

void frmSave::cmdCancel_Click()
{
    reject();
}

void frmSave::reject()
{
    // Escape and the title-bar close also go through reject, so they are ignored while the file is
    // being written.
    if (m_saving) return;
    QDialog::reject();
}

} // namespace app
