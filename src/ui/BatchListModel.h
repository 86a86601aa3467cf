#pragma once

#include "net/DownloadRow.h"
#include "net/PacedNotice.h"

#include <QAbstractTableModel>

#include <unordered_set>
#include <vector>

class DownloadSession;

// The session's batch rows as lvDownload shows them: the columns, their texts and the
// percentage its delegate paints. It follows the session's row signals; counts reach the
// view at display pace, not per chunk.
class BatchListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, UrlColumn, SizeColumn, CompletedColumn, PercentColumn, SpeedColumn, ColumnCount };
    enum Role {
        PercentRole = Qt::UserRole + 1, // 0..100, or -1 while the size is unknown
        FailureRole,                    // the reason of a failed transfer, empty otherwise
        StateRole,                      // "Paused" or "Queued" in place of the percentage; empty otherwise
    };

    explicit BatchListModel(const DownloadSession &session, QObject *parent = nullptr);

    // The id of the row shown at this position.
    RowId IdAt(int row) const { return m_ids.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int PositionOf(RowId id) const;
    void Add(RowId id);
    void Remove(RowId id);
    void Change(RowId id);
    void Move(RowId id, int position);
    void ShowChangedRows();

    const DownloadSession &m_session;
    std::vector<RowId> m_ids;            // in the session's order
    std::unordered_set<RowId> m_changed; // counts not shown yet
    PacedNotice m_rowRefresh{[this] { ShowChangedRows(); }};
};
