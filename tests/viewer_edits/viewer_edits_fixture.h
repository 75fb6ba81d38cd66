// Helpers of the edit and saving tests: the control object driven by DISPID, sample files.
#pragma once

#include "test_files.h"

#include "component/lumivane_object.h"
#include "lumivane_typelib.h"
#include "test_env.h"

#include "automation/client.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>

namespace editstest {

namespace lv = typelib::lumivane;
using automation::Variant;

/// The control object and a dispatch caller over it.
struct Control {
    // The object is declared before the dispatcher, so it exists when d is built over its
    // IDispatch.
    automation::ComPtr<lumivane::LumivaneObject> object = automation::makeObject<lumivane::LumivaneObject>();
    automation::Dispatch d {automation::ComPtr<automation::IDispatch>(object.get())};

    Variant call(automation::DispId id, std::initializer_list<Variant> args = {}) { return d.call(id, args); }
    // This is the result of the call read as a boolean, for members that answer success or
    // failure.
    bool ok(automation::DispId id, std::initializer_list<Variant> args) { return d.call(id, args).toBool(); }
    // With no image loaded this returns one shared empty Bitmap, so format() and pixel() can still
    // be called.
    const gdiplus::Bitmap& image()
    {
        static const gdiplus::Bitmap kNone;
        return object->model().image() ? *object->model().image() : kNone;
    }
    gdiplus::PixelFormat format() { return image().pixelFormat(); }
    int undo() { return d.call(lv::id("GetUndo")).toInt32(); }
    QRgb pixel(int x, int y)
    {
        gdiplus::Argb c = 0;
        image().getPixel(x, y, &c);
        return c;
    }
};

inline QString folder()
{
    // A function-local static, so the process makes one folder, on the first call, and shares it
    // with every later call.
    static const QString dir = testenv::makeTempDir(QStringLiteral("edits"));
    return dir;
}

/// Writes an image with Qt's writer in a format, under any name.
inline QString writeImage(const QImage& image, const QString& name, const char* format)
{
    const QString path = folder() + "/" + name;
    // The save result is not checked, and the path is returned either way.
    image.save(path, format, 95);
    return path;
}

inline QImage filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Waits up to 30 seconds. ok is true only if the program finished with exit code 0. Standard
// output is returned whether or not that holds.
inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(30000);
    if (ok) *ok = done && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

using testfiles::readAll;

} // namespace editstest
