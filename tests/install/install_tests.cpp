// The program as a user installs it. The commands of the README's install section run against the
// current build: `cmake --install` into a temporary prefix, and the Debian package made by cpack and
// unpacked with dpkg-deb into a temporary folder (never installed into the system). Each copy is
// started offscreen without LD_LIBRARY_PATH and must register its four components from its own
// lib/tavrine-pro/; then a batch of two pages served on loopback runs through the installed
// components. Nothing is written into the build tree.
#include "batch/batch_run.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/registry_access.h"
#include "settings/settings.h"

#include "browser_watch.h"
#include "page_server.h"
#include "test_env.h"

#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "pagegrab_typelib.h"
#include "registry/store.h"
#include "tessaro_typelib.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testenv::waitFor;

const QString kBuildDir = QStringLiteral(TAVRINE_BUILD_DIR);

struct Component {
    std::string_view progId;
    const char* library;
};
const Component kComponents[] = {
    {typelib::mirovex::kProgId, "mirovexlib.so"},
    {typelib::lumivane::kProgId, "lumivane.so"},
    {typelib::tessaro::kProgId, "tessaro.so"},
    {typelib::pagegrab::kProgId, "pagegrab.so"},
};

struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("did not finish: ") + program;
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// The lines of the README's install section that are commands.
QStringList readmeInstallCommands()
{
    QFile f(testenv::sourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## Install"));
    if (start < 0) return {};
    qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    const QString section = text.mid(start, end < 0 ? -1 : end - start);
    QStringList commands;
    bool inBlock = false;
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("```"))) {
            inBlock = !inBlock;
            continue;
        }
        if (inBlock && !line.trimmed().isEmpty()) commands << line.trimmed();
    }
    return commands;
}

// A README command as words, with the release build folder replaced by the current build.
QStringList words(const QString& command)
{
    QStringList w = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : w)
        word.replace(QStringLiteral("build/release"), kBuildDir);
    return w;
}

// Where the private registry says a ProgID's library lives; empty when it is not registered.
QString registeredLibrary(const QString& registryFile, std::string_view progId)
{
    registry::Store store(registryFile.toStdString());
    registry::Value clsid, path;
    if (store.getValue(registry::Root::ClassesRoot, std::string(progId) + "\\CLSID", "", &clsid)
        != registry::Status::Ok)
        return {};
    if (store.getValue(registry::Root::ClassesRoot, "CLSID\\" + clsid.text + "\\InprocServer32", "", &path)
        != registry::Status::Ok)
        return {};
    return QString::fromStdString(path.text);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Starts the program at `root`/bin offscreen with its own registry and program folder and no
// LD_LIBRARY_PATH; checks it keeps running, registers the four components from `root`/lib/tavrine-pro
// and seeds the program folder from `root`/share/tavrine-pro.
void startsAndRegisters(const QString& root, const QString& registryFile)
{
    const QString appFolder = testenv::makeTempDir(QStringLiteral("installed-app"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("TAVRINE_SHARE_DIR"));
    env.remove(QStringLiteral("TAVRINE_TEST_BIN"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRINE_REGISTRY"), registryFile);
    env.insert(QStringLiteral("TAVRINE_APP_FOLDER"), appFolder);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(root + QStringLiteral("/bin/tavrine-pro"), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    const QString libFolder = QDir::cleanPath(root + QStringLiteral("/lib/tavrine-pro"));
    auto allRegistered = [&] {
        for (const Component& c : kComponents)
            if (registeredLibrary(registryFile, c.progId) != libFolder + QLatin1Char('/') + QLatin1String(c.library))
                return false;
        return true;
    };
    // Registration comes before the main window; a second more shows the window's load survives.
    const bool registered
        = waitFor([&] { return allRegistered() || program.state() != QProcess::Running; }, 60000) && allRegistered();
    waitFor([] { return false; }, 1000);
    const bool running = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    const std::string output = QString::fromLocal8Bit(program.readAll()).toStdString();
    EXPECT_TRUE(running) << "the program ended by itself:\n" << output;
    EXPECT_TRUE(registered) << output;
    for (const Component& c : kComponents)
        EXPECT_EQ(registeredLibrary(registryFile, c.progId).toStdString(),
            (libFolder + QLatin1Char('/') + QLatin1String(c.library)).toStdString());
    // The program folder holds the installed resources.
    for (const QString& name : app::ResourceFileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray installed = fileHash(root + QStringLiteral("/share/tavrine-pro/") + name);
        ASSERT_FALSE(installed.isEmpty());
        EXPECT_EQ(fileHash(appFolder + QLatin1Char('/') + name), installed);
    }
}

// Every file of an installed tree, relative to its root.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList expectedFiles()
{
    QStringList files = {QStringLiteral("bin/tavrine-pro"), QStringLiteral("share/applications/tavrine-pro.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/tavrine-pro.svg"),
        QStringLiteral("lib/tavrine-pro/libtavrine_automation.so"),
        QStringLiteral("lib/tavrine-pro/libtavrine_registry.so"),
        QStringLiteral("lib/tavrine-pro/libtavrine_files.so")};
    for (const Component& c : kComponents)
        files << QStringLiteral("lib/tavrine-pro/") + QLatin1String(c.library);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/tavrine-pro.png").arg(size);
    for (const QString& name : app::ResourceFileNames())
        files << QStringLiteral("share/tavrine-pro/") + name;
    files.sort();
    return files;
}

TEST(Install, ReadmeSectionIsTwoInstallsOfTheReleaseBuild)
{
    const QStringList commands = readmeInstallCommands();
    ASSERT_EQ(commands.size(), 3) << commands.join('\n').toStdString();
    EXPECT_EQ(commands[0], QStringLiteral("cmake --install build/release --prefix ~/.local"));
    EXPECT_TRUE(commands[1].startsWith(QStringLiteral("cpack -G DEB --config build/release/CPackConfig.cmake -B ")));
    EXPECT_TRUE(commands[2].startsWith(QStringLiteral("sudo apt install ./build/release/packages/tavrine-pro_")));
}

TEST(Install, AnyPrefixGivesAWorkingProgram)
{
    const QStringList commands = readmeInstallCommands();
    ASSERT_FALSE(commands.isEmpty());
    const QString prefix = testenv::makeTempDir(QStringLiteral("prefix")) + QStringLiteral("/any where");
    QStringList install = words(commands[0]);
    ASSERT_EQ(install.size(), 5);
    ASSERT_EQ(install[3], QStringLiteral("--prefix"));
    install[4] = prefix; // the README's ~/.local
    const QStringList buildBefore = filesBelow(kBuildDir + QStringLiteral("/bin"));
    const Outcome installed = run(QStringLiteral(TAVRINE_CMAKE_COMMAND), install.mid(1));
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    EXPECT_EQ(filesBelow(kBuildDir + QStringLiteral("/bin")), buildBefore);

    // The program, its private libraries, resources, desktop entry and icons; no test, benchmark,
    // test double or build tool.
    EXPECT_EQ(filesBelow(prefix), expectedFiles());
    // Relative search paths only: the installed copy does not lean on the build tree.
    for (const QString& binary : {QStringLiteral("bin/tavrine-pro"), QStringLiteral("lib/tavrine-pro/pagegrab.so"),
             QStringLiteral("lib/tavrine-pro/libtavrine_automation.so")}) {
        SCOPED_TRACE(binary.toStdString());
        const Outcome dynamic
            = run(QStringLiteral("readelf"), {QStringLiteral("-d"), prefix + QLatin1Char('/') + binary});
        ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output.toStdString();
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("\\((?:RUNPATH|RPATH)\\).*\\[(.*)\\]")).match(dynamic.output);
        ASSERT_TRUE(m.hasMatch()) << dynamic.output.toStdString();
        EXPECT_EQ(m.captured(1),
            binary.startsWith(QLatin1String("bin/")) ? QStringLiteral("$ORIGIN/../lib/tavrine-pro")
                                                     : QStringLiteral("$ORIGIN"));
    }

    // The desktop entry passes the freedesktop validator and names the installed program and icon.
    const QString entry = prefix + QStringLiteral("/share/applications/tavrine-pro.desktop");
    const Outcome validated = run(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_NE(validated.exitCode, -1) << "desktop-file-validate is missing: run scripts/setup";
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_FALSE(validated.output.contains(QStringLiteral("error"))) << validated.output.toStdString();
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entryFile.readAll());
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nExec=tavrine-pro\n")));
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=tavrine-pro\n")));
    // The icon theme finds the icon at every size it looks for, and the scalable one.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImageReader reader(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/tavrine-pro.png").arg(size));
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage icon = reader.read();
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0); // transparent corner
        EXPECT_EQ(qAlpha(icon.pixel(size * 20 / 64, size * 30 / 64)), 255); // the page
    }
    QFile svg(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/tavrine-pro.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int shapes = 0;
    QString rootName, viewBox;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (rootName.isEmpty()) {
            rootName = xml.name().toString();
            viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
        } else {
            ++shapes;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rootName, QStringLiteral("svg"));
    EXPECT_EQ(viewBox, QStringLiteral("0 0 64 64"));
    EXPECT_GT(shapes, 3);
    // Qt's own SVG reader draws the scalable icon as the 64 pixel PNG shows it.
    QImageReader svgReader(svg.fileName());
    svgReader.setScaledSize(QSize(64, 64));
    const QImage fromSvg = svgReader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage png = QImage(prefix + QStringLiteral("/share/icons/hicolor/64x64/apps/tavrine-pro.png"))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(fromSvg.size(), QSize(64, 64)) << svgReader.errorString().toStdString();
    ASSERT_EQ(png.size(), QSize(64, 64));
    long difference = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = fromSvg.pixel(x, y), b = png.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                + std::abs(qAlpha(a) - qAlpha(b));
        }
    EXPECT_LT(double(difference) / (64 * 64 * 4), 3.0) << "mean difference per channel";

    // The installed program starts and registers its components, into the registry this test uses.
    const QString registryFile = QString::fromLocal8Bit(qgetenv("TAVRINE_REGISTRY"));
    ASSERT_FALSE(registryFile.isEmpty());
    startsAndRegisters(prefix, registryFile);
    if (HasFailure()) return;

    // A batch of two pages through the components the installed program registered.
    ASSERT_FALSE(app::ResolveFreeImagePath().isEmpty()) << "FreeImage is not installed";
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");
    batchtest::PageServer server;
    server.addPage("/one", "<html><body style='background:#c00000;height:900px'>one</body></html>");
    server.addPage("/two", "<html><body style='background:#0000c0;height:900px'>two</body></html>");
    ASSERT_TRUE(server.start());
    app::WriteAppSetting(QStringLiteral("Timeout"), automation::Variant(int32_t(20000)));
    app::WriteAppSetting(QStringLiteral("ImageType"), automation::Variant(int32_t(0)));
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    testenv::BrowserWatch browsers;
    auto form = std::make_unique<app::frmMain>();
    ASSERT_TRUE(form->Mirovex1);
    ASSERT_TRUE(form->Lumivane1);
    ASSERT_TRUE(form->Thumbnails);
    app::registerBatchRunner();
    app::AppendLinkRow(form->lvwLinks, QStringLiteral("one"), server.url("/one"));
    app::AppendLinkRow(form->lvwLinks, QStringLiteral("two"), server.url("/two"));
    form->UpdateRowCount();
    form->cmdStart();
    const QString folder = app::settings().OutputFolder;
    for (const char* id : {"one", "two"}) {
        SCOPED_TRACE(id);
        const QImage image(folder + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".jpg"));
        EXPECT_EQ(image.size(), QSize(app::settings().ImageWidth, app::settings().ImageHeight));
    }
    EXPECT_EQ(form->lvwLinks->row(1)->text(app::kColStatus), QStringLiteral("Successfull snapshot"));
    EXPECT_EQ(form->lvwLinks->row(2)->text(app::kColStatus), QStringLiteral("Successfull snapshot"));
    EXPECT_EQ(form->lblSuccessCount->text(), QStringLiteral("2"));
    EXPECT_TRUE(dialogs.log().empty());
    // The components in this process are the installed copies.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    for (const Component& c : kComponents)
        EXPECT_TRUE(mapped.contains(QDir::cleanPath(prefix + QStringLiteral("/lib/tavrine-pro/")) + QLatin1Char('/')
            + QLatin1String(c.library)))
            << c.library;
    form.reset();
    EXPECT_TRUE(waitFor([&] { return browsers.left().empty(); }, 15000));
}

TEST(Install, DebianPackageListsItsDependenciesAndRunsUnpacked)
{
    const QStringList commands = readmeInstallCommands();
    ASSERT_EQ(commands.size(), 3);
    const QString work = testenv::makeTempDir(QStringLiteral("package"));
    QStringList cpack = words(commands[1]);
    ASSERT_GE(cpack.size(), 7);
    ASSERT_EQ(cpack[5], QStringLiteral("-B"));
    cpack[6] = work; // the package and cpack's staging go to the temporary folder, not the build tree
    const QStringList buildTop = QDir(kBuildDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Outcome packed = run(QStringLiteral(TAVRINE_CPACK_COMMAND), cpack.mid(1), 180000);
    ASSERT_EQ(packed.exitCode, 0) << packed.output.toStdString();
    EXPECT_EQ(QDir(kBuildDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), buildTop);
    // The README installs the file it names.
    const QString named = commands[2].section(QLatin1Char('/'), -1);
    const QString deb = work + QLatin1Char('/') + named;
    ASSERT_TRUE(QFileInfo(deb).isFile()) << named.toStdString() << " not among "
                                         << QDir(work).entryList(QDir::Files).join(' ').toStdString();

    const Outcome info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    QSet<QString> depends;
    for (const QString& d : info.output.trimmed().split(QLatin1Char(',')))
        depends << d.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char* package : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libfreeimage3", "libtiff6", "libgif7",
             "zlib1g", "chromium", "libc6"})
        EXPECT_TRUE(depends.contains(QLatin1String(package))) << package << " not in " << info.output.toStdString();
    const Outcome fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb});
    EXPECT_TRUE(fields.output.contains(QStringLiteral("Package: tavrine-pro"))) << fields.output.toStdString();

    // Unpacked (never installed), the program under usr/ starts and registers its own components.
    const QString unpacked = testenv::makeTempDir(QStringLiteral("unpacked"));
    const Outcome extracted = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output.toStdString();
    EXPECT_EQ(filesBelow(unpacked + QStringLiteral("/usr")), expectedFiles());
    startsAndRegisters(unpacked + QStringLiteral("/usr"),
        testenv::makeTempDir(QStringLiteral("package-registry")) + QStringLiteral("/registry"));
}

} // namespace
