// The save window: writes every row of the main window's list to a URL list file.
#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace app {

class frmSave : public QDialog {
    Q_OBJECT
public:
    /// `links` is the list whose rows are written.
    frmSave(QWidget* owner, QTreeWidget* links);

    QLineEdit* txtFilename = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QRadioButton* optFormat1 = nullptr;
    QRadioButton* optFormat2 = nullptr;
    QRadioButton* optFormat3 = nullptr;
    QProgressBar* prgProgressBar = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdBrowse_Click();
    void cmdSave_Click();
    void cmdCancel_Click();

    /// Closing is refused while a save is being written.
    void reject() override;

private:
    void buildUi();
    void Form_Load();
    void txtFilename_Change();
    /// Every control that could start or interrupt a save.
    void setControlsEnabled(bool enabled);

    QTreeWidget* m_links;
    bool m_saving = false;
};

} // namespace app
