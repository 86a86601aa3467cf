/*
 * Shows a copy of the session's saved-file list as a read-only table. The copy is taken at
 * construction, whenever the session reports a saved file and after a removal, each time as a full
 * model reset. Rows are positions in that copy, so a row number kept across a reload may mean
 * another entry.
 */
#include "ui/SavedFilesModel.h"

#include "core/SizeText.h"
#include "net/DownloadSession.h"
#include "net/LocalText.h"

#include <QDateTime>
#include <QLocale>

SavedFilesModel::SavedFilesModel(DownloadSession &session, QObject *parent)
    : QAbstractTableModel(parent)
    , m_session(session)
{
    connect(&m_session, &DownloadSession::fileSaved, this, &SavedFilesModel::Reload);
    Reload();
}

int SavedFilesModel::rowCount(const QModelIndex &parent) const
{
    // Table cells have no children, so a valid parent must give 0, as in columnCount().
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int SavedFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SavedFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SavedEntry &entry = m_entries[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so the whole path shows over every cell of the row.
    if (role == Qt::ToolTipRole)
        return FilePath(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return ToWidgetText(entry.item.fileName);
    case FolderColumn:
        return ToWidgetText(entry.folder);
    case SizeColumn:
        return ToWidgetText(MBytesText(entry.item.size));
    case DateColumn:
        // savedAt counts seconds since the epoch; it is shown in local time, in the default
        // locale's short format.
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry.item.savedAt), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant SavedFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case FolderColumn:
        return QStringLiteral("Folder");
    case SizeColumn:
        return QStringLiteral("Size");
    case DateColumn:
        return QStringLiteral("Saved");
    default:
        return {};
    }
}

QString SavedFilesModel::FilePath(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const SavedEntry &entry = m_entries[static_cast<std::size_t>(row)];
    // Joined without a separator, so the folder text has to end with one.
    return ToWidgetText(entry.folder + entry.item.fileName);
}

QString SavedFilesModel::Folder(int row) const
{
    return row < 0 || row >= rowCount() ? QString() : ToWidgetText(m_entries[static_cast<std::size_t>(row)].folder);
}

void SavedFilesModel::Remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The session is given the entry rather than its row, and the table loses the row through the
    // reload that follows.
    m_session.ForgetSaved(m_entries[static_cast<std::size_t>(row)]);
    Reload();
}

void SavedFilesModel::Reload()
{
    // The swap must stay between these two calls, which make views drop their old indexes and
    // selection.
    beginResetModel();
    m_entries = m_session.SavedFiles();
    endResetModel();
}
