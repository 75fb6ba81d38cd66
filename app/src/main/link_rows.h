// Rows of the URL list and the status texts and colours a run writes into them.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <cstdint>
#include <optional>

namespace app {

/// Columns of a URL row.
inline constexpr int kColNumber = 0;
inline constexpr int kColId = 1;
inline constexpr int kColUrl = 2;
inline constexpr int kColStatus = 3;

/// The URL list: report view, columns "#", "ID", "URL", "Status"; rows are only appended, and only
/// emptied as a whole.
class LinkListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit LinkListView(QWidget* parent = nullptr);
    int rowCount() const { return topLevelItemCount(); }
    /// Row n (1-based), or null.
    QTreeWidgetItem* row(int n) const;
};

/// Appends a row: number n = rows + 1, key "K" + n, text n, then the ID and the URL; status empty.
QTreeWidgetItem* AppendLinkRow(QTreeWidget* list, const QString& id, const QString& url);
/// The row AppendLinkRow would append as number n, not yet in any list (for adding many at once).
QTreeWidgetItem* NewLinkRow(int n, const QString& id, const QString& url);
/// Appends rows made by NewLinkRow (numbered on from the list's last), at once; empties `rows`.
void AppendLinkRows(QTreeWidget* list, QList<QTreeWidgetItem*>& rows);
/// The key of a row ("K12").
QString LinkRowKey(const QTreeWidgetItem* item);

/// Outcomes of a capture as the Status cell shows them.
enum class LinkStatus { Exists, TimedOut, OpenFailed, SaveFailed, SnapshotFailed, ImageSaveFailed, Success };

struct LinkStatusInfo {
    LinkStatus status;
    const char* text;
    uint32_t color; ///< OLE colour, red in the low byte
};

/// Text and colour of an outcome.
const LinkStatusInfo& linkStatusInfo(LinkStatus status);
/// The outcome of a capture error code (-4 to -1); nothing for any other code.
std::optional<LinkStatus> LinkStatusForCode(int code);
/// Writes an outcome's text and colour into a row's Status cell; a reason, when given, follows
/// the text in parentheses.
void SetLinkStatus(QTreeWidgetItem* item, LinkStatus status, const QString& reason = {});
/// Empties a row's Status cell and its colour: the row reads as not captured.
void ClearLinkStatus(QTreeWidgetItem* item);
/// The progress text of a running capture: "[45%] " before the status text from 1% on, the bare
/// status text at 0; the colour stays. "Captured in memory succeeded" writes nothing.
void SetLinkProgress(QTreeWidgetItem* item, int progress, const QString& statusText);

} // namespace app
