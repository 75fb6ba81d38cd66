// The help window (the help page beside the program) and the About box.
#pragma once

#include <QDialog>

class QByteArray;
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

    /// The most a page, or a picture on it, may take.
    static constexpr qint64 kResourceLimit = 16 * 1024 * 1024;
    /// Reads what the help page names: only a plain file of at most kResourceLimit bytes whose real
    /// place is inside the program folder. False, with the reason, for anything else.
    static bool readResource(const QString& path, QByteArray* bytes, QString* why = nullptr);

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
