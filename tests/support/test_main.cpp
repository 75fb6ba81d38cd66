// Entry point of every test executable: offscreen Qt, a private registry and app folder, GoogleTest.
#include "test_env.h"

#include <QApplication>
#include <QByteArray>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Nothing a test does may touch the user's own files or need a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QByteArray root = testenv::tempRoot().toLocal8Bit();
    if (!std::getenv("TAVRINE_KEEP_ENV")) {
        setenv("TAVRINE_REGISTRY", (root + "/registry").constData(), 1);
        setenv("TAVRINE_APP_FOLDER", (root + "/app").constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests only: no Qt application needed for that.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests")) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
