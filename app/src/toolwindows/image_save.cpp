// Saving the viewer's image under a chosen name.
#include "toolwindows/image_save.h"

#include "lumivane_typelib.h"
#include "module/hosted_control.h"

#include "files/safe_save_qt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace app {

namespace lv = typelib::lumivane;

automation::DispId viewerSaveMember(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toUpper();
    if (extension == QLatin1String("BMP") || extension == QLatin1String("DIB")) return lv::id("SaveAsBmp");
    if (extension == QLatin1String("EMF")) return lv::id("SaveAsEmf");
    if (extension == QLatin1String("GIF")) return lv::id("SaveAsGif");
    if (extension == QLatin1String("PDF")) return lv::id("SaveAsPdf");
    if (extension == QLatin1String("PNG")) return lv::id("SaveAsPng");
    if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF")) return lv::id("SaveAsTif");
    if (extension == QLatin1String("WMF")) return lv::id("SaveAsWmf");
    return lv::id("SaveAsJpg");
}

bool saveViewerImageAs(automation::Dispatch& viewer, const QString& fileName, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!viewer) return fail(QStringLiteral("The picture viewer control is not available."));
    const QFileInfo target(fileName);
    if (target.fileName().isEmpty()) return fail(QStringLiteral("No file name was given."));
    // The viewer writes into a private scratch folder beside the target, on the target's own disk:
    // a full or missing temporary folder elsewhere can neither fail the save nor lend it a reason
    // that is not about the target. The finished file is then put in place through the safe-save
    // path, so the older file stays whole until the new one is complete.
    const QString folder = target.absolutePath();
    QTemporaryDir scratch(folder + QStringLiteral("/.tavrine-save-XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("No file can be made in the folder \"%1\": %2").arg(folder, scratch.errorString()));

    const automation::DispId member = viewerSaveMember(fileName);
    if (member == lv::id("SaveAsJpg") && !putProperty(viewer, lv::id("JpgQuality"), automation::Variant(int32_t(100))))
        return fail(QStringLiteral("The JPEG quality could not be set."));
    automation::Variant result;
    // The viewer answers only whether it saved; the reason of a write that failed (a full disk) is
    // the one its save left on this thread.
    files::clearLastFailure();
    if (!callMember(viewer, member, {automation::Variant(scratch.path() + QStringLiteral("/image"))}, &result))
        return fail(QStringLiteral("The picture viewer cannot save in this format."));
    automation::HRESULT h = automation::S_OK;
    if (!result.toBool(&h) || automation::failed(h)) {
        if (const int code = files::lastFailure()) return fail(QString::fromStdString(files::errorText(code)));
        return fail(QStringLiteral("The picture viewer could not write the image."));
    }

    const QStringList written = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden);
    if (written.size() != 1) return fail(QStringLiteral("The picture viewer wrote no image file."));
    QFile image(scratch.path() + u'/' + written.front());
    if (!image.open(QIODevice::ReadOnly)) return fail(image.errorString());
    const QByteArray bytes = image.readAll();
    if (bytes.isEmpty()) return fail(QStringLiteral("The picture viewer wrote an empty file."));
    QString reason;
    if (!files::saveFile(target.absoluteFilePath(), bytes, &reason)) return fail(reason);
    return true;
}

} // namespace app
