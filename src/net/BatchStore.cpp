/*
 * Keeps download rows and their browser cookies in two SQLite tables, rows and row_cookies, over
 * one named Qt connection. The constructor opens the database, brings its schema up to date and
 * sets m_open, which Transaction checks before it runs any work. Add, Save and Remove go through
 * ChangeRows, which wraps Transaction and empties the write-ahead log once cookies were dropped.
 * Rows and RowFor go through Select, which rebuilds each row with ReadRow and ReadCookies.
 * BindFields and ReadRow both rely on the column order of Columns, so the three must change
 * together.
 */
#include "net/BatchStore.h"

#include "core/MediaTarget.h"

#include "net/LocalText.h"
#include "net/NetLog.h"
#include "net/PrivateFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The user_version at which CreateSchema accepts a database as it is. A change to the tables needs
// a higher number here and a further upgrade step there.
constexpr int SchemaVersion = 2;

// The eighteen columns beside id, in the order BindFields binds them. ReadRow reads them by
// number, so a column put in the middle shifts the indexes after it.
const QString Columns = QStringLiteral(
    "list, page_url, media_url, file_name, folder, quality, road, received, size, validator, parts_written, "
    "parts_bytes, sound_parts_written, sound_parts_bytes, state, reason, referrer, user_agent");

// Texts are bound as byte arrays, so SQLite stores them as BLOBs, byte for byte and without a text
// conversion. A BLOB never equals a TEXT value in SQLite, so conditions must bind their texts
// through here too.
QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string Text(const QVariant &value)
{
    return value.toByteArray().toStdString();
}

// Runs a prepared query and logs the database's message on failure, so callers just pass the false
// on.
bool Exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcNet) << "batch list:" << query.lastError().text();
    return false;
}

bool Exec(QSqlDatabase &database, const QString &statement)
{
    QSqlQuery query(database);
    query.prepare(statement);
    return Exec(query);
}

// The state column: 0 waiting, 1 failed, 2 paused; anything else counts as waiting.
int StateValue(StoredRow::State state)
{
    switch (state) {
    case StoredRow::State::Failed:
        return 1;
    case StoredRow::State::Paused:
        return 2;
    default:
        return 0;
    }
}

StoredRow::State StateOf(int value)
{
    switch (value) {
    case 1:
        return StoredRow::State::Failed;
    case 2:
        return StoredRow::State::Paused;
    default:
        return StoredRow::State::Waiting;
    }
}

// One placeholder per column.
QString Marks()
{
    // Counts commas: the seventeen in Columns give seventeen "?, " and the last "?" makes
    // eighteen, so the list follows Columns by itself.
    return QStringLiteral("?, ").repeated(Columns.count(u',')) + QStringLiteral("?");
}

// What of a job from the browser is kept with the row: nothing once it has failed, as it
// fetches nothing more and the cookies are the user's sign-in.
BrowserContext KeptContext(const StoredRow &row)
{
    return row.state == StoredRow::State::Failed ? BrowserContext() : row.browser;
}

// Binds the row's fields in the order of Columns.
void BindFields(QSqlQuery &query, const StoredRow &row)
{
    // Each addBindValue fills the next placeholder, so the order of the calls is what ties a field
    // to its column.
    for (const std::string *text : {&row.list, &row.pageUrl, &row.mediaUrl, &row.fileName, &row.folder})
        query.addBindValue(Bytes(*text));
    query.addBindValue(row.quality);
    query.addBindValue(row.road);
    query.addBindValue(qint64(row.received));
    // An unknown size goes in as NULL, which keeps it apart from a known size of 0.
    query.addBindValue(row.resume.total ? QVariant(qint64(*row.resume.total)) : QVariant());
    query.addBindValue(Bytes(row.resume.validator));
    // Two values per track: the parts_ pair for the first, the sound_parts_ pair for the second.
    // Columns has room for exactly two tracks.
    for (const TrackPoint &track : row.resume.tracks) {
        query.addBindValue(track.partsWritten);
        query.addBindValue(qint64(track.partsBytes));
    }
    query.addBindValue(StateValue(row.state));
    query.addBindValue(Bytes(row.reason));
    query.addBindValue(Bytes(KeptContext(row).referrer));
    query.addBindValue(Bytes(KeptContext(row).userAgent));
}

// Reads the current record of a query that selects id followed by Columns, so each index is one
// above the place in Columns counted from 0. Cookies live in their own table and are added by
// ReadCookies.
StoredRow ReadRow(const QSqlQuery &query)
{
    StoredRow row;
    row.id = query.value(0).toLongLong();
    row.list = Text(query.value(1));
    row.pageUrl = Text(query.value(2));
    row.mediaUrl = Text(query.value(3));
    row.fileName = Text(query.value(4));
    row.folder = Text(query.value(5));
    row.quality = query.value(6).toInt();
    row.road = query.value(7).toInt();
    row.received = query.value(8).toLongLong();
    // NULL leaves the total unset; toLongLong would turn it into 0.
    if (!query.value(9).isNull())
        row.resume.total = query.value(9).toLongLong();
    row.resume.validator = Text(query.value(10));
    for (std::size_t track = 0; track < row.resume.tracks.size(); ++track) {
        // Track 0 reads columns 11 and 12, track 1 reads 13 and 14, and state follows at 15.
        const int column = 11 + 2 * static_cast<int>(track);
        row.resume.tracks[track] = {query.value(column).toInt(), query.value(column + 1).toLongLong()};
    }
    row.state = StateOf(query.value(15).toInt());
    row.reason = Text(query.value(16));
    row.browser.referrer = Text(query.value(17));
    row.browser.userAgent = Text(query.value(18));
    return row;
}

// The row's cookies go, and those it keeps now take their place; dropped: whether it
// keeps none of those it had.
bool WriteCookies(QSqlDatabase &database, const StoredRow &row, bool &dropped)
{
    QSqlQuery earlier(database);
    earlier.prepare(QStringLiteral("DELETE FROM row_cookies WHERE row_id = ?"));
    earlier.addBindValue(qint64(row.id));
    if (!Exec(earlier))
        return false;
    const std::vector<BrowserCookie> cookies = KeptContext(row).cookies;
    // Three cookies deleted and none kept sets dropped; three deleted and two kept leaves it as it
    // was. The "or" preserves a true that Add has already set for the row it replaced.
    dropped = dropped || (earlier.numRowsAffected() > 0 && cookies.empty());
    for (const BrowserCookie &cookie : cookies) {
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral("INSERT INTO row_cookies (row_id, name, value, domain, path, secure, host_only) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        insert.addBindValue(qint64(row.id));
        for (const std::string *text : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
            insert.addBindValue(Bytes(*text));
        insert.addBindValue(int(cookie.secure));
        insert.addBindValue(int(cookie.hostOnly));
        if (!Exec(insert))
            return false;
    }
    return true;
}

// Appends to the row's cookies in the order WriteCookies inserted them, which rowid reflects. The
// row needs its id from ReadRow first.
bool ReadCookies(QSqlDatabase &database, StoredRow &row)
{
    QSqlQuery select(database);
    select.setForwardOnly(true);
    select.prepare(QStringLiteral("SELECT name, value, domain, path, secure, host_only FROM row_cookies "
                                  "WHERE row_id = ? ORDER BY rowid"));
    select.addBindValue(qint64(row.id));
    if (!Exec(select))
        return false;
    while (select.next())
        row.browser.cookies.push_back({Text(select.value(0)), Text(select.value(1)), Text(select.value(2)),
                                       Text(select.value(3)), select.value(4).toBool(), select.value(5).toBool()});
    return true;
}

// Version 2: a job from the browser keeps its referrer, user agent and cookies.
bool AddBrowserContext(QSqlDatabase &database)
{
    // The new version number is written in the same transaction as the tables. If the upgrade
    // breaks off, the database is still at version 1 and the next start runs the whole step again.
    return database.transaction()
           && Exec(database, QStringLiteral("ALTER TABLE rows ADD COLUMN referrer BLOB NOT NULL DEFAULT x''"))
           && Exec(database, QStringLiteral("ALTER TABLE rows ADD COLUMN user_agent BLOB NOT NULL DEFAULT x''"))
           && Exec(database, QStringLiteral("CREATE TABLE row_cookies (row_id INTEGER NOT NULL, name BLOB NOT NULL, "
                                            "value BLOB NOT NULL, domain BLOB NOT NULL, path BLOB NOT NULL, "
                                            "secure INTEGER NOT NULL, host_only INTEGER NOT NULL)"))
           && Exec(database, QStringLiteral("CREATE INDEX row_cookies_by_row ON row_cookies (row_id)"))
           && Exec(database, QStringLiteral("PRAGMA user_version = 2")) && database.commit();
}

// Picks the path by user_version: 2 is ready, 1 gets the browser columns and cookie table, and 0,
// SQLite's value for a new database, gets the version 1 tables and then the same upgrade. New and
// upgraded databases so end with the same layout.
bool CreateSchema(QSqlDatabase &database)
{
    QSqlQuery version(database);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return false;
    const int found = version.value(0).toInt();
    // Ends the read, so no statement is still active when the journal mode changes or the upgrade
    // commits.
    version.finish();
    if (found == SchemaVersion)
        return true;
    if (found == 1)
        return AddBrowserContext(database);
    if (found != 0)
        return false; // another version's rows: read as ours they would mean other things
    // Rows outlive a crash of the program; only a power cut may lose the last change.
    return Exec(database, QStringLiteral("PRAGMA journal_mode=WAL"))
           && Exec(database, QStringLiteral("CREATE TABLE IF NOT EXISTS rows (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                            "list BLOB NOT NULL, page_url BLOB NOT NULL, media_url BLOB NOT NULL, "
                                            "file_name BLOB NOT NULL, folder BLOB NOT NULL, quality INTEGER NOT NULL, "
                                            "road INTEGER NOT NULL, received INTEGER NOT NULL, size INTEGER, "
                                            "validator BLOB NOT NULL, parts_written INTEGER NOT NULL, "
                                            "parts_bytes INTEGER NOT NULL, sound_parts_written INTEGER NOT NULL, "
                                            "sound_parts_bytes INTEGER NOT NULL, state INTEGER NOT NULL, "
                                            "reason BLOB NOT NULL)"))
           && Exec(database, QStringLiteral("CREATE INDEX IF NOT EXISTS rows_by_file ON rows (folder, file_name)"))
           && Exec(database, QStringLiteral("PRAGMA user_version = 1")) && AddBrowserContext(database);
}

} // namespace

// The connection name carries the object's address in hexadecimal, so two stores alive at once
// have separate connections. The store counts as open once every step has succeeded, ending with
// BEGIN IMMEDIATE: it asks for the write lock at once, which tests writing even when the schema
// needed no change, and ROLLBACK gives it back.
BatchStore::BatchStore(const QString &databaseFile)
    : m_connection(QStringLiteral("quillmark-batch-%1").arg(quintptr(this), 0, 16))
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(databaseFile);
    // Another run holding the list is waited for briefly, never for seconds per call.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"));
    // SQLite gives its journal the mode of the database file.
    if (!KeepPrivate(ToBytes(databaseFile))) {
        // m_open stays false, so later calls fail in Transaction without touching the database.
        m_failure = QStringLiteral("The list cannot be kept: not a file it may write (%1)").arg(databaseFile);
        return;
    }
    // A list it may read but not write would lose every change: it counts as not kept.
    // Cookies removed from the list are overwritten, not left in free pages of the file,
    // whatever the SQLite build does by default.
    m_open = database.open() && Exec(database, QStringLiteral("PRAGMA synchronous=NORMAL"))
             && Exec(database, QStringLiteral("PRAGMA secure_delete=ON")) && CreateSchema(database)
             && Exec(database, QStringLiteral("BEGIN IMMEDIATE")) && Exec(database, QStringLiteral("ROLLBACK"));
    if (!m_open) {
        const QString why = database.lastError().text().trimmed();
        m_failure = QStringLiteral("The list cannot be kept: %1 (%2)")
                        .arg(why.isEmpty() ? QStringLiteral("written by another version") : why, databaseFile);
    }
}

// The inner block lets the QSqlDatabase handle go out of scope before removeDatabase, since Qt
// warns about a connection still in use when a handle remains. The false argument fetches the
// connection without opening it.
BatchStore::~BatchStore()
{
    {
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Runs work between begin and commit and rolls back if either work or the commit fails, so a
// change is kept whole or not at all. Work must not call Transaction again on this connection, as
// SQLite does not nest transactions begun this way.
bool BatchStore::Transaction(const std::function<bool(QSqlDatabase &)> &work) const
{
    if (!m_open)
        return false;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.transaction())
        return false;
    if (work(database) && database.commit())
        return true;
    database.rollback();
    return false;
}

// Work sets dropped when a row loses its cookies. The flag is acted on after the commit because
// SQLite refuses a checkpoint inside a transaction.
bool BatchStore::ChangeRows(const std::function<bool(QSqlDatabase &, bool &)> &work) const
{
    bool dropped = false;
    if (!Transaction([&](QSqlDatabase &database) { return work(database, dropped); }))
        return false;
    // The pages that held the cookies live on in the write-ahead log until it is copied
    // into the file and emptied.
    if (dropped) {
        // The checkpoint's result does not change the return value: the rows are already committed
        // by now, and Exec logs a failure.
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        Exec(database, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return true;
}

// Replaces any row with the same list, folder and file name, all in one transaction, so a failed
// insert brings the earlier row back. The id is set before the commit, so it counts only if Add
// returns true.
bool BatchStore::Add(StoredRow &row)
{
    return ChangeRows([&row](QSqlDatabase &database, bool &dropped) {
        const QString sameFile = QStringLiteral("list = ? AND folder = ? AND file_name = ?");
        QSqlQuery earlierCookies(database);
        earlierCookies.prepare(QStringLiteral("DELETE FROM row_cookies WHERE row_id IN (SELECT id FROM rows WHERE ")
                               + sameFile + QStringLiteral(")"));
        QSqlQuery earlier(database);
        earlier.prepare(QStringLiteral("DELETE FROM rows WHERE ") + sameFile);
        // Both statements contain sameFile once, so both take the same three values in its order:
        // list, folder, file name.
        for (QSqlQuery *query : {&earlierCookies, &earlier}) {
            for (const std::string *text : {&row.list, &row.folder, &row.fileName})
                query->addBindValue(Bytes(*text));
        }
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral("INSERT INTO rows (") + Columns
                       + QStringLiteral(") VALUES (") + Marks() + QStringLiteral(")"));
        BindFields(insert, row);
        // The earlier cookies must go first: their DELETE finds the row ids through the rows
        // table, and would match nothing once those rows were gone.
        if (!Exec(earlierCookies) || !Exec(earlier) || !Exec(insert))
            return false;
        // Read before WriteCookies, which looks at cookies under the new id and so cannot see that
        // the replaced row had some.
        dropped = earlierCookies.numRowsAffected() > 0;
        row.id = insert.lastInsertId().toLongLong();
        return WriteCookies(database, row, dropped);
    });
}

// Overwrites all columns of the row with this id and rewrites its cookies. Saving a row as failed
// thereby clears its stored referrer, user agent and cookies, since KeptContext then returns an
// empty context.
bool BatchStore::Save(const StoredRow &row)
{
    return ChangeRows([&row](QSqlDatabase &database, bool &dropped) {
        QSqlQuery update(database);
        update.prepare(QStringLiteral("UPDATE rows SET (") + Columns
                       + QStringLiteral(") = (") + Marks() + QStringLiteral(") WHERE id = ?"));
        BindFields(update, row);
        // The id is bound last because its placeholder follows the eighteen of the SET list.
        update.addBindValue(qint64(row.id));
        return Exec(update) && WriteCookies(database, row, dropped);
    });
}

// A blank row that carries just the id makes WriteCookies delete the stored cookies and insert
// none, and reports them as dropped if there were any.
bool BatchStore::Remove(std::int64_t id)
{
    return ChangeRows([id](QSqlDatabase &database, bool &dropped) {
        StoredRow gone;
        gone.id = id;
        QSqlQuery remove(database);
        remove.prepare(QStringLiteral("DELETE FROM rows WHERE id = ?"));
        remove.addBindValue(qint64(id));
        return WriteCookies(database, gone, dropped) && Exec(remove);
    });
}

std::vector<StoredRow> BatchStore::Rows(const std::string &list) const
{
    return Select(QStringLiteral("list = ?"), {Bytes(list)});
}

// Different lists may each hold a row for the same file. Select orders by id, so the last one is
// the row added latest.
std::optional<StoredRow> BatchStore::RowFor(const std::string &folder, const std::string &fileName) const
{
    std::vector<StoredRow> rows = Select(QStringLiteral("folder = ? AND file_name = ?"), {Bytes(folder), Bytes(fileName)});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.back());
}

// The condition becomes part of the SQL text, so it must be fixed text from this class with one
// "?" per value; outside data belongs in values. A store that is not open gives an empty result.
std::vector<StoredRow> BatchStore::Select(const QString &condition, const std::vector<QByteArray> &values) const
{
    std::vector<StoredRow> rows;
    Transaction([&](QSqlDatabase &database) {
        QSqlQuery select(database);
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("SELECT id, ") + Columns + QStringLiteral(" FROM rows WHERE ") + condition
                       + QStringLiteral(" ORDER BY id"));
        for (const QByteArray &value : values)
            select.addBindValue(value);
        if (!Exec(select))
            return false;
        while (select.next()) {
            StoredRow row = ReadRow(select);
            if (!ReadCookies(database, row))
                return false;
            // The file may have been written by anyone: a row that would write outside
            // its folder is never taken back.
            // Only a waiting or paused row with a media address writes; failed ones are shown.
            const bool writes = row.state != StoredRow::State::Failed && !row.mediaUrl.empty();
            // A row left out here is just not returned; its record stays in the table.
            if (!writes || (IsPlainFileName(row.fileName) && IsPlainFolder(row.folder)))
                rows.push_back(std::move(row));
            else
                qCWarning(lcNet) << "batch row" << row.id << "names no file inside a folder; left out";
        }
        return true;
    });
    return rows;
}
