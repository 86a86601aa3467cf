/*
 * Keeps one row per folder and identity in a table of the batch store's database. Every statement
 * runs inside m_store.Transaction, and the result of Exec is what the step reports back. What is
 * read is not taken at its word: SavedFile and Files pass on only records whose file Stands finds
 * on disk. If the constructor could not make the table, m_ready stays false and the other methods
 * return empty-handed.
 */
#include "net/SavedItems.h"

#include "core/MediaTarget.h"

#include "net/BatchStore.h"
#include "net/LocalText.h"
#include "net/NetLog.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Texts are bound as bytes both when stored and when looked up: SQLite never holds a blob equal to
// a text, even of the same characters, so a key bound as a string would find nothing.
QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string Text(const QSqlQuery &query, int column)
{
    return query.value(column).toByteArray().toStdString();
}

// The database may have been written by anyone: a name that leads out of the folder
// never counts as saved there.
bool Stands(const std::string &folder, const std::string &fileName)
{
    // The two are joined as they are, so the folder must end in its delimiter: "/a/" and "b.mp3"
    // give "/a/b.mp3". The name checks come first, so a path that fails them is never looked up; a
    // directory of that name does not count.
    return IsPlainFolder(folder) && IsPlainFileName(fileName) && QFileInfo(ToWidgetText(folder + fileName)).isFile();
}

bool Exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcNet) << "saved items:" << query.lastError().text();
    return false;
}

} // namespace

// A table of its own beside the rows, made when missing: a database of an earlier run
// gains it, and the rows and their version stay as they were.
SavedItems::SavedItems(BatchStore &store) : m_store(store)
{
    m_ready = m_store.Transaction([](QSqlDatabase &database) {
        QSqlQuery create(database);
        // With folder and identity as the key, one item saved into two folders has two rows.
        create.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS saved_items (folder BLOB NOT NULL, "
                                      "identity BLOB NOT NULL, media_url BLOB NOT NULL, file_name BLOB NOT NULL, "
                                      "size INTEGER NOT NULL, saved_at INTEGER NOT NULL, PRIMARY KEY (folder, identity))"));
        return Exec(create);
    });
}

bool SavedItems::Record(const std::string &folder, const SavedItem &item)
{
    if (!m_ready || !IsPlainFolder(folder) || !IsPlainFileName(item.fileName))
        return false;
    return m_store.Transaction([&](QSqlDatabase &database) {
        QSqlQuery insert(database);
        // Replacing deletes the old row and inserts a new one, so size, name and time are all
        // those of the latest save.
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO saved_items (folder, identity, media_url, file_name, size, "
                                      "saved_at) VALUES (?, ?, ?, ?, ?, ?)"));
        // The placeholders go by position: these four, then size and time, must follow the order
        // of the column list.
        for (const std::string *text : {&folder, &item.identity, &item.mediaUrl, &item.fileName})
            insert.addBindValue(Bytes(*text));
        insert.addBindValue(qint64(item.size));
        insert.addBindValue(qint64(item.savedAt));
        return Exec(insert);
    });
}

std::optional<SavedItem> SavedItems::SavedFile(const std::string &folder, const std::string &identity) const
{
    std::optional<SavedItem> found;
    if (!m_ready)
        return found;
    m_store.Transaction([&](QSqlDatabase &database) {
        QSqlQuery select(database);
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("SELECT media_url, file_name, size, saved_at FROM saved_items "
                                      "WHERE folder = ? AND identity = ?"));
        select.addBindValue(Bytes(folder));
        select.addBindValue(Bytes(identity));
        if (!Exec(select))
            return false;
        // The key allows one row at most. Finding none is no error: the step succeeds and found
        // stays empty.
        if (select.next())
            found = SavedItem{identity, Text(select, 0), Text(select, 1), select.value(2).toLongLong(),
                              select.value(3).toLongLong()};
        return true;
    });
    // The disk is asked after the transaction. A missing file leaves its row alone, so the record
    // counts again if the file comes back.
    return found && Stands(folder, found->fileName) ? found : std::nullopt;
}

bool SavedItems::Forget(const std::string &folder, const std::string &identity)
{
    if (!m_ready)
        return false;
    return m_store.Transaction([&](QSqlDatabase &database) {
        QSqlQuery remove(database);
        remove.prepare(QStringLiteral("DELETE FROM saved_items WHERE folder = ? AND identity = ?"));
        remove.addBindValue(Bytes(folder));
        remove.addBindValue(Bytes(identity));
        // Deleting no row succeeds too, so success does not tell that there was a record.
        return Exec(remove);
    });
}

std::vector<SavedEntry> SavedItems::Files() const
{
    std::vector<SavedEntry> files;
    if (!m_ready)
        return files;
    m_store.Transaction([&](QSqlDatabase &database) {
        QSqlQuery select(database);
        select.setForwardOnly(true);
        // Times are whole seconds; among items saved within the same one, the row inserted last
        // comes first.
        select.prepare(QStringLiteral("SELECT folder, identity, media_url, file_name, size, saved_at FROM saved_items "
                                      "ORDER BY saved_at DESC, rowid DESC"));
        if (!Exec(select))
            return false;
        while (select.next())
            files.push_back({Text(select, 0), {Text(select, 1), Text(select, 2), Text(select, 3),
                                               select.value(4).toLongLong(), select.value(5).toLongLong()}});
        return true;
    });
    // Erasing keeps the order of the rest, and the rows themselves stay in the table.
    std::erase_if(files, [](const SavedEntry &entry) { return !Stands(entry.folder, entry.item.fileName); });
    return files;
}
