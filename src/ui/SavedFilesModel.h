#pragma once

#include "net/SavedItems.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class DownloadSession;

// The session's record of saved files as a table: name, folder, size and date, the last
// saved first. It follows the record as files are saved; removing takes an entry out of
// the record and leaves its file.
class SavedFilesModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, FolderColumn, SizeColumn, DateColumn, ColumnCount };

    explicit SavedFilesModel(DownloadSession &session, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row's file and the folder it lies in; empty for a row that is not there.
    QString FilePath(int row) const;
    QString Folder(int row) const;
    void Remove(int row);
    // Reads the record again.
    void Reload();

private:
    DownloadSession &m_session;
    std::vector<SavedEntry> m_entries;
};
