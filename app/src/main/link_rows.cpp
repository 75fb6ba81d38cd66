// URL rows and their status cells.
#include "main/link_rows.h"

#include "module/general.h"

#include <QHeaderView>
#include <array>

namespace app {

namespace {
// clang-format off
constexpr std::array<LinkStatusInfo, 7> kStatuses{{
    {LinkStatus::Exists,          "Snapshot Exists",                      0x996600},
    {LinkStatus::TimedOut,        "Time is out before taking a snapshot", 0x0075EA},
    {LinkStatus::OpenFailed,      "Fail to open the URL",                 0x0000FF},
    {LinkStatus::SaveFailed,      "Fail to save to file",                 0x9933CC},
    {LinkStatus::SnapshotFailed,  "Fail to take the snapshot",            0x9900FF},
    {LinkStatus::ImageSaveFailed, "Image save failed",                    0xFF3399},
    {LinkStatus::Success,         "Successfull snapshot",                 0x005E00},
}};
// clang-format on
} // namespace

LinkListView::LinkListView(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lvwLinks"));
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("#"), QStringLiteral("ID"), QStringLiteral("URL"), QStringLiteral("Status")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
}

QTreeWidgetItem* LinkListView::row(int n) const
{
    return n >= 1 && n <= topLevelItemCount() ? topLevelItem(n - 1) : nullptr;
}

QTreeWidgetItem* AppendLinkRow(QTreeWidget* list, const QString& id, const QString& url)
{
    if (!list) return nullptr;
    QTreeWidgetItem* item = NewLinkRow(list->topLevelItemCount() + 1, id, url);
    QList<QTreeWidgetItem*> rows {item};
    AppendLinkRows(list, rows);
    return item;
}

void AppendLinkRows(QTreeWidget* list, QList<QTreeWidgetItem*>& rows)
{
    if (!list || rows.isEmpty()) return;
    list->addTopLevelItems(rows);
    // The list finds a row's place by searching from its end the first time it is asked, and
    // remembers it. Asked now, while these rows are the last, each answer is immediate; left to the
    // first status a run writes into the row, each search would cross every row after it, and a
    // long list's statuses (and the scrolling to each row) would grow with the square of its rows.
    // Asking for the row's cell widget (there is none) is the lightest question that finds it.
    for (QTreeWidgetItem* row : rows)
        list->itemWidget(row, 0);
    rows.clear();
}

QTreeWidgetItem* NewLinkRow(int n, const QString& id, const QString& url)
{
    auto* item = new QTreeWidgetItem;
    item->setText(kColNumber, QString::number(n));
    item->setData(kColNumber, Qt::UserRole, QStringLiteral("K") + QString::number(n));
    item->setText(kColId, id);
    item->setText(kColUrl, url);
    item->setText(kColStatus, QString());
    return item;
}

QString LinkRowKey(const QTreeWidgetItem* item)
{
    return item ? item->data(kColNumber, Qt::UserRole).toString() : QString();
}

const LinkStatusInfo& linkStatusInfo(LinkStatus status)
{
    for (const LinkStatusInfo& info : kStatuses)
        if (info.status == status) return info;
    return kStatuses.front();
}

std::optional<LinkStatus> LinkStatusForCode(int code)
{
    switch (code) {
    case -4:
        return LinkStatus::TimedOut;
    case -3:
        return LinkStatus::OpenFailed;
    case -2:
        return LinkStatus::SaveFailed;
    case -1:
        return LinkStatus::SnapshotFailed;
    default:
        return std::nullopt;
    }
}

void SetLinkStatus(QTreeWidgetItem* item, LinkStatus status, const QString& reason)
{
    if (!item) return;
    const LinkStatusInfo& info = linkStatusInfo(status);
    const QString text = QString::fromUtf8(info.text);
    item->setText(kColStatus, reason.isEmpty() ? text : text + QStringLiteral(" (") + reason + QLatin1Char(')'));
    item->setForeground(kColStatus, oleColor(info.color));
}

void ClearLinkStatus(QTreeWidgetItem* item)
{
    if (!item) return;
    item->setText(kColStatus, QString());
    item->setData(kColStatus, Qt::ForegroundRole, QVariant());
}

void SetLinkProgress(QTreeWidgetItem* item, int progress, const QString& statusText)
{
    if (!item || statusText == QLatin1String("Captured in memory succeeded")) return;
    if (progress >= 1)
        item->setText(kColStatus, QLatin1Char('[') + QString::number(progress) + QStringLiteral("%] ") + statusText);
    else
        item->setText(kColStatus, statusText);
}

} // namespace app
