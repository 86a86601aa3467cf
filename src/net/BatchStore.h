#pragma once

#include "net/StoredRow.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSqlDatabase;

// The batch rows kept in a small SQLite database, so a list comes back after the program
// ends or breaks off. Every call is one transaction; texts go in as bound values only.
// A database that cannot be opened keeps nothing: the calls fail and the program goes on
// without it. A job from the browser's cookies are kept with its row only while the row
// may still fetch, and wiped from the file as the row ends or goes.
class BatchStore final
{
public:
    explicit BatchStore(const QString &databaseFile);
    ~BatchStore();
    BatchStore(const BatchStore &) = delete;
    BatchStore &operator=(const BatchStore &) = delete;

    bool IsOpen() const { return m_open; }
    // Why the list cannot be kept ("The list cannot be kept: ..."), for the user to be
    // told once; empty while it can.
    const QString &Failure() const { return m_failure; }
    // Adds the row and gives it its id; a row of the same list for the same file goes.
    bool Add(StoredRow &row);
    bool Save(const StoredRow &row);
    bool Remove(std::int64_t id);
    // The rows of a list, in the order they were added.
    std::vector<StoredRow> Rows(const std::string &list) const;
    // The row kept for the file in the folder, of whichever list.
    std::optional<StoredRow> RowFor(const std::string &folder, const std::string &fileName) const;

private:
    // The record of saved items keeps its own table in this database.
    friend class SavedItems;

    bool Transaction(const std::function<bool(QSqlDatabase &)> &work) const;
    // A transaction whose work tells whether it dropped cookies, then wiped from the file too.
    bool ChangeRows(const std::function<bool(QSqlDatabase &, bool &)> &work) const;
    std::vector<StoredRow> Select(const QString &condition, const std::vector<QByteArray> &values) const;

    QString m_connection;
    bool m_open = false;
    QString m_failure;
};
