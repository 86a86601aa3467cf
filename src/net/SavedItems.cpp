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

QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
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
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO saved_items (folder, identity, media_url, file_name, size, "
                                      "saved_at) VALUES (?, ?, ?, ?, ?, ?)"));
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
        if (select.next())
            found = SavedItem{identity, select.value(0).toByteArray().toStdString(),
                              select.value(1).toByteArray().toStdString(), select.value(2).toLongLong(),
                              select.value(3).toLongLong()};
        return true;
    });
    // The database may have been written by anyone: a name that leads out of the folder
    // never counts as saved there.
    if (found && (!IsPlainFolder(folder) || !IsPlainFileName(found->fileName)))
        return std::nullopt;
    if (found && !QFileInfo(ToWidgetText(folder + found->fileName)).isFile())
        return std::nullopt;
    return found;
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
        return Exec(remove);
    });
}
