#include "ui/BatchListModel.h"

#include "core/TransferProgress.h"
#include "net/BatchDownloads.h"
#include "net/LocalText.h"

namespace {

QVariant ColumnAlignment(int column)
{
    switch (column) {
    case BatchListModel::SizeColumn:
    case BatchListModel::CompletedColumn:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case BatchListModel::PercentColumn:
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    default:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

QString CellText(const DownloadRow &row, int column)
{
    switch (column) {
    case BatchListModel::NameColumn:
        return ToWidgetText(row.name);
    case BatchListModel::UrlColumn:
        return ToWidgetText(row.url);
    case BatchListModel::SizeColumn:
        return ToWidgetText(row.totalText);
    case BatchListModel::CompletedColumn:
        return row.received > 0 ? ToWidgetText(KBytesText(row.received)) : QString();
    case BatchListModel::SpeedColumn:
        return ToWidgetText(row.note);
    default:
        return QString();
    }
}

} // namespace

BatchListModel::BatchListModel(BatchDownloads &downloads, QObject *parent)
    : QAbstractTableModel(parent)
    , m_downloads(downloads)
{
    connect(&downloads, &BatchDownloads::rowAboutToBeAdded, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&downloads, &BatchDownloads::rowAdded, this, &BatchListModel::endInsertRows);
    connect(&downloads, &BatchDownloads::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&downloads, &BatchDownloads::rowRemoved, this, &BatchListModel::endRemoveRows);
    connect(&downloads, &BatchDownloads::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
    connect(&downloads, &BatchDownloads::progressed, this, [this] { m_rowRefresh.Request(); });
}

int BatchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_downloads.Count();
}

int BatchListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(m_downloads.Row(index.row()), index.column());
    case Qt::TextAlignmentRole:
        return ColumnAlignment(index.column());
    case PercentRole:
        return m_downloads.Row(index.row()).percent.value_or(-1);
    case FailureRole:
        return ToWidgetText(m_downloads.Row(index.row()).reason);
    case Qt::ToolTipRole: // the whole reason, where the cell cuts it
        if (const DownloadRow row = m_downloads.Row(index.row()); row.state == DownloadRow::State::Failed)
            return ToWidgetText(row.reason);
        return {};
    default:
        return {};
    }
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const captions[ColumnCount] = {"Name", "Url", "Size", "Completed", "Percent", "Speed"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(captions[section]);
    if (role == Qt::TextAlignmentRole)
        return ColumnAlignment(section);
    return {};
}

void BatchListModel::ShowChangedRows()
{
    if (const auto changed = m_downloads.TakeChangedRows())
        emit dataChanged(index(changed->first, SizeColumn), index(changed->second, SpeedColumn));
}
