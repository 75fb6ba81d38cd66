// Saving files the user keeps: all or nothing, never through a link, reasons for every failure.
#include "files/safe_save.h"
#include "files/safe_save_qt.h"

#include "failing_writes.h"
#include "file_size_limit.h"
#include "test_env.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using testfiles::readAll;
using testfiles::writeAll;

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char('a' + i % 23);
    return b;
}

// A disk that fills at various points of the file: before anything, inside the buffer, at a buffer
// boundary, one byte short of the end. The save fails with ENOSPC named in the reason, the earlier
// file keeps its bytes and no temporary file remains.
TEST(SafeSave, AFullDiskFailsAndKeepsTheEarlierFile)
{
    struct Case {
        qsizetype size;
        off_t allowed;
    };
    const Case cases[] = {{10, 0}, {1000, 500}, {200000, 65536}, {200000, 199999}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, room for " + std::to_string(c.allowed));
        const QString folder = testenv::makeTempDir();
        const QString target = folder + "/n0.jpg";
        ASSERT_TRUE(writeAll(target, "the earlier file"));
        QString reason;
        {
            FailingWrites full(folder.toStdString(), c.allowed);
            EXPECT_FALSE(files::saveFile(target, pattern(c.size), &reason));
        }
        EXPECT_TRUE(reason.contains("No space left on device")) << reason.toStdString();
        EXPECT_TRUE(reason.contains(target)) << reason.toStdString();
        EXPECT_EQ(readAll(target), QByteArray("the earlier file"));
        EXPECT_EQ(entries(folder), QStringList {"n0.jpg"});
    }
}

// A caller that reaches the save through a component answering only true or false reads the
// reason from the thread that saved: the last failure's errno stays until it is cleared, a save
// that succeeds leaves it, and another thread's failure is not this thread's.
TEST(SafeSave, TheLastFailureOfAThreadGivesItsReason)
{
    const QString folder = testenv::makeTempDir();
    files::clearLastFailure();
    EXPECT_EQ(files::lastFailure(), 0);
    {
        FailingWrites full(folder.toStdString(), 0);
        EXPECT_FALSE(files::saveFile(folder + "/full.png", pattern(10)));
    }
    EXPECT_EQ(files::lastFailure(), ENOSPC);
    EXPECT_EQ(files::errorText(files::lastFailure()), "No space left on device");
    EXPECT_TRUE(files::saveFile(folder + "/fine.png", pattern(10)));
    EXPECT_EQ(files::lastFailure(), ENOSPC);
    files::clearLastFailure();
    std::thread([&] { EXPECT_FALSE(files::saveFile(folder + "/missing/x.png", pattern(10))); }).join();
    EXPECT_EQ(files::lastFailure(), 0);
    EXPECT_FALSE(files::saveFile(folder + "/" + QString(300, u'n'), pattern(10)));
    EXPECT_EQ(files::lastFailure(), ENAMETOOLONG);
}

// The same with the system's own file-size limit instead of the seam (EFBIG from write(2)).
TEST(SafeSave, AFileSizeLimitFailsTheSaveToo)
{
    const QString folder = testenv::makeTempDir();
    const QString target = folder + "/list.txt";
    ASSERT_TRUE(writeAll(target, "old list"));
    QString reason;
    {
        testenv::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(files::saveFile(target, pattern(100000), &reason));
    }
    EXPECT_TRUE(reason.contains("File too large")) << reason.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("old list"));
    EXPECT_EQ(entries(folder), QStringList {"list.txt"});
}

// A link at the destination is replaced, never written through: its target keeps its bytes and a
// dangling link's target is never created.
TEST(SafeSave, ALinkAtTheDestinationIsReplacedNotFollowed)
{
    struct Case {
        const char* name;
        bool dangling;
    };
    for (const Case& c : {Case {"to a file", false}, Case {"dangling", true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::makeTempDir();
        const QString elsewhere = testenv::makeTempDir();
        const QString victim = elsewhere + "/victim";
        if (!c.dangling) {
            ASSERT_TRUE(writeAll(victim, "someone else's file"));
        }
        const QString target = folder + "/n0.jpg";
        ASSERT_TRUE(QFile::link(victim, target));
        QString reason;
        EXPECT_TRUE(files::saveFile(target, "new image", &reason)) << reason.toStdString();
        const QFileInfo out(target);
        EXPECT_FALSE(out.isSymLink());
        EXPECT_TRUE(out.isFile());
        EXPECT_EQ(readAll(target), QByteArray("new image"));
        if (c.dangling)
            EXPECT_FALSE(QFileInfo::exists(victim));
        else
            EXPECT_EQ(readAll(victim), QByteArray("someone else's file"));
        EXPECT_EQ(entries(elsewhere), c.dangling ? QStringList {} : QStringList {"victim"});
    }
}

// Failures before any byte is written: each one names its cause, leaves no file behind.
TEST(SafeSave, FailuresSayWhy)
{
    const QString folder = testenv::makeTempDir();
    ASSERT_TRUE(QDir(folder).mkdir("sub"));
    struct Case {
        QString target;
        const char* reason;
        int code;
    };
    const Case cases[] = {
        {folder + "/" + QString(300, 'x') + ".jpg",
            "the file name is 304 bytes long and this file system allows at most 255", ENAMETOOLONG},
        {folder + "/missing/n0.jpg", "is missing", ENOENT},
        {folder + "/sub", "Is a directory", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        files::SafeSave file(files::localPath(c.target));
        const bool ok = file.open() && file.write("bytes") && file.commit();
        EXPECT_FALSE(ok);
        EXPECT_EQ(file.errorCode(), c.code);
        EXPECT_NE(file.errorString().find(c.reason), std::string::npos) << file.errorString();
        EXPECT_EQ(entries(folder), QStringList {"sub"});
    }
}

// A 255-byte name (the longest allowed) still saves: the temporary name is cut to fit.
TEST(SafeSave, TheLongestAllowedNameSaves)
{
    const QString folder = testenv::makeTempDir();
    const QString target = folder + "/" + QString(251, 'y') + ".png";
    QString reason;
    EXPECT_TRUE(files::saveFile(target, "png", &reason)) << reason.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("png"));
    EXPECT_EQ(entries(folder).size(), 1);
}

// A replaced file keeps its permissions; a new one gets the usual ones (umask applied).
TEST(SafeSave, PermissionsOfReplacedAndNewFiles)
{
    const QString folder = testenv::makeTempDir();
    const QString kept = folder + "/kept";
    ASSERT_TRUE(writeAll(kept, "x"));
    ASSERT_EQ(::chmod(files::localPath(kept).c_str(), 0640), 0);
    ASSERT_TRUE(files::saveFile(kept, "y"));
    struct stat st { };
    ASSERT_EQ(::stat(files::localPath(kept).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(files::saveFile(folder + "/new", "z"));
    ::umask(mask);
    ASSERT_EQ(::stat(files::localPath(folder + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A replaced program loses set-user-ID and set-group-ID: the new contents are not granted the
// right to run as the file's owner or group. The other bits stay.
TEST(SafeSave, ReplacedFilesLoseSetUserAndGroupId)
{
    const struct {
        mode_t before, after;
    } cases[] = {{04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 01644}, {0700, 0700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.before);
        const QString folder = testenv::makeTempDir();
        const QString target = folder + "/tool";
        ASSERT_TRUE(writeAll(target, "old"));
        ASSERT_EQ(::chmod(files::localPath(target).c_str(), c.before), 0);
        struct stat st { };
        ASSERT_EQ(::stat(files::localPath(target).c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 07777, c.before); // the bits were really set
        QString reason;
        ASSERT_TRUE(files::saveFile(target, "new", &reason)) << reason.toStdString();
        ASSERT_EQ(::stat(files::localPath(target).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(readAll(target), QByteArray("new"));
    }
}

// A named pipe, a socket or a device node at the name is refused and stays what it was: a save
// never puts a file in place of something that is not one.
TEST(SafeSave, SpecialFilesAtTheDestinationAreRefused)
{
    const struct {
        const char* name;
        mode_t type;
        const char* reason;
    } cases[] = {
        {"pipe", S_IFIFO, "it is a named pipe, not a file"},
        {"socket", S_IFSOCK, "it is a socket, not a file"},
        {"null", S_IFCHR, "it is a device, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::makeTempDir();
        const QString target = folder + "/" + c.name + ".jpg";
        const std::string local = files::localPath(target);
        int made = -1;
        if (c.type == S_IFIFO) {
            made = ::mkfifo(local.c_str(), 0644);
        } else if (c.type == S_IFSOCK) {
            // A socket bound at the name (the file stays after the descriptor closes).
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(local.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, local.c_str(), local.size() + 1);
            made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(fd);
        } else {
            made = ::mknod(local.c_str(), S_IFCHR | 0666, makedev(1, 3)); // the null device's numbers
            if (made != 0 && errno == EPERM) {
                std::printf("[ skipped  ] a device node needs the right to make one\n");
                continue;
            }
        }
        ASSERT_EQ(made, 0) << std::strerror(errno);
        files::SafeSave file(local);
        const bool ok = file.open() && file.write("bytes") && file.commit();
        EXPECT_FALSE(ok);
        EXPECT_EQ(file.errorCode(), EINVAL);
        EXPECT_NE(file.errorString().find(c.reason), std::string::npos) << file.errorString();
        struct stat st { };
        ASSERT_EQ(::lstat(local.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(entries(folder), QStringList {QString::fromUtf8(c.name) + ".jpg"});
    }
}

// Many small writes are kept whole and in order; an abandoned save leaves nothing.
TEST(SafeSave, StreamedWritesAndCancel)
{
    const QString folder = testenv::makeTempDir();
    const QString target = folder + "/rows.txt";
    QByteArray expected;
    {
        files::SafeSave file(files::localPath(target));
        ASSERT_TRUE(file.open());
        for (int i = 0; i < 20000; ++i) {
            const QByteArray line = QByteArray::number(i) + "\r\n";
            expected += line;
            ASSERT_TRUE(file.write(line.constData(), size_t(line.size())));
        }
        ASSERT_TRUE(file.commit()) << file.errorString();
    }
    EXPECT_EQ(readAll(target), expected);
    {
        files::SafeSave file(files::localPath(target));
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("partial"));
    } // destroyed without commit
    EXPECT_EQ(readAll(target), expected);
    EXPECT_EQ(entries(folder), QStringList {"rows.txt"});
}

} // namespace
