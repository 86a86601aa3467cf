#pragma once

#include "net/PacedNotice.h"

#include <QAbstractTableModel>

class BatchDownloads;

// The batch list's rows as lvDownload shows them: the columns, their texts and the
// percentage its delegate paints. Counts reach the view at display pace, not per chunk.
class BatchListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, UrlColumn, SizeColumn, CompletedColumn, PercentColumn, SpeedColumn, ColumnCount };
    enum Role {
        PercentRole = Qt::UserRole + 1, // 0..100, or -1 while the size is unknown
        FailureRole,                    // the reason of a failed transfer, empty otherwise
    };

    explicit BatchListModel(BatchDownloads &downloads, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void ShowChangedRows();

    BatchDownloads &m_downloads;
    PacedNotice m_rowRefresh{[this] { ShowChangedRows(); }};
};
