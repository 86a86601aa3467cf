/*
 * Checks a list of download rows kept in one SQLite file: rows survive closing and reopening,
 * browser data goes once its row fails, leaves or is replaced, and unusable files and tampered
 * rows are turned away. Tests build rows with Row(), pass them to Add(), which sets the id in the
 * row it is given, and compare them with what Rows() and RowFor() return, often from a second
 * store opened after the first has closed. Where a store must meet a foreign or altered file, the
 * test prepares it before that store opens.
 */
#include "net/BatchStore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(StoredRow::State)

namespace {

// Has an equals sign, a space, quotes, a comma and a two-byte UTF-8 letter. It must reach the file
// byte for byte, as the cookie test looks for exactly these bytes.
const std::string Secret = "s3cr=t \"sign-in\",\xc3\xa9";

// Fills a row with values that would show a loss: quotes in the address, unlike numbers for the
// two tracks, and cookies with opposite flags. The id is left alone, since Add() sets it.
StoredRow Row(const std::string &list, const std::string &fileName)
{
    StoredRow row;
    row.list = list;
    row.pageUrl = "http://www.youtube.com/watch?v=one";
    row.mediaUrl = "http://media.example/one.flv?sig=a'b\"c";
    row.fileName = fileName;
    row.folder = "/home/user/Videos/";
    row.quality = 2;
    row.road = 1;
    // Above 4294967295, like the total of 6000000000 below, so a size cut to 32 bits would come
    // back changed: 5000000000 would turn into 705032704.
    row.received = 5000000000;
    row.resume = {"\"etag\"", 6000000000, {TrackPoint{3, 4096}, TrackPoint{7, 512}}};
    row.browser = {{{"session", Secret, ".media.example", "/", true, false}, {"lang", "de", "media.example", "/one", false, true}},
                   "http://www.example.org/watch/one",
                   "Mozilla/5.0 (X11; Linux x86_64) Chromium/156"};
    return row;
}

// Every byte of the files the list is kept in: the database, its log and its index.
QByteArray StoredBytes(const QString &folder)
{
    QByteArray bytes;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        // A file that cannot be opened adds nothing and gives no error, so a search for absent
        // bytes proves something only after the same search has found them once.
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

} // namespace

// The rows of the batch list in their database: what goes in comes back as it was, from
// the same file opened anew.
class tst_BatchStore final : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }
    void rowsComeBackAsTheyWereKept_data();
    void rowsComeBackAsTheyWereKept();
    void aNewRowForTheSameFileReplacesTheOld();
    void changesAndRemovalsLast();
    void aFileThatIsNoDatabaseKeepsNothing();
    void listIsReadableByItsOwnerOnly();
    void cookiesLeaveTheFileWithTheirRow_data();
    void cookiesLeaveTheFileWithTheirRow();
    void aListOfTheEarlierVersionIsTakenOn();
    void listThatCannotBeKeptSaysWhy_data();
    void listThatCannotBeKeptSaysWhy();
    void rowsThatWouldWriteElsewhereAreLeftOut_data();
    void rowsThatWouldWriteElsewhereAreLeftOut();

private:
    QString File() const { return m_folder->filePath(QStringLiteral("batch.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_BatchStore::rowsComeBackAsTheyWereKept_data()
{
    QTest::addColumn<QByteArray>("textBytes"); // in every text field

    QTest::newRow("plain") << QByteArray("Clip.flv");
    QTest::newRow("quotes and SQL") << QByteArray("x'); DROP TABLE rows; --\"");
    QTest::newRow("UTF-8") << QByteArray("\xd0\x9a\xd0\xbb\xd0\xb8\xd0\xbf.mp4");
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // just two bytes.
    QTest::newRow("not UTF-8, with a zero byte") << QByteArray("a\xff\0b.flv", 7);
}

void tst_BatchStore::rowsComeBackAsTheyWereKept()
{
    QFETCH(QByteArray, textBytes);
    const std::string text = textBytes.toStdString();
    // No file or folder name holds a zero byte; the other fields keep every byte.
    std::string name = text;
    std::erase(name, '\0');
    StoredRow waiting = Row("window", name);
    waiting.pageUrl = waiting.mediaUrl = waiting.browser.referrer = waiting.browser.cookies.back().value = text;
    // The leading slash matters: a row with a relative folder is left out when the list is read.
    waiting.folder = "/" + name + "/";
    StoredRow failed = Row("window", "other.flv");
    failed.state = StoredRow::State::Failed;
    failed.reason = text;
    failed.resume = {};
    failed.browser.cookies.front().value = text;
    StoredRow paused = Row("window", "held.flv");
    paused.state = StoredRow::State::Paused;
    {
        BatchStore store(File());
        QVERIFY(store.IsOpen());
        QVERIFY(store.Add(waiting));
        QVERIFY(store.Add(failed));
        QVERIFY(store.Add(paused));
        // Add() reports the new id through its argument, so the rows held by the caller can later
        // be named to Save() and Remove().
        QVERIFY(waiting.id != 0 && failed.id != waiting.id);
    }
    BatchStore reopened(File());

    // A failed row fetches nothing more: what the browser sent with it was not kept.
    failed.browser = {};
    QCOMPARE(reopened.Rows("window"), (std::vector<StoredRow>{waiting, failed, paused}));
    QCOMPARE(reopened.RowFor(waiting.folder, name), std::optional<StoredRow>(waiting));
    QVERIFY(reopened.Rows("terminal").empty());
}

// A row is replaced only within its own list: first and second share list, folder and file name,
// while elsewhere has the same folder and name in another list and stays.
void tst_BatchStore::aNewRowForTheSameFileReplacesTheOld()
{
    BatchStore store(File());
    StoredRow first = Row("window", "Clip.flv");
    StoredRow elsewhere = Row("terminal", "Clip.flv");
    StoredRow second = Row("window", "Clip.flv");
    second.mediaUrl = "http://media.example/two.flv";

    QVERIFY(store.Add(first) && store.Add(elsewhere) && store.Add(second));

    QCOMPARE(store.Rows("window"), std::vector<StoredRow>{second});
    QCOMPARE(store.Rows("terminal"), std::vector<StoredRow>{elsewhere});
    // RowFor() is given no list, and two rows now have this folder and name; the one added last is
    // expected.
    QCOMPARE(store.RowFor(second.folder, "Clip.flv"), std::optional<StoredRow>(second));
}

void tst_BatchStore::changesAndRemovalsLast()
{
    StoredRow kept = Row("window", "a.flv");
    StoredRow removed = Row("window", "b.flv");
    {
        BatchStore store(File());
        QVERIFY(store.Add(kept) && store.Add(removed));
        kept.state = StoredRow::State::Failed;
        kept.reason = "Disk full";
        // Takes the total from set to absent, so the saved row must lose the old 6000000000 rather
        // than keep it.
        kept.resume.total.reset();
        QVERIFY(store.Save(kept));
        QVERIFY(store.Remove(removed.id));
    }
    BatchStore reopened(File());

    kept.browser = {};
    QCOMPARE(reopened.Rows("window"), std::vector<StoredRow>{kept});
    QVERIFY(!reopened.RowFor(removed.folder, "b.flv"));
}

void tst_BatchStore::aFileThatIsNoDatabaseKeepsNothing()
{
    QFile other(File());
    QVERIFY(other.open(QIODevice::WriteOnly));
    // Plain x bytes lack the header an SQLite file starts with. SQLite reads the file only when a
    // first statement needs it, so opening the connection can succeed and the store has to find
    // out by using it.
    other.write(QByteArray(4096, 'x'));
    other.close();
    BatchStore store(File());
    StoredRow row = Row("window", "a.flv");

    QVERIFY(!store.IsOpen());
    QVERIFY(!store.Add(row));
    QVERIFY(store.Rows("window").empty());
    QVERIFY2(store.Failure().startsWith(QStringLiteral("The list cannot be kept: ")), qPrintable(store.Failure()));
}

void tst_BatchStore::listThatCannotBeKeptSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("another version's list") << "version";
}

// Said once, so the user knows the list will not come back; never ignored in silence.
void tst_BatchStore::listThatCannotBeKeptSaysWhy()
{
    QFETCH(QString, kind);
    if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(File()));
    } else {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        database.setDatabaseName(File());
        QVERIFY(database.open());
        QSqlQuery(database).exec(QStringLiteral("PRAGMA user_version = 99"));
        database.close();
    }
    // Called here, after the handle above has gone out of scope, because Qt otherwise warns of a
    // connection still in use. In the folder case no such connection exists and the call does
    // nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    BatchStore store(File());
    QVERIFY(!store.IsOpen());
    QVERIFY2(store.Failure().startsWith(QStringLiteral("The list cannot be kept: ")), qPrintable(store.Failure()));
    QVERIFY(store.Failure().contains(File()));
}

// Its rows hold signed media addresses: the file and its journal are the owner's alone.
void tst_BatchStore::listIsReadableByItsOwnerOnly()
{
    {
        BatchStore store(File());
        StoredRow row = Row("window", "a.flv");
        QVERIFY(store.Add(row));
        const QStringList files = QDir(m_folder->path()).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("batch.sqlite")));
        // Qt also reports what the current user may do, in the User flags; they are masked out so
        // that the owner, group and other bits are what is compared.
        for (const QString &name : files)
            QCOMPARE(QFile::permissions(m_folder->filePath(name)) & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
    }
}

void tst_BatchStore::cookiesLeaveTheFileWithTheirRow_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("finished or deleted") << QStringLiteral("removed");
    QTest::newRow("failed") << QStringLiteral("failed");
    QTest::newRow("its file taken by a new row") << QStringLiteral("replaced");
}

// A row's cookies are the user's sign-in: once the row can fetch no more, no byte of them
// is left in the files, nor in the pages SQLite freed or its log.
void tst_BatchStore::cookiesLeaveTheFileWithTheirRow()
{
    QFETCH(QString, end);
    BatchStore store(File());
    StoredRow row = Row("window", "a.flv");
    // Another row's cookies stay: the pages that held this row's are still in use.
    StoredRow other = Row("window", "b.flv");
    // Takes the secret out of the second row, so that a later find can only come from the first.
    for (BrowserCookie &cookie : other.browser.cookies)
        cookie.value = "other";
    QVERIFY(store.Add(row) && store.Add(other));
    for (int change = 0; change < 3; ++change) {
        row.received += 1000;
        QVERIFY(store.Save(row));
    }
    // Shows that the search can find the secret while the row is live; without this the check at
    // the end would pass even if the bytes were stored in another form.
    QVERIFY(StoredBytes(m_folder->path()).contains(QByteArray::fromStdString(Secret)));

    if (end == QStringLiteral("removed")) {
        QVERIFY(store.Remove(row.id));
    } else if (end == QStringLiteral("failed")) {
        row.state = StoredRow::State::Failed;
        row.reason = "HTTP 403 from media.example";
        QVERIFY(store.Save(row));
    } else {
        // Has the same list, folder and name as row, so it takes its place. Its own browser data
        // is emptied, or it would bring the secret back.
        StoredRow again = Row("window", "a.flv");
        again.browser = {};
        QVERIFY(store.Add(again));
    }

    // The store is still open, so the bytes must be gone when the call returns and not just after
    // closing.
    QVERIFY(!StoredBytes(m_folder->path()).contains(QByteArray::fromStdString(Secret)));
    QCOMPARE(store.Rows("window").size(), std::size_t(end == QStringLiteral("removed") ? 1 : 2));
}

// A list kept by the version before browser jobs keeps its rows and takes their cookies from now on.
void tst_BatchStore::aListOfTheEarlierVersionIsTakenOn()
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        database.setDatabaseName(File());
        QVERIFY(database.open());
        QSqlQuery query(database);
        // The older table has no column for browser data. Its 17 columns are filled by position in
        // the INSERT below, so their order must match; the NULL is the size.
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE rows (id INTEGER PRIMARY KEY AUTOINCREMENT, list BLOB NOT NULL, page_url BLOB NOT NULL, "
            "media_url BLOB NOT NULL, file_name BLOB NOT NULL, folder BLOB NOT NULL, quality INTEGER NOT NULL, "
            "road INTEGER NOT NULL, received INTEGER NOT NULL, size INTEGER, validator BLOB NOT NULL, "
            "parts_written INTEGER NOT NULL, parts_bytes INTEGER NOT NULL, sound_parts_written INTEGER NOT NULL, "
            "sound_parts_bytes INTEGER NOT NULL, state INTEGER NOT NULL, reason BLOB NOT NULL)")));
        // Texts are kept as bytes.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO rows VALUES (7, CAST('window' AS BLOB), x'', "
                                          "CAST('http://m.example/a.flv' AS BLOB), CAST('a.flv' AS BLOB), "
                                          "CAST('/videos/' AS BLOB), 0, 0, 10, NULL, x'', 0, 0, 0, 0, 0, x'')")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 1")));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    StoredRow added = Row("window", "b.flv");
    {
        BatchStore store(File());
        QVERIFY2(store.IsOpen(), qPrintable(store.Failure()));
        QVERIFY(store.Add(added));
    }
    BatchStore reopened(File());

    const std::vector<StoredRow> rows = reopened.Rows("window");
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows.front().id, 7);
    QCOMPARE(rows.front().browser, BrowserContext());
    QCOMPARE(rows.back(), added);
}

void tst_BatchStore::rowsThatWouldWriteElsewhereAreLeftOut_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<StoredRow::State>("state");
    const auto waiting = StoredRow::State::Waiting;
    QTest::newRow("name leaving the folder") << "file_name" << "../../escaped.mp4" << waiting;
    QTest::newRow("name with a folder") << "file_name" << "sub/a.flv" << waiting;
    QTest::newRow("relative folder") << "folder" << "Videos/" << waiting;
    QTest::newRow("folder stepping up") << "folder" << "/home/user/../../etc/" << waiting;
    // A paused row writes once resumed.
    QTest::newRow("paused, name leaving the folder") << "file_name" << "../../escaped.mp4" << StoredRow::State::Paused;
    QTest::newRow("paused, folder stepping up") << "folder" << "/home/user/../../etc/" << StoredRow::State::Paused;
}

// A row changed behind the program's back (another tool, a copied file) never leads a
// download outside its folder.
void tst_BatchStore::rowsThatWouldWriteElsewhereAreLeftOut()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(StoredRow::State, state);
    {
        BatchStore store(File());
        StoredRow a = Row("window", "a.flv");
        a.state = state;
        StoredRow b = Row("window", "b.flv");
        QVERIFY(store.Add(a));
        QVERIFY(store.Add(b));
    }
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        database.setDatabaseName(File());
        QVERIFY(database.open());
        QSqlQuery tamper(database);
        // A column name cannot be a bound parameter, so it is pasted in. Both values are bound as
        // bytes, in the order of the question marks: the table keeps texts as BLOB, and SQLite
        // finds a text unequal to a blob with the same bytes, so a QString here would match no
        // row.
        QVERIFY(tamper.prepare(QStringLiteral("UPDATE rows SET %1 = ? WHERE file_name = ?").arg(column)));
        tamper.addBindValue(value.toUtf8());
        tamper.addBindValue(QByteArray("a.flv"));
        // Succeeds even when no row matched; the count of 1 below is what shows that the change
        // took hold.
        QVERIFY(tamper.exec());
        tamper.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    BatchStore reopened(File());
    const std::vector<StoredRow> rows = reopened.Rows("window");
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows.front().fileName, std::string("b.flv"));
}

QTEST_GUILESS_MAIN(tst_BatchStore)
#include "tst_BatchStore.moc"
