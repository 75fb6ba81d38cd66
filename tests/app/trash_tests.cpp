// The desktop trash of the folder viewer: which trash a file goes to, the record beside it, and
// the move itself (within a volume, and copied across volumes into the home trash).
#include "module/trash.h"

#include "test_env.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::readAll;
using testfiles::writeAll;

namespace {

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

bool lexists(const QString& path)
{
    struct stat st { };
    return ::lstat(local(path).constData(), &st) == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(local(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The record's lines, and its Path decoded to the bytes of the original path.
struct Record {
    QList<QByteArray> lines;
    QByteArray path;
};
Record readRecord(const app::TrashedFile& t)
{
    Record r;
    const QByteArray text = readAll(t.trash + "/info/" + t.name + ".trashinfo");
    r.lines = text.split('\n');
    for (const QByteArray& line : r.lines)
        if (line.startsWith("Path=")) r.path = QByteArray::fromPercentEncoding(line.mid(5));
    return r;
}

QString volumeTrashName()
{
    return QStringLiteral(".Trash-%1").arg(::geteuid());
}

} // namespace

// A file on another volume goes to that volume's .Trash-<uid> only when it is a real folder of
// this user with mode 0700 (made so when missing); a folder another user made or opened, a link
// or a file at that name sends it to the home trash, and nothing is put inside them.
TEST(Trash, AVolumeTrashIsUsedOnlyWhenItIsTheUsersOwnPrivateFolder)
{
    enum class Planted { Nothing, OwnPrivate, OpenToAll, GroupReadable, LinkToPrivate, PlainFile, OtherUsers };
    const struct {
        const char* name;
        Planted planted;
        bool volumeTrash;
    } rows[] = {
        {"Missing", Planted::Nothing, true},
        {"OwnPrivate", Planted::OwnPrivate, true},
        {"OpenToAll", Planted::OpenToAll, false},
        {"GroupReadable", Planted::GroupReadable, false},
        {"LinkToAPrivateFolder", Planted::LinkToPrivate, false},
        {"PlainFile", Planted::PlainFile, false},
        {"AnotherUsersFolder", Planted::OtherUsers, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString root = testenv::makeTempDir("trash");
        const QString home = root + "/home/Trash";
        const QString volume = root + "/volume";
        const QString elsewhere = root + "/elsewhere";
        const QString planted = volume + '/' + volumeTrashName();
        ASSERT_TRUE(QDir().mkpath(volume + "/shots"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString file = volume + "/shots/a.jpg";
        ASSERT_TRUE(writeAll(file, "picture"));
        switch (r.planted) {
        case Planted::Nothing:
            break;
        case Planted::OwnPrivate:
        case Planted::OpenToAll:
        case Planted::GroupReadable:
        case Planted::OtherUsers: {
            ASSERT_EQ(::mkdir(local(planted).constData(), 0700), 0);
            const mode_t mode = r.planted == Planted::OpenToAll ? 0777
                : r.planted == Planted::GroupReadable           ? 0750
                                                                : 0700;
            ASSERT_EQ(::chmod(local(planted).constData(), mode), 0);
            if (r.planted == Planted::OtherUsers && ::chown(local(planted).constData(), 65534, 65534) != 0) {
                std::printf("[ skipped  ] a folder of another user needs the right to give one away\n");
                continue;
            }
            break;
        }
        case Planted::LinkToPrivate:
            ASSERT_EQ(::chmod(local(elsewhere).constData(), 0700), 0);
            ASSERT_EQ(::symlink(local(elsewhere).constData(), local(planted).constData()), 0);
            break;
        case Planted::PlainFile:
            ASSERT_TRUE(writeAll(planted, ""));
            break;
        }

        app::TrashedFile trashed;
        QString why;
        ASSERT_TRUE(app::moveToTrash(file, app::TrashPlaces {home, volume}, &trashed, &why)) << why.toStdString();
        EXPECT_FALSE(lexists(file));
        const QString expected = r.volumeTrash ? planted : home;
        EXPECT_EQ(trashed.trash, expected);
        EXPECT_EQ(trashed.name, "a.jpg");
        EXPECT_EQ(readAll(expected + "/files/a.jpg"), QByteArray("picture"));
        // A volume trash records the path from the volume's top; the home trash the whole path.
        EXPECT_EQ(readRecord(trashed).path, r.volumeTrash ? QByteArray("shots/a.jpg") : local(file));
        if (r.volumeTrash) {
            EXPECT_EQ(modeOf(planted) & 07777, 0700u);
            EXPECT_FALSE(lexists(home + "/files/a.jpg"));
        } else {
            EXPECT_TRUE(entries(elsewhere).isEmpty());
            if (QFileInfo(planted).isDir() && !QFileInfo(planted).isSymLink()) {
                EXPECT_TRUE(entries(planted).isEmpty());
            }
        }
    }
}

// The record holds the path percent-encoded on one line: a name with line breaks, "%" or spaces
// cannot add a second Path (which a restore would follow) or any other line.
TEST(Trash, TheRecordKeepsEveryNameOnItsPathLine)
{
    const char* const names[] = {
        "a\nPath=evil\nb.jpg",
        "two\n\nbreaks\r.png",
        "100% sure [1].gif",
        "DeletionDate=2000-01-01T00:00:00.jpg",
        "\xc3\xa9t\xc3\xa9.bmp",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString folder = testenv::makeTempDir("names");
        const QString home = testenv::makeTempDir("home") + "/Trash";
        const QString file = folder + '/' + QString::fromUtf8(name);
        ASSERT_TRUE(writeAll(file, "x"));
        app::TrashedFile trashed;
        QString why;
        ASSERT_TRUE(app::moveToTrash(file, app::TrashPlaces {home, {}}, &trashed, &why)) << why.toStdString();
        const Record record = readRecord(trashed);
        ASSERT_EQ(record.lines.size(), 4); // three lines and the end
        EXPECT_EQ(record.lines[0], "[Trash Info]");
        EXPECT_TRUE(record.lines[1].startsWith("Path=/"));
        EXPECT_TRUE(record.lines[2].startsWith("DeletionDate="));
        EXPECT_EQ(record.lines[3], "");
        EXPECT_EQ(record.path, local(file));
        EXPECT_EQ(readAll(home + "/files/" + trashed.name), QByteArray("x"));
    }
}

// A name already in the trash gets the next free one; nothing in the trash is replaced.
TEST(Trash, ANameAlreadyInTheTrashIsNotReplaced)
{
    const QString folder = testenv::makeTempDir("again");
    const QString home = testenv::makeTempDir("home") + "/Trash";
    QStringList names;
    for (const char* content : {"first", "second", "third"}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(writeAll(folder + "/a.jpg", content));
        app::TrashedFile trashed;
        ASSERT_TRUE(app::moveToTrash(folder + "/a.jpg", app::TrashPlaces {home, {}}, &trashed));
        EXPECT_EQ(readAll(home + "/files/" + trashed.name), QByteArray(content));
        EXPECT_EQ(readRecord(trashed).path, local(folder + "/a.jpg"));
        names << trashed.name;
    }
    EXPECT_EQ(names, (QStringList {"a.jpg", "a.2.jpg", "a.3.jpg"}));
}

// A link goes to the trash itself, dangling or not; its target is never touched.
TEST(Trash, ALinkIsTrashedItself)
{
    const QString folder = testenv::makeTempDir("links");
    const QString home = testenv::makeTempDir("home") + "/Trash";
    ASSERT_TRUE(writeAll(folder + "/target.jpg", "target"));
    ASSERT_EQ(::symlink("target.jpg", local(folder + "/live.jpg").constData()), 0);
    ASSERT_EQ(::symlink("nowhere/gone.jpg", local(folder + "/dead.jpg").constData()), 0);
    for (const char* name : {"live.jpg", "dead.jpg"}) {
        SCOPED_TRACE(name);
        app::TrashedFile trashed;
        QString why;
        ASSERT_TRUE(app::moveToTrash(folder + '/' + name, app::TrashPlaces {home, {}}, &trashed, &why))
            << why.toStdString();
        EXPECT_FALSE(lexists(folder + '/' + name));
        EXPECT_TRUE(S_ISLNK(modeOf(home + "/files/" + trashed.name)));
    }
    EXPECT_EQ(readAll(folder + "/target.jpg"), QByteArray("target"));
    EXPECT_FALSE(lexists(folder + "/nowhere"));
}

// Across volumes (the shared memory file system stands for a second volume) the home trash gets a
// copy and the original goes; a copy never keeps set-user-ID, and a link is copied as a link.
TEST(Trash, AcrossVolumesTheHomeTrashTakesACopy)
{
    struct stat shm {
    }, tmp {};
    const QString home = testenv::makeTempDir("home") + "/Trash";
    if (::stat("/dev/shm", &shm) != 0 || ::stat(local(testenv::tempRoot()).constData(), &tmp) != 0
        || shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume at /dev/shm";
    char pattern[] = "/dev/shm/tavrine-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QString other = QString::fromLocal8Bit(pattern);
    struct Removed {
        QString folder;
        ~Removed() { QDir(folder).removeRecursively(); }
    } removed {other};
    // Its trash is someone else's: the home trash must take the files.
    ASSERT_EQ(::mkdir(local(other + '/' + volumeTrashName()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(local(other + '/' + volumeTrashName()).constData(), 0777), 0);
    const struct {
        const char* name;
        mode_t mode; // 0: a dangling link
        mode_t copied;
    } rows[] = {{"plain.jpg", 0640, 0640}, {"setuid.png", 04755, 0755}, {"dead.gif", 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = other + '/' + r.name;
        if (r.mode != 0) {
            ASSERT_TRUE(writeAll(file, "across"));
            ASSERT_EQ(::chmod(local(file).constData(), r.mode), 0);
        } else {
            ASSERT_EQ(::symlink("gone.gif", local(file).constData()), 0);
        }
        app::TrashedFile trashed;
        QString why;
        ASSERT_TRUE(app::moveToTrash(file, app::TrashPlaces {home, other}, &trashed, &why)) << why.toStdString();
        EXPECT_FALSE(lexists(file));
        EXPECT_EQ(trashed.trash, home);
        const QString copy = home + "/files/" + trashed.name;
        if (r.mode != 0) {
            EXPECT_EQ(readAll(copy), QByteArray("across"));
            EXPECT_EQ(modeOf(copy) & 07777, r.copied);
        } else {
            EXPECT_TRUE(S_ISLNK(modeOf(copy)));
        }
        EXPECT_EQ(readRecord(trashed).path, local(file));
    }
    EXPECT_TRUE(entries(other + '/' + volumeTrashName()).isEmpty());
}
