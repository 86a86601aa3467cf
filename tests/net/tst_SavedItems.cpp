/*
 * Checks the record of saved files that SavedItems keeps in a BatchStore's SQLite database. The
 * tests create real files in a temporary folder, record items under a folder and an identity, and
 * then ask again after files, rows or the store itself have changed. An answer needs both a row
 * and its file, so the tests take away one while keeping the other. Several close the store and
 * open it anew on the same database to see what lasts.
 */
#include "net/BatchStore.h"
#include "net/SavedItems.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The size equals what Write puts into a file. The address carries a quote, and often a space from
// the name, so it comes back unchanged only if it is stored as a value and not as part of the SQL
// text.
SavedItem Item(const std::string &identity, const std::string &fileName)
{
    return {identity, "https://cdn.example/" + fileName + "?sig=a'b", fileName, 1234, 1714552200};
}

} // namespace

// The record of what was saved into which folder, in the batch list's database, against
// real files: an item counts as saved only while its file stands.
class tst_SavedItems final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void savedWhileTheFileStands_data();
    void savedWhileTheFileStands();
    void recordsLastAndReplaceTheirOwn();
    void filesComeLastSavedFirst();
    void anEarlierDatabaseKeepsItsRowsAndVersion();
    void recordsLeadingOutOfTheFolderNeverCount_data();
    void recordsLeadingOutOfTheFolderNeverCount();
    void aStoreThatIsNotOpenKnowsNothing();

private:
    QString Database() const { return m_data->filePath(QStringLiteral("batch.sqlite")); }
    // The output folder as the rows write it: absolute, with its trailing delimiter.
    std::string Folder(const QString &name) const
    {
        // Creates the folder too, so that Write can put files there. The added delimiter lets the
        // tests join folder and file name directly.
        QDir(m_data->path()).mkpath(name);
        return QDir(m_data->filePath(name)).absolutePath().toStdString() + "/";
    }
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    static void Write(const std::string &path)
    {
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'v'));
    }
    static void Tamper(const QString &databaseFile, const QString &column, const QByteArray &value);

    std::unique_ptr<QTemporaryDir> m_data;
};

// Runs before each data row as well. Replacing the directory removes the previous one with its
// database, so the tests start without any rows.
void tst_SavedItems::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
}

void tst_SavedItems::savedWhileTheFileStands_data()
{
    QTest::addColumn<QByteArray>("identity");
    QTest::newRow("guid") << QByteArray("ep-2");
    QTest::newRow("address") << QByteArray("https://shows.example/feed.xml?item=2");
    // Would end the statement and drop the table if the identity were pasted into the SQL.
    QTest::newRow("quotes and SQL") << QByteArray("x'); DROP TABLE saved_items; --\"");
    // The length of 4 keeps the bytes behind the zero. An identity cut there, or converted to text
    // on the way, would no longer match.
    QTest::newRow("not UTF-8, with a zero byte") << QByteArray("a\xff\0b", 4);
}

void tst_SavedItems::savedWhileTheFileStands()
{
    QFETCH(QByteArray, identity);
    const std::string id = identity.toStdString();
    const std::string water = Folder(QStringLiteral("water"));
    const std::string other = Folder(QStringLiteral("other"));
    BatchStore store(Database());
    SavedItems saved(store);
    Write(water + "Episode 2.mp4");

    // The file already stands here, so a file without a record must not count as saved.
    QVERIFY(!saved.IsSaved(water, id));
    QVERIFY(saved.Record(water, Item(id, "Episode 2.mp4")));
    QVERIFY(saved.IsSaved(water, id));
    QCOMPARE(saved.SavedFile(water, id)->fileName, std::string("Episode 2.mp4"));
    QCOMPARE(saved.SavedFile(water, id)->mediaUrl, std::string("https://cdn.example/Episode 2.mp4?sig=a'b"));
    QVERIFY(!saved.IsSaved(other, id));         // another folder has it not
    QVERIFY(!saved.IsSaved(water, id + "x"));   // nor another item
    QCOMPARE(saved.Files().size(), std::size_t(1));
    QCOMPARE(saved.Files().front().folder, water);
    QCOMPARE(saved.Files().front().item.identity, id);

    QVERIFY(QFile::remove(QString::fromStdString(water + "Episode 2.mp4")));
    QVERIFY(!saved.IsSaved(water, id)); // a removed file is saved again
    QVERIFY(saved.Files().empty());
    Write(water + "Episode 2.mp4");
    // No new Record call was made: the row outlasted the missing file and counts again once the
    // file is back. Forget, in contrast, removes the row while the file stands.
    QVERIFY(saved.IsSaved(water, id));
    QVERIFY(saved.Forget(water, id));
    QVERIFY(!saved.IsSaved(water, id));
}

void tst_SavedItems::recordsLastAndReplaceTheirOwn()
{
    const std::string water = Folder(QStringLiteral("water"));
    Write(water + "new.mp4");
    {
        BatchStore store(Database());
        SavedItems saved(store);
        // Accepted although old.mp4 was never written: recording does not ask for the file, only
        // the later questions do.
        QVERIFY(saved.Record(water, Item("ep-1", "old.mp4")));
        QVERIFY(saved.Record(water, Item("ep-1", "new.mp4")));
    }
    // The first store is closed by the end of its scope, so what is read here comes from the
    // database and not from memory.
    BatchStore reopened(Database());
    SavedItems saved(reopened);
    const std::optional<SavedItem> item = saved.SavedFile(water, "ep-1");
    QVERIFY(item);
    QCOMPARE(item->fileName, std::string("new.mp4"));
    QCOMPARE(item->size, std::int64_t(1234));
    QCOMPARE(item->savedAt, std::int64_t(1714552200));
}

void tst_SavedItems::filesComeLastSavedFirst()
{
    const std::string water = Folder(QStringLiteral("water"));
    const std::string fire = Folder(QStringLiteral("fire"));
    for (const std::string &path : {water + "a.mp4", fire + "b.mp4", water + "c.mp4"})
        Write(path);
    BatchStore store(Database());
    SavedItems saved(store);
    SavedItem a = Item("a", "a.mp4");
    SavedItem b = Item("b", "b.mp4");
    // A minute later than the others, so b comes first although it is recorded second. Between a
    // and c the times are equal, and the later record wins: b, c, a.
    b.savedAt = a.savedAt + 60;
    SavedItem c = Item("c", "c.mp4"); // saved in the same second as a, later
    QVERIFY(saved.Record(water, a) && saved.Record(fire, b) && saved.Record(water, c));

    std::vector<std::string> paths;
    for (const SavedEntry &entry : saved.Files())
        paths.push_back(entry.folder + entry.item.fileName);
    QCOMPARE(paths, (std::vector<std::string>{fire + "b.mp4", water + "c.mp4", water + "a.mp4"}));
}

// A list kept by an earlier run gains the table; its rows and version stay, so a copy of
// that earlier run still opens it.
void tst_SavedItems::anEarlierDatabaseKeepsItsRowsAndVersion()
{
    StoredRow row;
    row.list = "window";
    row.pageUrl = "https://shows.example/a.html";
    row.fileName = "a.mp4";
    row.folder = Folder(QStringLiteral("water"));
    {
        // Only the batch store has touched the database so far, which stands for a list from
        // before anything was recorded as saved.
        BatchStore store(Database());
        QVERIFY(store.Add(row));
    }
    {
        BatchStore store(Database());
        SavedItems saved(store);
        Write(row.folder + "a.mp4");
        QVERIFY(saved.Record(row.folder, Item("a", "a.mp4")));
        QCOMPARE(store.Rows("window"), std::vector<StoredRow>{row});
    }
    {
        // Reads the version over a connection of its own name. The inner scope destroys the query
        // and the database object before removeDatabase, which Qt requires for a connection that
        // is no longer in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        database.setDatabaseName(Database());
        QVERIFY(database.open());
        QSqlQuery version(database);
        QVERIFY(version.exec(QStringLiteral("PRAGMA user_version")) && version.next());
        QCOMPARE(version.value(0).toInt(), 2); // the rows' own, which the batch store gave it
        version.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    BatchStore again(Database());
    QVERIFY(again.IsOpen());
    QVERIFY(SavedItems(again).IsSaved(row.folder, "a"));
}

// Overwrites one column in all rows past the checks of SavedItems. A column name cannot be bound
// in SQL, so it is put into the text, while the value is bound. The scope ends before
// removeDatabase, as the connection must have no users left.
void tst_SavedItems::Tamper(const QString &databaseFile, const QString &column, const QByteArray &value)
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        database.setDatabaseName(databaseFile);
        QVERIFY(database.open());
        QSqlQuery tamper(database);
        QVERIFY(tamper.prepare(QStringLiteral("UPDATE saved_items SET %1 = ?").arg(column)));
        tamper.addBindValue(value);
        QVERIFY(tamper.exec());
        tamper.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
}

void tst_SavedItems::recordsLeadingOutOfTheFolderNeverCount_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("stepping up") << "../elsewhere.mp4";
    QTest::newRow("a folder inside") << "sub/elsewhere.mp4";
}

// A name that leads out of the folder is neither recorded nor, written behind the
// program's back, taken as saved, even where such a file stands.
void tst_SavedItems::recordsLeadingOutOfTheFolderNeverCount()
{
    QFETCH(QString, fileName);
    const std::string water = Folder(QStringLiteral("water/sub"));
    // Cuts the four characters of "sub/" off again: ".../water/sub/" becomes ".../water/", a
    // folder that is sure to contain sub.
    const std::string folder = water.substr(0, water.size() - 4);
    // Files stand at both places the names lead to, so a refusal can only come from the name and
    // not from a missing file.
    Write(folder + "../elsewhere.mp4");
    Write(folder + "sub/elsewhere.mp4");
    Write(folder + "a.mp4");
    {
        BatchStore store(Database());
        SavedItems saved(store);
        QVERIFY(!saved.Record(folder, Item("x", fileName.toStdString())));
        // The folder itself has to be absolute, even when the file name is harmless.
        QVERIFY(!saved.Record("relative/", Item("x", "a.mp4")));
        QVERIFY(saved.Record(folder, Item("x", "a.mp4")));
    }
    // The row was recorded properly as a.mp4, and that file still stands. Only the changed name
    // can now make it stop counting.
    Tamper(Database(), QStringLiteral("file_name"), fileName.toUtf8());
    BatchStore store(Database());
    QVERIFY(!SavedItems(store).IsSaved(folder, "x"));
    QVERIFY(SavedItems(store).Files().empty());
}

void tst_SavedItems::aStoreThatIsNotOpenKnowsNothing()
{
    // A directory in the place of the database file keeps SQLite from opening it. The calls below
    // must then answer false or empty, although the file they ask about exists.
    QVERIFY(QDir().mkpath(Database()));
    const std::string water = Folder(QStringLiteral("water"));
    Write(water + "a.mp4");
    BatchStore store(Database());
    SavedItems saved(store);
    QVERIFY(!saved.Record(water, Item("a", "a.mp4")));
    QVERIFY(!saved.IsSaved(water, "a"));
    QVERIFY(!saved.Forget(water, "a"));
    QVERIFY(saved.Files().empty());
}

QTEST_GUILESS_MAIN(tst_SavedItems)
#include "tst_SavedItems.moc"
