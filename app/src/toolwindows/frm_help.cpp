// The help and About windows.
#include "toolwindows/frm_help.h"

#include "app_info.h"
#include "dialogs/dialog_provider.h"
#include "module/general.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#ifndef TAVRINE_VERSION_MAJOR
#error "the build passes the program's version"
#endif

namespace app {

frmHelp::frmHelp(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help"));
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // Links are followed here: only web addresses leave the window, and only for the desktop's browser.
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, &frmHelp::linkClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser);
    resize(700, 520);
    Form_Load();
}

QString frmHelp::helpFile()
{
    return AppFolder() + QStringLiteral("Help.html");
}

void frmHelp::Form_Load()
{
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    const QString file = helpFile();
    if (QFileInfo(file).isFile()) {
        WebBrowser->setSource(QUrl::fromLocalFile(file));
    } else {
        WebBrowser->setHtml(QStringLiteral("<html><body><h2>Help is not available</h2>"
                                           "<p>The help page could not be found:</p><p><code>%1</code></p>"
                                           "</body></html>")
                                .arg(file.toHtmlEscaped()));
    }
}

void frmHelp::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        dialogs().openUrl(url);
        return;
    }
    // A place on the page itself.
    if (url.scheme().isEmpty() && url.path().isEmpty() && !url.fragment().isEmpty())
        WebBrowser->scrollToAnchor(url.fragment());
}

QString versionText(int major, int minor, int revision)
{
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + kDisplayName);
    if (owner) setWindowIcon(owner->windowIcon());
    lblTitle = new QLabel(kDisplayName, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(versionText(TAVRINE_VERSION_MAJOR, TAVRINE_VERSION_MINOR, TAVRINE_VERSION_PATCH), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* icon = new QLabel(this);
    if (owner) icon->setPixmap(owner->windowIcon().pixmap(48, 48));
    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(360, 140);
}

} // namespace app
