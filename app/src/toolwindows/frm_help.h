// The help window (the help page beside the program) and the About box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace app {

class frmHelp : public QDialog {
    Q_OBJECT
public:
    explicit frmHelp(QWidget* owner = nullptr);

    QTextBrowser* WebBrowser = nullptr;

    /// The help page: the program folder followed by "Help.html".
    static QString helpFile();

private:
    void Form_Load();
    void linkClicked(const QUrl& url);
};

/// "Version " and the three parts of a version, joined by ".".
QString versionText(int major, int minor, int revision);

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* cmdOK = nullptr;
};

} // namespace app
