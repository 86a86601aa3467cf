/*
 * Saves one generated file through the fixture server, then checks where the save shows up: on the
 * main window's banner, in the saved-files list and in the session's record. The tests share
 * SaveFilm, which builds the harness and a store, downloads Film.mp4 and leaves both objects in
 * members for the caller to inspect. The save has to come first, since the tests count on exactly
 * one entry. A failed check inside SaveFilm ends only that helper, so its callers ask
 * currentTestFailed before going on.
 */
#include "net/BatchStore.h"
#include "net/LocalText.h"
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "ui/SavedFilesModel.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmSaved.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

constexpr int Bound = 20000;
// 12.4 times 1,048,576 is 13,002,342.4, so a megabyte counts as 1024 times 1024 bytes. The banner
// and the Size column are both compared with "12.4 MB", so a new size needs new expected texts.
constexpr qint64 FilmSize = 13002342; // 12.4 MB
const std::string FilmAddress = "http://files.example/clips/Film.mp4";

} // namespace

// What was saved stays in view: the main window tells each save on its banner, and the
// Saved Files view lists the record of saved files, opens a file or its folder through
// the desktop's handler and takes an entry out of the record, never the file.
class tst_SavedFiles final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void eachSaveIsToldAndListed_data();
    void eachSaveIsToldAndListed();
    void viewActsOnTheChosenFile_data();
    void viewActsOnTheChosenFile();
    void menuAndShortcutOpenTheView_data();
    void menuAndShortcutOpenTheView();

private:
    // A main window over a store in its folder, in the mode given; Film.mp4 saved through
    // the fixture server in that mode.
    void SaveFilm(int mode);
    // The name is appended directly, so Folder() has to end with a separator.
    QString FilmPath() const { return m_harness->Folder() + QStringLiteral("Film.mp4"); }

    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<BatchStore> m_store;
};

// Runs after each data row. The session inside the harness was handed *m_store, so the harness
// goes first; the members' own destruction would run the other way, because m_store is declared
// last.
void tst_SavedFiles::cleanup()
{
    m_harness.reset();
    m_store.reset();
}

void tst_SavedFiles::SaveFilm(int mode)
{
    m_harness = std::make_unique<MainWindowHarness>("[Mode]\nSwitch Mode=" + QByteArray::number(mode) + "\n");
    m_store = std::make_unique<BatchStore>(m_harness->Folder() + QStringLiteral("batch.sqlite"));
    m_harness->session.KeepBatchIn(*m_store, "window");
    m_harness->server.route("files.example/clips/Film.mp4", FixtureResponse::Generated(FilmSize));
    TfrmMain &window = m_harness->Window();
    window.eOutputFolder->setText(m_harness->Folder());
    window.eOutputFolder1->setText(m_harness->Folder());
    // Attached before the window runs, so that a save told during exec is recorded; the check
    // after exec waits only if none has come yet.
    QSignalSpy saved(&m_harness->session, &DownloadSession::fileSaved);

    const auto download = window.CreateDownloadWindow({FilmAddress});
    // The window is the timer's context object, so the timer dies with it. A window still open
    // after 20 seconds is closed with -1 instead of hanging the run.
    QTimer::singleShot(Bound, download.get(), [shown = download.get()] { shown->done(-1); });
    download->exec();

    QVERIFY(!saved.isEmpty() || saved.wait(Bound));
    QCOMPARE(QFileInfo(FilmPath()).size(), FilmSize);
}

void tst_SavedFiles::eachSaveIsToldAndListed_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("single mode") << 0;
    QTest::newRow("batch mode") << 1;
}

void tst_SavedFiles::eachSaveIsToldAndListed()
{
    QFETCH(int, mode);
    SaveFilm(mode);
    if (QTest::currentTestFailed())
        return;
    TfrmMain &window = m_harness->Window();

    QCOMPARE(window.lSaved->text(), QStringLiteral("Saved Film.mp4, 12.4 MB"));
    QVERIFY(window.lSaved->isVisible());
    TfrmSaved view(&window, m_harness->session, m_harness->prompts);
    const SavedFilesModel &files = view.Files();
    QCOMPARE(files.rowCount(), 1);
    QCOMPARE(files.index(0, SavedFilesModel::NameColumn).data().toString(), QStringLiteral("Film.mp4"));
    QCOMPARE(files.index(0, SavedFilesModel::FolderColumn).data().toString(), m_harness->Folder());
    QCOMPARE(files.index(0, SavedFilesModel::SizeColumn).data().toString(), QStringLiteral("12.4 MB"));
    QVERIFY(!files.index(0, SavedFilesModel::DateColumn).data().toString().isEmpty());
}

void tst_SavedFiles::viewActsOnTheChosenFile_data()
{
    // Either a button's object name, which findChild looks up, or the words Enter and Delete,
    // which the test turns into key presses.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("opensFolder"); // else the file
    QTest::addColumn<bool>("opens");       // else the entry leaves the record
    QTest::newRow("Open") << QStringLiteral("bOpen") << false << true;
    QTest::newRow("Enter") << QStringLiteral("Enter") << false << true;
    QTest::newRow("Open Folder") << QStringLiteral("bOpenFolder") << true << true;
    QTest::newRow("Remove") << QStringLiteral("bRemove") << false << false;
    QTest::newRow("Delete key") << QStringLiteral("Delete") << false << false;
}

void tst_SavedFiles::viewActsOnTheChosenFile()
{
    QFETCH(QString, action);
    QFETCH(bool, opensFolder);
    QFETCH(bool, opens);
    SaveFilm(1);
    if (QTest::currentTestFailed())
        return;
    TfrmSaved view(&m_harness->Window(), m_harness->session, m_harness->prompts);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // No row is picked here: the actions rely on the view already having its one entry chosen.
    view.lvSaved->setFocus();
    // Prompts recorded during the save are skipped by this count, so the action alone can be held
    // to exactly one prompt or none.
    const qsizetype shownBefore = m_harness->prompts.shown.size();

    if (action == QStringLiteral("Enter"))
        QTest::keyClick(view.lvSaved, Qt::Key_Return);
    else if (action == QStringLiteral("Delete"))
        QTest::keyClick(view.lvSaved, Qt::Key_Delete);
    else
        QTest::mouseClick(view.findChild<QPushButton *>(action), Qt::LeftButton);

    const QList<ScriptedPrompts::Shown> shown = m_harness->prompts.shown.mid(shownBefore);
    if (opens) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, QStringLiteral("open"));
        QCOMPARE(shown.first().text, opensFolder ? m_harness->Folder() : FilmPath());
        QCOMPARE(m_harness->session.SavedFiles().size(), std::size_t(1));
    } else {
        QVERIFY(shown.isEmpty());
        QCOMPARE(view.Files().rowCount(), 0);
        QVERIFY(m_harness->session.SavedFiles().empty());
        QVERIFY(!view.bOpen->isEnabled());
    }
    QCOMPARE(QFileInfo(FilmPath()).size(), FilmSize); // the file stays, whatever was done
}

void tst_SavedFiles::menuAndShortcutOpenTheView_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu entry") << false;
    QTest::newRow("Ctrl+J") << true;
}

void tst_SavedFiles::menuAndShortcutOpenTheView()
{
    QFETCH(bool, byKey);
    SaveFilm(0);
    if (QTest::currentTestFailed())
        return;
    TfrmMain &window = m_harness->Window();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Stays -1 if no TfrmSaved appears, which tells that case from a view with an empty list, 0.
    int listed = -1;
    ModalWatcher watcher;
    // Set up before the view is opened, because the dialog has to be closed from inside its own
    // run. Every dialog handed over is rejected, so a wrong one closes too and is then caught by
    // the check on Seen().
    watcher.Then([&listed](QDialog &shown) {
        if (auto *view = qobject_cast<TfrmSaved *>(&shown))
            listed = view->Files().rowCount();
        shown.reject();
    });

    if (byKey)
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    else
        window.miSavedFiles->trigger();

    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("TfrmSaved")});
    QCOMPARE(listed, 1);
}

QTEST_MAIN(tst_SavedFiles)
#include "tst_SavedFiles.moc"
