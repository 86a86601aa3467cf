/*
 * Presents the session's downloads as a table for a Qt view. The model keeps row ids in display
 * order, not the rows' contents: each cell read asks the session for the current values. The
 * session's signals keep the order in step. Additions, removals, moves and whole-row changes are
 * announced as they come, while progress only gathers ids in m_changed, which ShowChangedRows
 * later reports as one range.
 */
#include "ui/BatchListModel.h"

#include "core/TransferProgress.h"
#include "net/DownloadSession.h"
#include "net/LocalText.h"

#include <algorithm>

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

// The percent column falls to the default and has no text; its number goes out through
// PercentRole.
QString CellText(const DownloadRow &row, int column)
{
    switch (column) {
    case BatchListModel::NameColumn:
        return ToWidgetText(row.name);
    case BatchListModel::UrlColumn:
        return ToWidgetText(row.url);
    case BatchListModel::SizeColumn:
        // A recording has no size to come: how long it is so far.
        return ToWidgetText(row.recordedText.empty() ? row.totalText : row.recordedText);
    case BatchListModel::CompletedColumn:
        return row.received > 0 ? ToWidgetText(KBytesText(row.received)) : QString();
    case BatchListModel::SpeedColumn:
        return ToWidgetText(row.note);
    default:
        return QString();
    }
}

QString StateText(DownloadRow::State state)
{
    switch (state) {
    case DownloadRow::State::Paused:
        return QStringLiteral("Paused");
    case DownloadRow::State::Queued:
        return QStringLiteral("Queued");
    default:
        return QString();
    }
}

} // namespace

BatchListModel::BatchListModel(const DownloadSession &session, QObject *parent)
    : QAbstractTableModel(parent)
    , m_session(session)
{
    for (const DownloadRow &row : session.Rows())
        m_ids.push_back(row.id);
    connect(&session, &DownloadSession::rowAdded, this, &BatchListModel::Add);
    connect(&session, &DownloadSession::rowRemoved, this, &BatchListModel::Remove);
    connect(&session, &DownloadSession::rowChanged, this, &BatchListModel::Change);
    connect(&session, &DownloadSession::rowMoved, this, &BatchListModel::Move);
    // Only the id is noted, so a row that progresses many times before the next refresh is
    // announced once.
    connect(&session, &DownloadSession::rowProgressed, this, [this](RowId id) {
        m_changed.insert(id);
        m_rowRefresh.Request();
    });
}

// Gives -1 for an id not listed, such as a single-mode job's that Add passed over; callers check
// for it.
int BatchListModel::PositionOf(RowId id) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

void BatchListModel::Add(RowId id)
{
    // A single-mode job's row is its download window's alone.
    if (const std::optional<DownloadRow> added = m_session.Row(id); !added || added->single)
        return;
    const int row = static_cast<int>(m_ids.size());
    // Qt needs this call before the list changes and endInsertRows after it.
    beginInsertRows({}, row, row);
    m_ids.push_back(id);
    endInsertRows();
}

void BatchListModel::Remove(RowId id)
{
    const int row = PositionOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_ids.erase(m_ids.begin() + row);
    m_changed.erase(id);
    endRemoveRows();
}

void BatchListModel::Change(RowId id)
{
    if (const int row = PositionOf(id); row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void BatchListModel::Move(RowId id, int position)
{
    const int from = PositionOf(id);
    if (from < 0 || position < 0 || position >= rowCount() || from == position)
        return;
    // Qt counts the place before which the row goes, in the list as it stands.
    beginMoveRows({}, from, from, {}, position > from ? position + 1 : position);
    // Once the id is taken out, position is its final index in either direction: moving A to 2 in
    // A B C D tells Qt 3, then inserts at 2 for B C A D.
    m_ids.erase(m_ids.begin() + from);
    m_ids.insert(m_ids.begin() + position, id);
    endMoveRows();
}

int BatchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

int BatchListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Alignment depends on the column alone, so it is answered before the session is asked for the
    // row.
    if (role == Qt::TextAlignmentRole)
        return ColumnAlignment(index.column());
    const std::optional<DownloadRow> row = m_session.Row(IdAt(index.row()));
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(*row, index.column());
    case PercentRole:
        // -1 stands for an unknown percentage, apart from a real 0.
        return row->percent.value_or(-1);
    case FailureRole:
        return ToWidgetText(row->reason);
    case StateRole:
        return StateText(row->state);
    case Qt::ToolTipRole: // the whole reason, where the cell cuts it
        return row->state == DownloadRow::State::Failed ? QVariant(ToWidgetText(row->reason)) : QVariant();
    default:
        return {};
    }
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Indexed by section, so the order must follow the column numbers.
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
    // Starting past the end and at -1 lets the first match set both bounds; last stays -1 when no
    // listed row changed.
    int first = rowCount();
    int last = -1;
    for (int row = 0; row < rowCount() && !m_changed.empty(); ++row) {
        if (m_changed.erase(IdAt(row)) > 0) {
            first = std::min(first, row);
            last = row;
        }
    }
    // Ids still here belong to no listed row; kept, they would make each later call scan the whole
    // list.
    m_changed.clear();
    // One range covers all changes: rows 2 and 5 announce 2 to 5, unchanged ones included. Name
    // and Url are left out.
    if (last >= 0)
        emit dataChanged(index(first, SizeColumn), index(last, SpeedColumn));
}
