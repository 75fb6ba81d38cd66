// Shared helpers of the viewer tests: sample image files and a model with a known client size.
#pragma once

#include "core/viewer_model.h"
#include "sample_files.h"
#include "test_env.h"

#include <QImage>
#include <QString>

namespace viewertest {

/// A w x h PNG whose pixel (x, y) is rgb(x mod 256, y mod 256, 77).
inline QString pngFile(int w, int h, const QString& name)
{
    static const QString dir = testenv::makeTempDir(QStringLiteral("viewer"));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    const QString path = dir + "/" + name;
    samples::writeFile(path, samples::encodeWithQt(image, "PNG"));
    return path;
}

/// A file with a supported extension that holds no image.
inline QString corruptFile(const QString& name)
{
    static const QString dir = testenv::makeTempDir(QStringLiteral("corrupt"));
    const QString path = dir + "/" + name;
    samples::writeFile(path, QByteArray("\x89PNG\r\n\x1A\n", 8) + " and then nothing of an image");
    return path;
}

/// A model with a 200 x 150 client area that has painted once (scroll bars set up).
inline void prepare(lumivane::ViewerModel& m, int clientW = 200, int clientH = 150)
{
    m.setClientSize(clientW, clientH);
    QImage canvas;
    m.render(canvas);
}

inline void paint(lumivane::ViewerModel& m)
{
    QImage canvas;
    m.render(canvas);
}

/// Pixel (0, 0) red byte of the current image: the marker the undo tests write.
inline int marker(const lumivane::ViewerModel& m)
{
    gdiplus::Argb c = 0;
    if (!m.image() || m.image()->getPixel(0, 0, &c) != gdiplus::Status::Ok) return -1;
    return gdiplus::redOf(c);
}

/// A recorded edit: writes `value` into pixel (0, 0) and commits.
inline void markEdit(lumivane::ViewerModel& m, int value)
{
    if (gdiplus::Bitmap* b = m.mutableImage()) b->setPixel(0, 0, gdiplus::makeArgb(255, value, 0, 0));
    m.CommitEdit();
}

} // namespace viewertest
