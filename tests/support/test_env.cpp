// Test environment shared by every test executable.
#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>

namespace testenv {

namespace {
QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavrine-test-XXXXXX"));
    return dir;
}
} // namespace

QString tempRoot()
{
    return root().path();
}

QString makeTempDir(const QString& name)
{
    static std::atomic<int> counter {0};
    const QString path = tempRoot() + QLatin1Char('/') + name + QString::number(counter++);
    QDir().mkpath(path);
    return path;
}

QString binDir()
{
    // Tests are built into the same folder as the program and the component libraries.
    if (const char* v = std::getenv("TAVRINE_TEST_BIN")) return QString::fromLocal8Bit(v);
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString sourceDir()
{
    if (const char* v = std::getenv("TAVRINE_SOURCE_DIR")) return QString::fromLocal8Bit(v);
    return QStringLiteral(TAVRINE_SOURCE_DIR);
}

} // namespace testenv
