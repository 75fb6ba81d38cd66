// The URL list window: appends rows to the main window's list from a list file or pasted
// addresses, and sets the output folder.
#pragma once

#include "urllist/list_file.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace app {

class frmLoad : public QDialog {
    Q_OBJECT
public:
    /// `links` receives the rows; `rowsAdded` runs after every load or add (the main window
    /// updates its count and range boxes there).
    frmLoad(QWidget* owner, QTreeWidget* links, std::function<void()> rowsAdded);

    QRadioButton* optFormat1 = nullptr;
    QRadioButton* optFormat2 = nullptr;
    QRadioButton* optFormat3 = nullptr;
    QLineEdit* txtFilename = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QComboBox* cboFileGenerator = nullptr;
    QPushButton* cmdLoadFile = nullptr;
    QPlainTextEdit* txtURLList = nullptr;
    QComboBox* cboFileGenerator1 = nullptr;
    QPushButton* cmdAddURLs = nullptr;
    QLineEdit* txtOutputFolder = nullptr;
    QPushButton* cmdBrowseForFolder = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdBrowse_Click();
    void cmdLoadFile_Click();
    void cmdAddURLs_Click();
    void cmdBrowseForFolder_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    /// Closing is refused while rows are being added.
    void reject() override;

private:
    void buildUi();
    void Form_Load();
    int selectedFormat() const;
    /// Appends rows in order, pumping events and scrolling whenever a frame's time has passed.
    void appendRows(const QList<urllist::ListRecord>& rows);
    /// Keeps the window visible but inert while rows are added (hiding a modal window would end it).
    void setBusy(bool busy);

    QTreeWidget* m_links;
    std::function<void()> m_rowsAdded;
    bool m_busy = false;
};

} // namespace app
