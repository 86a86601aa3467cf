#include "app/ProgramFolders.h"

#include "core/Settings.h"
#include "net/LocalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

class tst_ProgramFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void portableOnlyWhereThePlaceAllows_data();
    void portableOnlyWhereThePlaceAllows();
    void readOnlyProgramFolderKeepsSettingsInTheConfigFolder();
    void cookieStoreOfTheEarlierFolderIsKept_data();
    void cookieStoreOfTheEarlierFolderIsKept();

private:
    void MakeReadOnly(const QString &folder);

    // Holds the config and data folders for the whole run, in place of the user's own.
    QTemporaryDir m_home;
    // Folders whose write permission was taken away in the current row, emptied by cleanup().
    QStringList m_readOnly;
};

void tst_ProgramFolders::initTestCase()
{
    // The capitalised name equals the earlier data folder's name, while the paths expected below
    // use the lower-case "quillmark".
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    // Both variables have to be set before the first call of Choose(), or the tests would work on
    // the real configuration and data of whoever runs them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

// Writable again, so the temporary folders can go.
void tst_ProgramFolders::cleanup()
{
    // The exchange leaves the member empty while the loop walks the old list, so the next row
    // starts with nothing to restore.
    for (const QString &folder : std::exchange(m_readOnly, {}))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_ProgramFolders::MakeReadOnly(const QString &folder)
{
    // Listing and entering stay allowed, creating files does not. Permission bits do not hold back
    // root, so the folder is read-only for an ordinary user alone. A failing QVERIFY leaves this
    // helper but not the test that called it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    m_readOnly.append(folder);
}

void tst_ProgramFolders::portableOnlyWhereThePlaceAllows_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("installedHere");
    QTest::addColumn<bool>("portable");

    // Portable needs both conditions: a folder that can be written and that is not the
    // installation's own. Each of the other two rows breaks exactly one of them.
    QTest::newRow("writable folder") << false << false << true;
    QTest::newRow("read-only folder") << true << false << false;
    QTest::newRow("installed copy in a writable folder") << false << true << false;
}

void tst_ProgramFolders::portableOnlyWhereThePlaceAllows()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, installedHere);
    QFETCH(bool, portable);
    QTemporaryDir program;
    QTemporaryDir elsewhere;
    if (readOnly)
        MakeReadOnly(program.path());

    // The second argument is the folder of the installed copy. Giving it the program's own folder
    // makes this the installed copy, and an unrelated folder makes it a separate one.
    const ProgramFolders folders = ProgramFolders::Choose(program.path(), (installedHere ? program : elsewhere).path());

    const QDir beside(program.path());
    if (portable) {
        QCOMPARE(folders.settingsFile, beside.filePath(QStringLiteral("settings.ini")));
        QCOMPARE(folders.cookieFile, beside.filePath(QStringLiteral("cookies.txt")));
        QCOMPARE(folders.batchFile, beside.filePath(QStringLiteral("batch.sqlite")));
        QCOMPARE(folders.defaultOutputFolder, QDir::toNativeSeparators(program.path() + QLatin1Char('/')));
    } else {
        QCOMPARE(folders.settingsFile, m_home.filePath(QStringLiteral("config/quillmark/settings.ini")));
        QCOMPARE(folders.cookieFile, m_home.filePath(QStringLiteral("data/quillmark/cookies.txt")));
        QCOMPARE(folders.batchFile, m_home.filePath(QStringLiteral("data/quillmark/batch.sqlite")));
        // Choose() has to create the data folder itself, because nothing else in this test does
        // and a database cannot be opened in a folder that is missing.
        QVERIFY(QFileInfo(folders.batchFile).dir().exists());
        // Asked of QStandardPaths instead of spelled out, as the videos folder depends on the
        // user's language and settings.
        QCOMPARE(folders.defaultOutputFolder,
                 QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                          + QLatin1Char('/')));
    }
}

void tst_ProgramFolders::readOnlyProgramFolderKeepsSettingsInTheConfigFolder()
{
    QTemporaryDir program;
    MakeReadOnly(program.path());
    const ProgramFolders folders = ProgramFolders::Choose(program.path(), QString());
    QVERIFY(QFileInfo(folders.settingsFile).dir().exists());
    // The folder is there but the file is not yet, so the file read back below can only come from
    // Save().
    QVERIFY(!QFileInfo::exists(folders.settingsFile));
    const SettingsValues values{"/home/user/Videos/", 1, true, 3};

    QVERIFY(Settings(ToBytes(folders.settingsFile), ToBytes(folders.defaultOutputFolder)).Save(values));

    QCOMPARE(folders.settingsFile, m_home.filePath(QStringLiteral("config/quillmark/settings.ini")));
    // A second Settings object does the reading. The one that saved was a temporary and is gone,
    // so nothing it held in memory can satisfy the comparisons.
    const SettingsValues loaded = Settings(ToBytes(folders.settingsFile), std::string()).Load();
    QCOMPARE(loaded.OutputFolder, values.OutputFolder);
    QCOMPARE(loaded.DownloadMode, values.DownloadMode);
    QCOMPARE(loaded.AutoCopy, values.AutoCopy);
    QCOMPARE(loaded.Quality, values.Quality);
    QCOMPARE(QDir(program.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Earlier versions kept cookies.txt in "Quillmark" beside the "quillmark" of the settings.
void tst_ProgramFolders::cookieStoreOfTheEarlierFolderIsKept_data()
{
    QTest::addColumn<bool>("currentExists");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("only the earlier store") << false << QByteArray("earlier");
    QTest::newRow("both stores") << true << QByteArray("current");
}

void tst_ProgramFolders::cookieStoreOfTheEarlierFolderIsKept()
{
    QFETCH(bool, currentExists);
    QFETCH(QByteArray, expected);
    // Earlier rows and tests leave stores in the shared home, and a leftover current store would
    // turn the first row into the second. Removing a folder that does not exist counts as success.
    QVERIFY(QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively());
    // The two paths differ only in the case of one letter, so the test needs a file system that
    // tells them apart.
    const QString earlier = m_home.filePath(QStringLiteral("data/Quillmark/cookies.txt"));
    const QString current = m_home.filePath(QStringLiteral("data/quillmark/cookies.txt"));
    const auto write = [](const QString &path, const QByteArray &text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(write(earlier, "earlier"));
    if (currentExists)
        QVERIFY(write(current, "current"));
    QTemporaryDir program;
    MakeReadOnly(program.path());

    const ProgramFolders folders = ProgramFolders::Choose(program.path(), QString());

    QCOMPARE(folders.cookieFile, current);
    QFile cookies(current);
    QVERIFY(cookies.open(QIODevice::ReadOnly));
    QCOMPARE(cookies.readAll(), expected);
    // Alone, the earlier store is moved and its old file is gone. Beside a current one it stays
    // where it was and the current text wins.
    QCOMPARE(QFileInfo::exists(earlier), currentExists);
}

QTEST_GUILESS_MAIN(tst_ProgramFolders)
#include "tst_ProgramFolders.moc"
