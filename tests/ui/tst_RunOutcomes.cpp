/*
 * Routes watch pages and media files on a fixture server, runs the download window over their
 * addresses and compares the saved files byte for byte with the server's pattern. init builds a
 * new harness for every test function and data row, so routes, prompts and rows do not carry over.
 * In single mode a faulty page ends in a prompt; in batch mode it stays as a row of
 * BatchListModel, while saved items leave that list. The last test queues its items in the session
 * directly, without the window.
 */
#include "ui/BatchListModel.h"
#include "support/MainWindowHarness.h"
#include "net/LocalText.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <vector>

// Every page and every video of a run ends saved or told: pages that fail to load, pages
// without video, titles that would collide or not fit, and a video tried again after a
// failure.
namespace {

constexpr int Timeout = 20000;
constexpr qint64 MediaSize = 120000;

// The title form these pages use loses its last character on the way to the file name.
QByteArray WatchPage(const QByteArray &title, const QByteArray &mediaFile)
{
    // The added exclamation mark is the character that gets lost, so the title A is saved as
    // A.flv.
    return "<html><head><title>YouTube - " + title + "!</title></head><body>\n"
           "<script>img.src = 'http:\\/\\/media.example\\/" + mediaFile + "';</script>\n"
           "<script>var IS_HD_AVAILABLE = false;</script></body></html>";
}

QByteArray FileBytes(const QString &path)
{
    // A missing or unreadable file gives an empty array, which can't equal a pattern of more than
    // zero bytes, so the caller's comparison fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page address that gets no answer, in the named way. (Pages that load without a video
// wait out their polling windows first; the resolution run's tests cover them.)
FixtureResponse FaultyPage(const QString &fault)
{
    // Begins as a sound page and then breaks one thing; a fault name not listed here would leave
    // it sound.
    FixtureResponse page = FixtureResponse::Literal(WatchPage("Never", "never.flv"));
    if (fault == QStringLiteral("reset")) {
        page.resetBeforeHead = true;
    } else if (fault == QStringLiteral("silent")) {
        // The head would come after a minute, long after the one-second page timeout that
        // RunWindow sets.
        page.headerDelayMs = 60000;
    } else if (fault == QStringLiteral("not HTTP")) {
        page.rawHead = "garbage without a status line\n";
    }
    return page;
}

const std::string DeadPage = "http://www.youtube.com/watch?v=dead";

} // namespace

class tst_RunOutcomes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void faultyPageInSingleModeIsReported_data();
    void faultyPageInSingleModeIsReported();
    void faultyPageInBatchKeepsARowAndTheRunGoesOn_data();
    void faultyPageInBatchKeepsARowAndTheRunGoesOn();
    void latin1TitlesStayTwoFiles();
    void longTitleIsSavedUnderACutName();
    void videoMayBeTriedAgainAfterAFailedRow();

private:
    // Runs the download window over the pages, pages answered within a second or failed.
    void RunWindow(const std::vector<std::string> &urls);
    QString Folder() const { return m_harness->Folder(); }
    // The watch page of the id and its media file of the given size.
    void RoutePage(const char *id, const QByteArray &title, qint64 size);

    // Exists only between init and cleanup; the helpers below use it without a check.
    std::unique_ptr<MainWindowHarness> m_harness;
};

void tst_RunOutcomes::init()
{
    m_harness = std::make_unique<MainWindowHarness>();
}

void tst_RunOutcomes::cleanup()
{
    m_harness.reset();
}

void tst_RunOutcomes::RunWindow(const std::vector<std::string> &urls)
{
    const auto created = m_harness->Window().CreateDownloadWindow(urls);
    TfrmDownload &download = *created;
    // Set before exec, so that the silent page times out after a second and not only when Timeout
    // closes the window.
    m_harness->session.SetPageTimeout(1);
    // -1 marks a window that was still open after Timeout, as opposed to one that closed by
    // itself.
    QTimer::singleShot(Timeout, &download, [&download] { download.done(-1); });
    QVERIFY(download.exec() != -1);
}

void tst_RunOutcomes::RoutePage(const char *id, const QByteArray &title, qint64 size)
{
    // The id a gives the page watch?v=a and the media file a.flv. The name on disk comes from the
    // title instead, so the two can differ.
    const QByteArray mediaFile = QByteArray(id) + ".flv";
    m_harness->server.route(QByteArray("www.youtube.com/watch?v=") + id, FixtureResponse::Literal(WatchPage(title, mediaFile)));
    m_harness->server.route("media.example/" + mediaFile, FixtureResponse::Generated(size));
}

void tst_RunOutcomes::faultyPageInSingleModeIsReported_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *fault : {"reset", "silent", "not HTTP"})
        QTest::newRow(fault) << QString::fromLatin1(fault);
}

void tst_RunOutcomes::faultyPageInSingleModeIsReported()
{
    QFETCH(QString, fault);
    m_harness->server.route("www.youtube.com/watch?v=dead", FaultyPage(fault));
    m_harness->Window().eOutputFolder->setText(Folder());

    RunWindow({DeadPage});

    // Exactly one prompt, naming the address, and no video file left in the folder.
    QCOMPARE(m_harness->prompts.Texts(), QStringList{QStringLiteral("Unable get html from ") + ToWidgetText(DeadPage)});
    QVERIFY(QDir(Folder()).entryList(QDir::Files).filter(QStringLiteral(".flv")).isEmpty());
}

void tst_RunOutcomes::faultyPageInBatchKeepsARowAndTheRunGoesOn_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("reset") << "reset" << "Connection lost";
    QTest::newRow("silent") << "silent" << "Timed out";
    QTest::newRow("not HTTP") << "not HTTP" << "Not an HTTP answer";
}

void tst_RunOutcomes::faultyPageInBatchKeepsARowAndTheRunGoesOn()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    TfrmMain &window = m_harness->Window();
    // In batch mode the folder is read from eOutputFolder1, not from the eOutputFolder of the
    // single-mode tests.
    QTest::mouseClick(window.bSwitchToBatch, Qt::LeftButton);
    window.eOutputFolder1->setText(Folder());
    // Each file has its own length, so a video saved under another one's name fails the
    // comparison.
    RoutePage("a", "A", MediaSize + 1);
    RoutePage("b", "B", MediaSize + 2);
    RoutePage("c", "C", MediaSize + 3);
    m_harness->server.route("www.youtube.com/watch?v=dead", FaultyPage(fault));

    // The dead page comes second, with two good ones after it, to show that the run goes on past
    // the fault.
    RunWindow({"http://www.youtube.com/watch?v=a", DeadPage, "http://www.youtube.com/watch?v=b",
               "http://www.youtube.com/watch?v=c"});

    BatchListModel &list = window.BatchList();
    QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 1, Timeout); // the saved ones leave the list
    // A page that never loaded has no title, so the row shows its address as the name.
    QCOMPARE(list.index(0, BatchListModel::NameColumn).data().toString(), ToWidgetText(DeadPage));
    QCOMPARE(list.index(0, 0).data(BatchListModel::FailureRole).toString(), reason);
    QVERIFY(FileBytes(Folder() + QStringLiteral("A.flv")) == FixtureServer::PatternBytes(0, MediaSize + 1));
    QVERIFY(FileBytes(Folder() + QStringLiteral("B.flv")) == FixtureServer::PatternBytes(0, MediaSize + 2));
    QVERIFY(FileBytes(Folder() + QStringLiteral("C.flv")) == FixtureServer::PatternBytes(0, MediaSize + 3));
    QVERIFY(m_harness->prompts.shown.isEmpty());

    // The failed row does not go away by itself; it has to be possible to delete it, which empties
    // the list.
    m_harness->session.Delete(list.IdAt(0));
    QCOMPARE(list.rowCount(), 0);
}

void tst_RunOutcomes::latin1TitlesStayTwoFiles()
{
    TfrmMain &window = m_harness->Window();
    QTest::mouseClick(window.bSwitchToBatch, Qt::LeftButton);
    window.eOutputFolder1->setText(Folder());
    // \xe9 and \xe8 are single Latin-1 bytes and not valid UTF-8 by themselves. Were both replaced
    // by the same character, the two videos would get one name; the different sizes show which
    // content ended up where.
    RoutePage("e9", "Caf\xe9", MediaSize + 9);
    RoutePage("e8", "Caf\xe8", MediaSize + 8);

    RunWindow({"http://www.youtube.com/watch?v=e9", "http://www.youtube.com/watch?v=e8"});

    const QString acute = Folder() + QString::fromUtf8("Caf\u00e9.flv");
    const QString grave = Folder() + QString::fromUtf8("Caf\u00e8.flv");
    // An empty list means that both videos were saved, since a failed one would keep its row.
    QTRY_VERIFY_WITH_TIMEOUT(window.BatchList().rowCount() == 0, Timeout);
    QVERIFY(FileBytes(acute) == FixtureServer::PatternBytes(0, MediaSize + 9));
    QVERIFY(FileBytes(grave) == FixtureServer::PatternBytes(0, MediaSize + 8));
    QVERIFY(m_harness->prompts.shown.isEmpty());
}

void tst_RunOutcomes::longTitleIsSavedUnderACutName()
{
    const QByteArray title(300, 't');
    RoutePage("long", title, MediaSize);
    m_harness->Window().eOutputFolder->setText(Folder());

    RunWindow({"http://www.youtube.com/watch?v=long"});

    // Of the 300 letters 246 are kept; with the four characters of .flv the name is 250 long.
    const QString name = QString(246, QLatin1Char('t')) + QStringLiteral(".flv");
    QVERIFY(m_harness->prompts.shown.isEmpty());
    // There is no wait here: in single mode the file must be complete when the window closes.
    QVERIFY(FileBytes(Folder() + name) == FixtureServer::PatternBytes(0, MediaSize));
}

void tst_RunOutcomes::videoMayBeTriedAgainAfterAFailedRow()
{
    TfrmMain &window = m_harness->Window();
    QTest::mouseClick(window.bSwitchToBatch, Qt::LeftButton);
    window.eOutputFolder1->setText(Folder());
    FixtureResponse gone = FixtureResponse::Literal("gone");
    gone.status = 404;
    m_harness->server.route("media.example/clip.flv", gone);
    BatchListModel &list = window.BatchList();
    // Taken after the folder has been typed in, as the job has to lead to a file in that folder.
    const DownloadJob job = window.JobFor({});

    m_harness->session.QueueItem({"http://media.example/clip.flv", "Clip.flv"}, job);
    // The first try must have failed before the route changes, or it could receive the good file.
    // While the list is empty the index is invalid and its data is an empty text, so the wait
    // simply goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!list.index(0, 0).data(BatchListModel::FailureRole).toString().isEmpty(), Timeout);

    m_harness->server.route("media.example/clip.flv", FixtureResponse::Generated(MediaSize));
    // The same address and file name as before: the failed row must not make the session refuse it
    // as a duplicate.
    m_harness->session.QueueItem({"http://media.example/clip.flv", "Clip.flv"}, job);

    QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 1, Timeout); // the second one saved and gone
    QVERIFY(FileBytes(Folder() + QStringLiteral("Clip.flv")) == FixtureServer::PatternBytes(0, MediaSize));
    // The row that remains is the first try, with its reason unchanged by the later success.
    QCOMPARE(list.index(0, 0).data(BatchListModel::FailureRole).toString(), QStringLiteral("HTTP 404 Not Found"));
}

QTEST_MAIN(tst_RunOutcomes)
#include "tst_RunOutcomes.moc"
