// URL rows: numbering and keys, status texts and colours, progress texts.
#include "main/link_rows.h"
#include "module/general.h"
#include "qt_print.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

TEST(LinkRowTest, NumbersAndKeysFollowTheRowCount)
{
    LinkListView list;
    // Rows are numbered from 1. Row n gets the key "K" followed by n and the number text n, and
    // lookups of row 0 or row count + 1 return null.
    for (int i = 1; i <= 12; ++i)
        AppendLinkRow(&list, QStringLiteral("id%1").arg(i), QStringLiteral("http://example.com/%1").arg(i));
    ASSERT_EQ(list.rowCount(), 12);
    QTreeWidgetItem* tenth = list.row(10);
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(LinkRowKey(tenth), QStringLiteral("K10"));
    EXPECT_EQ(tenth->text(kColNumber), QStringLiteral("10"));
    EXPECT_EQ(tenth->text(kColId), QStringLiteral("id10"));
    EXPECT_EQ(tenth->text(kColUrl), QStringLiteral("http://example.com/10"));
    EXPECT_EQ(tenth->text(kColStatus), QString());
    EXPECT_EQ(LinkRowKey(list.row(1)), QStringLiteral("K1"));
    EXPECT_EQ(LinkRowKey(list.row(12)), QStringLiteral("K12"));
    EXPECT_EQ(list.row(0), nullptr);
    EXPECT_EQ(list.row(13), nullptr);
    // The header shows "#" over the number column and "Status" over the status column.
    EXPECT_EQ(list.headerItem()->text(kColNumber), QStringLiteral("#"));
    EXPECT_EQ(list.headerItem()->text(kColStatus), QStringLiteral("Status"));
}

TEST(LinkRowTest, DuplicatesAreAppendedAgain)
{
    LinkListView list;
    AppendLinkRow(&list, QStringLiteral("same"), QStringLiteral("http://a/"));
    AppendLinkRow(&list, QStringLiteral("same"), QStringLiteral("http://a/"));
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(LinkRowKey(list.row(2)), QStringLiteral("K2"));
}

TEST(LinkStatusTest, EveryOutcomeInItsColour)
{
    // Colours are OLE colours (red in the low byte): 0x996600 is blue 0x99, green 0x66, red 0x00.
    const struct {
        LinkStatus status;
        const char* text;
        QColor color;
    } cases[] = {
        {LinkStatus::Exists, "Snapshot Exists", QColor(0x00, 0x66, 0x99)},
        {LinkStatus::TimedOut, "Time is out before taking a snapshot", QColor(0xEA, 0x75, 0x00)},
        {LinkStatus::OpenFailed, "Fail to open the URL", QColor(0xFF, 0x00, 0x00)},
        {LinkStatus::SaveFailed, "Fail to save to file", QColor(0xCC, 0x33, 0x99)},
        {LinkStatus::SnapshotFailed, "Fail to take the snapshot", QColor(0xFF, 0x00, 0x99)},
        {LinkStatus::ImageSaveFailed, "Image save failed", QColor(0x99, 0x33, 0xFF)},
        {LinkStatus::Success, "Successfull snapshot", QColor(0x00, 0x5E, 0x00)},
    };
    LinkListView list;
    // One row is reused for every status, so each SetLinkStatus must replace both the text and the
    // colour left by the previous one.
    QTreeWidgetItem* item = AppendLinkRow(&list, QStringLiteral("id"), QStringLiteral("http://a/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetLinkStatus(item, c.status);
        EXPECT_EQ(item->text(kColStatus), QString::fromUtf8(c.text));
        EXPECT_EQ(item->foreground(kColStatus).color(), c.color);
        // Only the status cell takes the colour.
        EXPECT_NE(item->foreground(kColUrl).color(), c.color);
    }
}

TEST(LinkStatusTest, CaptureCodes)
{
    // Only -4 to -1 map to a status. 0, positive codes and -5 give nullopt.
    const struct {
        int code;
        std::optional<LinkStatus> status;
    } cases[] = {
        {-4, LinkStatus::TimedOut},
        {-3, LinkStatus::OpenFailed},
        {-2, LinkStatus::SaveFailed},
        {-1, LinkStatus::SnapshotFailed},
        {0, std::nullopt},
        {1, std::nullopt},
        {-5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LinkStatusForCode(c.code), c.status);
    }
}

TEST(LinkProgressTest, PercentPrefixFromOnePercent)
{
    // The prefix appears from 1 percent on, 0 gives the bare text, and an empty status still gets
    // the prefix and its trailing space.
    const struct {
        int progress;
        const char* status;
        const char* expected;
    } cases[] = {
        {0, "Loading page", "Loading page"},
        {1, "Loading page", "[1%] Loading page"},
        {45, "Loading page", "[45%] Loading page"},
        {100, "Rendering", "[100%] Rendering"},
        {45, "", "[45%] "},
    };
    LinkListView list;
    QTreeWidgetItem* item = AppendLinkRow(&list, QStringLiteral("id"), QStringLiteral("http://a/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SetLinkProgress(item, c.progress, QString::fromUtf8(c.status));
        EXPECT_EQ(item->text(kColStatus), QString::fromUtf8(c.expected));
    }
}

TEST(LinkProgressTest, ProgressKeepsTheColourAndInMemoryTextKeepsTheCell)
{
    LinkListView list;
    QTreeWidgetItem* item = AppendLinkRow(&list, QStringLiteral("id"), QStringLiteral("http://a/"));
    // Progress changes only the text, so the red set for OpenFailed survives. The "Captured in
    // memory succeeded" text is ignored at both 100 and 0, which leaves the previous cell text in
    // place.
    SetLinkStatus(item, LinkStatus::OpenFailed);
    SetLinkProgress(item, 45, QStringLiteral("Loading page"));
    EXPECT_EQ(item->text(kColStatus), QStringLiteral("[45%] Loading page"));
    EXPECT_EQ(item->foreground(kColStatus).color(), QColor(0xFF, 0x00, 0x00));
    SetLinkProgress(item, 100, QStringLiteral("Captured in memory succeeded"));
    EXPECT_EQ(item->text(kColStatus), QStringLiteral("[45%] Loading page"));
    SetLinkProgress(item, 0, QStringLiteral("Captured in memory succeeded"));
    EXPECT_EQ(item->text(kColStatus), QStringLiteral("[45%] Loading page"));
}

TEST(SetListCellColorTest, OneCellByOneBasedRow)
{
    LinkListView list;
    AppendLinkRow(&list, QStringLiteral("a"), QStringLiteral("http://a/"));
    AppendLinkRow(&list, QStringLiteral("b"), QStringLiteral("http://b/"));
    // Rows are one-based here as well, and only the addressed cell changes.
    const QColor before = list.row(1)->foreground(kColStatus).color();
    // 0x005E00 as an OLE colour has red 0x00, green 0x5E and blue 0x00, so it reads back as
    // QColor(0, 0x5E, 0).
    SetListCellColor(&list, 2, kColStatus, 0x005E00);
    EXPECT_EQ(list.row(2)->foreground(kColStatus).color(), QColor(0x00, 0x5E, 0x00));
    EXPECT_EQ(list.row(1)->foreground(kColStatus).color(), before);
    // Out of range: ignored.
    SetListCellColor(&list, 0, kColStatus, 0xFF);
    SetListCellColor(&list, 3, kColStatus, 0xFF);
    // Row 0, row 3 of two rows, column 9 and a null list are all ignored, which leaves row 1's
    // colour unchanged.
    SetListCellColor(&list, 1, 9, 0xFF);
    SetListCellColor(nullptr, 1, 1, 0xFF);
    EXPECT_EQ(list.row(1)->foreground(kColStatus).color(), before);
}

} // namespace
