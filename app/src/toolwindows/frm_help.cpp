// The help and About windows.
#include "toolwindows/frm_help.h"

#include "app_info.h"
#include "dialogs/dialog_provider.h"
#include "module/general.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TAVRINE_VERSION_MAJOR
#error "the build passes the program's version"
#endif

Q_LOGGING_CATEGORY(lcHelp, "tavrine.app.help")

namespace app {

namespace {

// The help page's browser: what the page names (its images, other pages) is read only from the
// program folder, only from plain files, and only up to a size; a page cannot make the window read
// a device, wait on a pipe or take in a file of any size from anywhere.
class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl base = source().isEmpty() ? QUrl::fromLocalFile(AppFolder()) : source();
        const QUrl url = name.isRelative() ? base.resolved(name) : name;
        // The program's own compiled-in resources.
        if (url.scheme() == QLatin1String("qrc")) return QTextBrowser::loadResource(type, url);
        if (!url.isLocalFile()) return QVariant(QByteArray());
        QByteArray bytes;
        QString why;
        if (!frmHelp::readResource(url.toLocalFile(), &bytes, &why)) {
            qCInfo(lcHelp).noquote() << "not shown:" << why;
            // Empty, not nothing: given nothing, the document reads the file itself.
            return QVariant(QByteArray());
        }
        return bytes;
    }
};

} // namespace

bool frmHelp::readResource(const QString& path, QByteArray* bytes, QString* why)
{
    auto refuse = [&](const QString& reason) {
        if (why) *why = u'"' + path + QStringLiteral("\" ") + reason;
        return false;
    };
    const QString folder = QFileInfo(AppFolder()).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || real.isEmpty()) return refuse(QStringLiteral("cannot be found"));
    if (!real.startsWith(folder + u'/')) return refuse(QStringLiteral("is not in the program folder"));
    // Opened without waiting (a pipe would wait for a writer) and checked on the open file itself.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("is not a plain file"));
    }
    if (st.st_size > kResourceLimit) {
        ::close(fd);
        return refuse(QStringLiteral("is larger than %1 bytes").arg(kResourceLimit));
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // a file that shrank meanwhile: what was there
        got += n;
    }
    ::close(fd);
    data.truncate(got);
    *bytes = std::move(data);
    return true;
}

frmHelp::frmHelp(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help"));
    WebBrowser = new HelpBrowser(this);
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
