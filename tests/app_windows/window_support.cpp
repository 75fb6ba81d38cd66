// Shared set-up of the tool window tests.
#include "window_support.h"

#include "test_env.h"

#include "automation/component.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace windowstest {

// Each library is registered at most once per process. A failed registration is not remembered, so
// a later call tries it again.
bool registerLibraries(const QStringList& libraries)
{
    // The set is static, so it lasts for every test in the process. A library registered by an
    // earlier test is skipped here.
    static QSet<QString> done;
    for (const QString& lib : libraries) {
        if (done.contains(lib)) continue;
        automation::CreateError why;
        const QString path = testenv::binDir() + u'/' + lib;
        if (automation::failed(automation::registerLibrary(path.toStdString(), &why))) {
            // The first failure ends the loop, so libraries after it in the list are not
            // attempted.
            ADD_FAILURE() << lib.toStdString() << ": " << why.message;
            return false;
        }
        done.insert(lib);
    }
    return true;
}

void writeJpeg(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 80, 40));
    ASSERT_TRUE(image.save(path, "JPG")) << path.toStdString();
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

} // namespace windowstest
