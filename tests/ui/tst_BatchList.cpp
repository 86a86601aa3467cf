/*
 * Drives the main window's batch list against a local fixture server and checks what the user
 * sees, what reaches the server and what lands on disk. A test routes canned answers first, then
 * queues items directly or through the Add URLs dialog, and lets the event loop run until rows,
 * counts or files reach the expected state. Transfers held open by stalled or delayed answers give
 * the tests time to look at a running row, pause it, delete it or close the window. Routes,
 * scripted prompt answers and dialog actions have to be in place before the click or call that
 * uses them.
 */
#include "core/PageDispatch.h"
#include "net/DownloadSession.h"
#include "support/ClosedPort.h"
#include "support/FixtureServerThread.h"
#include "support/LoopGapMeter.h"
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "support/MpegTsWriter.h"
#include "net/LocalText.h"
#include "ui/BatchListModel.h"
#include "ui/BatchRowActions.h"
#include "ui/QueueLimitMenus.h"
#include "ui/TfrmAddUrl.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <string>

namespace {

// Milliseconds for the waits below. They poll and return as soon as the condition holds, so a
// large value costs time only when a test fails.
constexpr int Timeout = 20000;

// Builds the settings text the window starts from: Ini(1) gives a [Mode] section with "Switch
// Mode=1". The tests use 1 for batch mode and 0 for single mode.
QByteArray Ini(int mode)
{
    return "[Mode]\nSwitch Mode=" + QByteArray::number(mode) + "\n";
}

// The host exists only as a route of the fixture server, which the window's engine reaches as its
// proxy, so nothing here is looked up by name.
std::string MediaUrl(const char *file)
{
    return std::string("http://media.example/") + file;
}

// The fixture server's route key of an address: host and path.
QByteArray RouteOf(const std::string &url)
{
    return QByteArray::fromStdString(url.substr(url.find("//") + 2));
}

// Sends the head and the first bytes of the body, then nothing more.
FixtureResponse Stalled(qint64 size, qint64 sent)
{
    FixtureResponse response = FixtureResponse::Generated(size);
    response.stallAfter = sent;
    return response;
}

// Gives empty bytes for a file that cannot be opened, so comparing with a non-empty expectation
// also proves that the file exists.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A main window with an empty batch output folder of its own.
struct BatchWindow
{
    // The folder has to be created before the tests save into it; nothing here relies on the
    // window making it. Setting the edit field afterwards is what directs queued items there,
    // since Queue reads the folder back from that field.
    explicit BatchWindow(int mode = 1)
        : harness(Ini(mode))
    {
        QDir(harness.Folder()).mkdir(QStringLiteral("batch"));
        window.eOutputFolder1->setText(Folder());
    }

    // Ends with a slash, so callers append a file name directly. A test that needs the form
    // without the slash chops it off.
    QString Folder() const { return harness.Folder() + QStringLiteral("batch/"); }

    // A resolved item, as a batch job into the batch panel's folder hands it over.
    void Queue(const std::string &name, const std::string &url)
    {
        // The job is built anew for each item from the window's present choices, and the folder is
        // read from the edit field at that moment. A test that changes the folder or the quality
        // must therefore do so before calling Queue. Note the order: the download record takes the
        // address first and the name second, the reverse of this method's parameters.
        DownloadJob job = window.JobFor({});
        job.outputFolder = ToBytes(window.eOutputFolder1->text());
        harness.session.QueueItem(TMy_Download{url, name}, job);
    }

    // Counts what the session holds as running, which is not the number of rows: a failed or
    // paused row stays in the list without being counted, while one waiting for its next try still
    // counts.
    int RunningCount() const { return harness.session.RunningCount(); }

    // Reads the display text, as the view would show it. Values kept under other roles, such as
    // the percentage or the failure reason, have to be read from the index itself.
    QString Cell(int row, int column) const { return list.index(row, column).data().toString(); }

    // Names in row order as the list shows them, which may differ from the names queued: the
    // quality, the stream's container or a name conflict can change them.
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < list.rowCount(); ++row)
            names.append(Cell(row, BatchListModel::NameColumn));
        return names;
    }

    // The selected rows come back as indexes of column 0, which is the Name column, so their
    // display text is the file name. Without a selection the result is empty.
    QString SelectedName() const
    {
        const QModelIndexList selected = window.lvDownload->selectionModel()->selectedRows();
        return selected.isEmpty() ? QString() : selected.first().data().toString();
    }

    // Lists files sorted by name, partial ".part" files included, so comparing the whole list also
    // shows that nothing unexpected was left behind.
    QStringList FilesSaved() const { return QDir(Folder()).entryList(QDir::Files, QDir::Name); }

    // The order of these three members matters: they are initialised from top to bottom, the
    // window is taken from the harness and the list from the window. Both are references, so the
    // harness must outlive their use.
    MainWindowHarness harness;
    TfrmMain &window = harness.Window();
    BatchListModel &list = window.BatchList();
};

// A file of one version that answers ranges; its first bytes come, then nothing more.
FixtureResponse StalledRanges(qint64 size, qint64 sent)
{
    // Range support and a fixed ETag let a paused transfer ask for the rest of the same file.
    // After 1000 received bytes the tests expect the next request to carry "bytes=1000-".
    FixtureResponse response = Stalled(size, sent);
    response.servesRanges = true;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    return response;
}

// Fills the Add URLs dialog and confirms it.
ModalWatcher::Action AddLines(const QString &memoText)
{
    // The text is captured by value because the action runs later, when the dialog opens and this
    // function has long returned. It must be queued for the turn of the Add URLs dialog, as the
    // cast expects that type. One line of the text is one page address.
    return [memoText](QDialog &dialog) {
        auto *addUrl = qobject_cast<TfrmAddUrl *>(&dialog);
        addUrl->Memo1->setPlainText(memoText);
        QTest::mouseClick(addUrl->bAdd, Qt::LeftButton);
    };
}

// Builds a small watch page with the two things the tests rely on: a title, and a media address
// inside a script with its slashes escaped as "\/". The saved name comes from the title without
// "YouTube - " and the closing "!", so "First!" ends up as "First.flv".
QByteArray WatchPage(const QByteArray &title, const QByteArray &mediaFile)
{
    return "<html><head><title>YouTube - " + title + "</title></head><body>\n"
           "<script>img.src = 'http:\\/\\/media.example\\/" + mediaFile + "';</script>\n"
           "<script>var IS_HD_AVAILABLE = false;</script></body></html>";
}

} // namespace

// Makes the type usable as a column of test data, for addColumn and QFETCH. The macro has to stand
// at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(FixtureResponse)

// How the user tells the list to pause or resume the selected row.
enum class RowHand { Buttons, ContextMenu, SpaceKey };
// Needed for the "hand" column. It must follow the enum's definition and stand at global scope,
// which is why the enum is not in the unnamed namespace.
Q_DECLARE_METATYPE(RowHand)

class tst_BatchList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then the slot of the same name once for each
    // row it added. The pairing is by name alone, so renaming one of the two without the other
    // leaves the test without its data.
    void columns_data();
    void columns();
    void savesTheFileByteForByte_data();
    void savesTheFileByteForByte();
    void runningRowShowsItsProgress_data();
    void runningRowShowsItsProgress();
    void selectedRowShowsBehindTheBar();
    void mediaRequestHeaders_data();
    void mediaRequestHeaders();
    void finishedRowLeavesTheOthers();
    void onlyTheLastTransferAnnouncesTheEnd();
    void sameVideoAgainAfterAFailureGetsARowOfItsOwn();
    void sameVideoFromAnotherPageIsFetchedOnce();
    void takenNameGivesWayToAFreeOne_data();
    void takenNameGivesWayToAFreeOne();
    void streamTakesAFreeNameForItsContainer_data();
    void streamTakesAFreeNameForItsContainer();
    void existingFile_data();
    void existingFile();
    void failedTransferStaysUntilDeleted_data();
    void failedTransferStaysUntilDeleted();
    void waitingRetryShowsInPlaceOfTheSpeed();
    void streamsAreSavedAsOneFileEach();
    void hugeStreamTextIsRefusedWithoutStallingTheWindow_data();
    void hugeStreamTextIsRefusedWithoutStallingTheWindow();
    void deleteSelectsTheNextRow_data();
    void deleteSelectsTheNextRow();
    void deleteAsksAboutThePart_data();
    void deleteAsksAboutThePart();
    void exitAbortsOnlyInBatchMode_data();
    void exitAbortsOnlyInBatchMode();
    void speedLimitAndCapApplyAtOnceAndStay();
    void pauseAndResumeTheSelectedRow_data();
    void pauseAndResumeTheSelectedRow();
    void pauseAllAndResumeAll();
    void batchJobEndToEnd();
};

void tst_BatchList::columns_data()
{
    // Column names here must match the names used with QFETCH, and their types must match too,
    // since the values are looked up by name at run time.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("alignment");

    QTest::newRow("Name") << 0 << QStringLiteral("Name") << 170 << int(Qt::AlignLeft);
    // Url and Speed are expected at width 0: the columns exist in the model but take no room in
    // the view. Their texts are still checked through the model in other tests.
    QTest::newRow("Url") << 1 << QStringLiteral("Url") << 0 << int(Qt::AlignLeft);
    QTest::newRow("Size") << 2 << QStringLiteral("Size") << 75 << int(Qt::AlignRight);
    QTest::newRow("Completed") << 3 << QStringLiteral("Completed") << 75 << int(Qt::AlignRight);
    QTest::newRow("Percent") << 4 << QStringLiteral("Percent") << 130 << int(Qt::AlignHCenter);
    QTest::newRow("Speed") << 5 << QStringLiteral("Speed") << 0 << int(Qt::AlignLeft);
}

void tst_BatchList::columns()
{
    QFETCH(int, column);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, alignment);

    // The alignment of a cell can be read only while a row exists. An answer that sends its head
    // and no body keeps the transfer running, so the row stays for the whole test.
    BatchWindow batch;
    batch.harness.server.route("media.example/a.flv", Stalled(5000, 0));
    batch.Queue("a.flv", MediaUrl("a.flv"));

    // The pointers must be the same object: the view shows the model the tests read from, with no
    // proxy model between that could reorder rows.
    QCOMPARE(batch.window.lvDownload->model(), static_cast<QAbstractItemModel *>(&batch.list));
    QCOMPARE(batch.list.columnCount(), 6);
    const QHeaderView *header = batch.window.lvDownload->header();
    QCOMPARE(header->sectionSize(column), width);
    QCOMPARE(batch.list.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
    // Drops the vertical part of the alignment so that only left, right or centre is compared,
    // whatever vertical flags the model adds.
    const auto horizontal = [](const QVariant &value) {
        return int(qvariant_cast<Qt::Alignment>(value) & Qt::AlignHorizontal_Mask);
    };
    QCOMPARE(horizontal(batch.list.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)), alignment);
    QCOMPARE(horizontal(batch.list.index(0, column).data(Qt::TextAlignmentRole)), alignment);
}

void tst_BatchList::savesTheFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("quality");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("lengthSent");
    QTest::addColumn<QString>("saved");

    // The rows show how the quality picks the extension: 0 keeps the name, 2 turns "Clip.flv" into
    // "Clip.mp4", and 1 adds ".mp4" to "Clip", which has no extension to replace.
    QTest::newRow("quality 0 keeps .flv") << QByteArray("Clip.flv") << 0 << qint64(300000) << true
                                          << QStringLiteral("Clip.flv");
    QTest::newRow("quality 2 saves .mp4") << QByteArray("Clip.flv") << 2 << qint64(300000) << true
                                          << QStringLiteral("Clip.mp4");
    QTest::newRow("quality 1 appends .mp4") << QByteArray("Clip") << 1 << qint64(1000) << true
                                            << QStringLiteral("Clip.mp4");
    QTest::newRow("larger than the receive buffer") << QByteArray("Big clip.flv") << 0 << qint64(3000000) << true
                                                    << QStringLiteral("Big clip.flv");
    // Without a Content-Length the size is not known beforehand, so the transfer has to accept the
    // end of the body as its proper end instead of comparing counts.
    QTest::newRow("no Content-Length") << QByteArray("Clip.flv") << 0 << qint64(700000) << false
                                       << QStringLiteral("Clip.flv");
}

void tst_BatchList::savesTheFileByteForByte()
{
    QFETCH(QByteArray, name);
    QFETCH(int, quality);
    QFETCH(qint64, size);
    QFETCH(bool, lengthSent);
    QFETCH(QString, saved);

    BatchWindow batch;
    FixtureResponse media = FixtureResponse::Generated(size);
    media.length = lengthSent ? FixtureResponse::Length::Exact : FixtureResponse::Length::Missing;
    // The address has no extension, so the one on the saved file can come only from the queued
    // name and the chosen quality.
    batch.harness.server.route("media.example/clip", media);
    // Chosen before queueing, because the job takes the quality along and the row shows the final
    // name at once.
    batch.window.miQualityLevels[static_cast<std::size_t>(quality)]->trigger();

    batch.Queue(name.toStdString(), MediaUrl("clip"));

    // Compared without waiting: the row is added within Queue, before any answer can arrive.
    // Afterwards the row's disappearance is the sign that the file is complete under its final
    // name.
    QCOMPARE(batch.Names(), QStringList{saved});
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    QCOMPARE(batch.FilesSaved(), QStringList{saved});
    // Compares the whole content with the pattern the server generates for the same length, so
    // lost, doubled or swapped blocks would show, not just a wrong size. QVERIFY avoids printing
    // the bytes on failure.
    QVERIFY(FileBytes(batch.Folder() + saved) == FixtureServer::PatternBytes(0, size));
}

void tst_BatchList::runningRowShowsItsProgress_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("lengthSent");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("completedText");
    QTest::addColumn<int>("percent");

    // Sizes show as KB of 1024 bytes without decimals: 5000000 / 1024 is 4882.8 and shows as
    // "4,883 KB", 1000000 / 1024 is 976.6 and shows as "977 KB". The bar stands at 1000000 of
    // 5000000, which is 20.
    QTest::newRow("a fifth of 5000000 bytes")
        << qint64(5000000) << true << qint64(1000000) << QStringLiteral("4,883 KB") << QStringLiteral("977 KB") << 20;
    // With the total unknown the Size cell stays blank and the percentage is -1 rather than 0, so
    // the bar can tell "unknown" from "nothing yet". The received count still shows.
    QTest::newRow("no Content-Length")
        << qint64(5000000) << false << qint64(1000000) << QString() << QStringLiteral("977 KB") << -1;
    // 5368709120 bytes do not fit in 32 bits: cut to them, the size would come out as 1 GB instead
    // of 5. The whole value gives 5242880 KB, and 1024 bytes of it are still 0 percent.
    QTest::newRow("beyond 32 bits")
        << qint64(5368709120) << true << qint64(1024) << QStringLiteral("5,242,880 KB") << QStringLiteral("1 KB") << 0;
    // Completed stays blank until bytes arrive instead of showing "0 KB", while the size is
    // already known from the head.
    QTest::newRow("nothing received yet")
        << qint64(5000000) << true << qint64(0) << QStringLiteral("4,883 KB") << QString() << 0;
}

void tst_BatchList::runningRowShowsItsProgress()
{
    QFETCH(qint64, size);
    QFETCH(bool, lengthSent);
    QFETCH(qint64, sent);
    QFETCH(QString, sizeText);
    QFETCH(QString, completedText);
    QFETCH(int, percent);

    BatchWindow batch;
    FixtureResponse media = Stalled(size, sent);
    media.length = lengthSent ? FixtureResponse::Length::Exact : FixtureResponse::Length::Missing;
    batch.harness.server.route("media.example/clip.flv", media);

    batch.Queue("Clip.flv", MediaUrl("clip.flv"));

    // The head has arrived once the server shows the connection, and all bytes sent once
    // the received count reaches them.
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.requests().size(), std::size_t(1), Timeout);
    // Size and Completed are waited for separately because the head and the body may be handled in
    // different turns of the event loop. The percentage is read only after both have settled.
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::SizeColumn), sizeText, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::CompletedColumn), completedText, Timeout);
    const QModelIndex percentCell = batch.list.index(0, BatchListModel::PercentColumn);
    QCOMPARE(percentCell.data(BatchListModel::PercentRole).toInt(), percent);
    // A running row has no failure reason, and its Percent cell has no display text: the value is
    // carried by a role of its own for the bar to paint.
    QCOMPARE(percentCell.data(BatchListModel::FailureRole).toString(), QString());
    QCOMPARE(percentCell.data().toString(), QString());
    QCOMPARE(batch.Cell(0, BatchListModel::NameColumn), QStringLiteral("Clip.flv"));
    QCOMPARE(batch.Cell(0, BatchListModel::UrlColumn), QStringLiteral("http://media.example/clip.flv"));
    QCOMPARE(batch.Cell(0, BatchListModel::SpeedColumn), QString());
    QCOMPARE(batch.RunningCount(), 1);
    // Grabbing renders the view, so the row's painting runs for each data row, with percent -1 and
    // with a size beyond 32 bits among them.
    QVERIFY(!batch.window.lvDownload->grab().isNull());
}

// The Percent cell of a selected row shows the selection around its bar, as the row's
// other cells do.
void tst_BatchList::selectedRowShowsBehindTheBar()
{
    BatchWindow batch;
    batch.harness.server.route("media.example/a.flv", Stalled(5000, 1000));
    batch.Queue("a.flv", MediaUrl("a.flv"));
    QTreeView *view = batch.window.lvDownload;
    // Selecting before the grab is what the test is about; the name check makes sure the selection
    // has really reached this row.
    view->setCurrentIndex(batch.list.index(0, 0));
    QCOMPARE(batch.SelectedName(), QStringLiteral("a.flv"));

    const QImage shot = view->viewport()->grab().toImage();
    const QRect name = view->visualRect(batch.list.index(0, BatchListModel::NameColumn));
    const QRect percent = view->visualRect(batch.list.index(0, BatchListModel::PercentColumn));
    // Takes the selection colour from the upper right edge of the Name cell, away from where its
    // left-aligned text starts. The check after it rules out the plain background, with which the
    // comparison below would also succeed for a row not painted as selected.
    const QColor selection = shot.pixelColor(name.right() - 2, name.top());
    QVERIFY(selection != view->palette().color(QPalette::Base));
    // The bar's rounded corner leaves the cell's own corner free.
    QCOMPARE(shot.pixelColor(percent.left(), percent.top()), selection);
}

void tst_BatchList::mediaRequestHeaders_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("cookieSent");

    // The host decides whether the cookie goes along: youtube.com and hosts below it get it.
    // "notyoutube.com" ends in the same letters but has no dot before them, so a plain comparison
    // of endings would let it through.
    QTest::newRow("media host") << QStringLiteral("http://media.example/a.flv") << false;
    QTest::newRow("host within youtube.com") << QStringLiteral("http://v3.lscache.youtube.com/a.flv") << true;
    QTest::newRow("host only ending in youtube.com") << QStringLiteral("http://notyoutube.com/a.flv") << false;
}

void tst_BatchList::mediaRequestHeaders()
{
    QFETCH(QString, url);
    QFETCH(bool, cookieSent);

    BatchWindow batch;
    const std::string address = ToBytes(url);
    batch.harness.server.route(RouteOf(address), FixtureResponse::Generated(100));
    // The cookie source offers two cookies. The expected header further down holds just the
    // VISITOR_INFO1_LIVE one with a closing semicolon, so PREF has to be filtered out.
    batch.harness.cookies.answer = "PREF=1; VISITOR_INFO1_LIVE=AbC-12_x";

    batch.Queue("a.flv", address);

    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    const std::vector<RecordedRequest> requests = batch.harness.server.requests();
    // Exactly one request: the transfer goes straight to the body, without a separate request
    // beforehand to learn the size.
    QCOMPARE(requests.size(), std::size_t(1));
    const RecordedRequest &request = requests.front();
    QVERIFY(request.viaProxy);
    // A request sent through a proxy names the whole address as its target instead of the path
    // alone, so the full URL is expected here.
    QCOMPARE(request.target, url.toLatin1());
    QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
    QCOMPARE(request.header("Accept"), QByteArray("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    QCOMPARE(request.header("Cookie"), cookieSent ? QByteArray("VISITOR_INFO1_LIVE=AbC-12_x;") : QByteArray());
}

void tst_BatchList::finishedRowLeavesTheOthers()
{
    BatchWindow batch;
    // The neighbours stall at different counts, 1000 and 2000 bytes, so that the "1 KB" and "2 KB"
    // checked below tell their rows apart. Only the middle one can finish.
    batch.harness.server.route("media.example/a.flv", Stalled(100000, 1000));
    batch.harness.server.route("media.example/b.flv", FixtureResponse::Generated(200000));
    batch.harness.server.route("media.example/c.flv", Stalled(100000, 2000));

    for (const char *file : {"a.flv", "b.flv", "c.flv"})
        batch.Queue(file, MediaUrl(file));

    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 2, Timeout);
    // Once b.flv goes, c.flv moves from row 2 to row 1. Progress that was tied to row numbers
    // instead of transfers would then land in the wrong row or nowhere.
    QCOMPARE(batch.Names(), (QStringList{QStringLiteral("a.flv"), QStringLiteral("c.flv")}));
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("b.flv")) == FixtureServer::PatternBytes(0, 200000));
    // The rows left keep their own transfers' progress.
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(1, BatchListModel::CompletedColumn), QStringLiteral("2 KB"), Timeout);
    QCOMPARE(batch.RunningCount(), 2);
}

void tst_BatchList::onlyTheLastTransferAnnouncesTheEnd()
{
    BatchWindow batch;
    batch.harness.server.route("media.example/a.flv", FixtureResponse::Generated(300000));
    batch.harness.server.route("media.example/b.flv", FixtureResponse::Generated(1000));
    // The spy has to be connected before the first item is queued, or an early end could pass
    // unseen.
    QSignalSpy ended(&batch.harness.session, &DownloadSession::downloadEnded);

    for (const char *file : {"a.flv", "b.flv"})
        batch.Queue(file, MediaUrl(file));

    QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 0, Timeout);
    // Two transfers end but the signal comes once, when none is left running. Its second argument
    // is the result, and here it must say Finished.
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.first().at(1).value<TransferResult>().outcome == TransferResult::Outcome::Finished);
}

// Rows are tied to their own transfer, not to the address: the second transfer of the
// same address finishes and takes its own row away, never the first one's.
void tst_BatchList::sameVideoAgainAfterAFailureGetsARowOfItsOwn()
{
    BatchWindow batch;
    FixtureServer &server = batch.harness.server;
    // The first answer is a 404, which leaves a failed row in the list and no file on disk. The
    // route is replaced only after that transfer has ended, so the second one meets a proper file
    // at the same address.
    FixtureResponse missing = FixtureResponse::Generated(3000);
    missing.status = 404;
    server.route("media.example/same.flv", missing);

    batch.Queue("Clip.flv", MediaUrl("same.flv"));
    QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 0, Timeout);
    server.route("media.example/same.flv", FixtureResponse::Generated(50000));
    batch.Queue("Clip.flv", MediaUrl("same.flv"));
    // Both rows may bear the same name: a failed row no longer holds its name or its address, so
    // the second item neither gets "(2)" nor is taken for a duplicate.
    QCOMPARE(batch.Names(), (QStringList{QStringLiteral("Clip.flv"), QStringLiteral("Clip.flv")}));

    // The second row's end leaves the failed one as it was.
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 1, Timeout);
    QCOMPARE(batch.list.index(0, BatchListModel::PercentColumn).data(BatchListModel::FailureRole).toString(),
             QStringLiteral("HTTP 404 Not Found"));
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Clip.flv")) == FixtureServer::PatternBytes(0, 50000));
}

void tst_BatchList::sameVideoFromAnotherPageIsFetchedOnce()
{
    BatchWindow batch;
    // The stall keeps the first transfer running while the second item is queued. That matters,
    // because an address counts as already being fetched only as long as its transfer runs.
    batch.harness.server.route("media.example/same.flv", Stalled(50000, 1000));

    batch.Queue("First.flv", MediaUrl("same.flv"));
    batch.Queue("Second.flv", MediaUrl("same.flv"));

    // The second item has a name of its own but the same address, so it adds no row, sends no
    // request and asks nothing.
    QCOMPARE(batch.Names(), QStringList{QStringLiteral("First.flv")});
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    QCOMPARE(batch.harness.server.requests().size(), std::size_t(1));
    QVERIFY(batch.harness.prompts.shown.isEmpty());
}

void tst_BatchList::takenNameGivesWayToAFreeOne_data()
{
    QTest::addColumn<QByteArrayList>("titles");    // one page each, one video each
    QTest::addColumn<QStringList>("alreadyThere"); // files in the folder before
    QTest::addColumn<QStringList>("saved");        // in the order of the pages

    // Both names have to exist side by side in one folder, so this row needs a file system that
    // tells upper from lower case.
    QTest::newRow("names in another ASCII case are other files")
        << QByteArrayList{"Intro!", "INTRO!"} << QStringList() << QStringList{QStringLiteral("Intro.flv"), QStringLiteral("INTRO.flv")};
    QTest::newRow("two videos of one title")
        << QByteArrayList{"Video!", "Video!"} << QStringList()
        << QStringList{QStringLiteral("Video.flv"), QStringLiteral("Video (2).flv")};
    // The first video finds "Video.flv" free. For the second, "(2)" is a file and "(3)" exists as
    // a partial file, so it gets "(4)"; the third finds that one in use too and gets "(5)".
    QTest::newRow("a name free of files and partial files in the folder")
        << QByteArrayList{"Video!", "Video!", "Video!"} << QStringList{QStringLiteral("Video (2).flv"), QStringLiteral("Video (3).flv.part")}
        << QStringList{QStringLiteral("Video.flv"), QStringLiteral("Video (4).flv"), QStringLiteral("Video (5).flv")};
}

// Pages resolved through the window while the first video still comes.
void tst_BatchList::takenNameGivesWayToAFreeOne()
{
    QFETCH(QByteArrayList, titles);
    QFETCH(QStringList, alreadyThere);
    QFETCH(QStringList, saved);

    BatchWindow batch;
    FixtureServer &server = batch.harness.server;
    // The files are created before the window resolves anything, with a known content, so that the
    // end of the test can prove they were not touched. Each is closed, and so written out, at the
    // end of its turn.
    for (const QString &name : alreadyThere) {
        QFile file(batch.Folder() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QStringList pages;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QByteArray number = QByteArray::number(i);
        server.route("www.youtube.com/watch?v=page" + number, FixtureResponse::Literal(WatchPage(titles[i], "v" + number + ".flv")));
        // Each video is one byte longer than the one before, 20000 + i, so a video saved under
        // another's name would be noticed.
        FixtureResponse media = FixtureResponse::Generated(20000 + i);
        // Only the first video pauses between its pieces. Its name is then still in use by a
        // running transfer, not yet by a finished file, when the later pages are resolved.
        if (i == 0)
            media.pieces = {{1000, 0}, {1000, 3000}};
        server.route("media.example/v" + number + ".flv", media);
        pages.append(QStringLiteral("http://www.youtube.com/watch?v=page") + QString::number(i));
    }
    // The actions are queued in the order the dialogs are met, and before the click, because the
    // modal dialog opens from within it.
    ModalWatcher watcher;
    watcher.Then(AddLines(pages.join(QLatin1Char('\n'))));
    watcher.Then([](QDialog &) {}); // the download window, if met, runs and closes by itself

    QTest::mouseClick(batch.window.bAddUrl, Qt::LeftButton);

    // Waits until the folder holds exactly the old and the new files. A ".part" file still being
    // written makes the list differ, so the wait also covers the transfers' ends.
    QStringList expectedFiles = saved + alreadyThere;
    expectedFiles.sort();
    QTRY_COMPARE_WITH_TIMEOUT(batch.FilesSaved(), expectedFiles, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    for (qsizetype i = 0; i < saved.size(); ++i)
        QVERIFY2(FileBytes(batch.Folder() + saved[i]) == FixtureServer::PatternBytes(0, 20000 + i), qPrintable(saved[i]));
    for (const QString &name : alreadyThere)
        QCOMPARE(FileBytes(batch.Folder() + name), QByteArray("old"));
    QVERIFY(batch.harness.prompts.shown.isEmpty());
}

void tst_BatchList::streamTakesAFreeNameForItsContainer_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QByteArray>("firstMedia"); // still coming when the second is named

    // The two rows differ in how "Clip.ts" becomes taken: by a plain file queued under that name,
    // or by a stream queued as "Clip.flv" that changed to its container's extension.
    QTest::newRow("a file of the container's name on its way") << QStringLiteral("Clip.ts") << QByteArray("file.ts");
    QTest::newRow("a stream that took the name before") << QStringLiteral("Clip.flv") << QByteArray("hls/first.m3u8");
}

// A stream's extension is known once its playlist is read: a name another row writes by
// then gives way too.
void tst_BatchList::streamTakesAFreeNameForItsContainer()
{
    QFETCH(QString, firstName);
    QFETCH(QByteArray, firstMedia);

    BatchWindow batch;
    FixtureServer &server = batch.harness.server;
    MpegTsWriter writer;
    const QByteArray segment = writer.Segment(2);
    FixtureResponse file = FixtureResponse::Generated(50000);
    // The pause keeps "Clip.ts" in use by a transfer still running. The slow segment below does
    // the same for the row in which the first item is a stream.
    file.pieces = {{1000, 0}, {1000, 1500}};
    server.route("media.example/file.ts", file);
    FixtureResponse slowSegment = FixtureResponse::Literal(segment);
    slowSegment.headerDelayMs = 1500;
    server.route("media.example/hls/slow.ts", slowSegment);
    server.route("media.example/hls/first.m3u8", FixtureResponse::Literal("#EXTM3U\n#EXTINF:2,\nslow.ts\n#EXT-X-ENDLIST\n"));
    server.route("media.example/hls/fast.ts", FixtureResponse::Literal(segment));
    FixtureResponse second = FixtureResponse::Literal("#EXTM3U\n#EXTINF:2,\nfast.ts\n#EXT-X-ENDLIST\n");
    // The order of events rests on these delays: the second playlist comes after 300 ms, when the
    // first row has its name, and well before the first transfer's delay of 1500 ms is over.
    second.headerDelayMs = 300; // once the first row has its name
    server.route("media.example/hls/second.m3u8", second);

    batch.Queue(firstName.toStdString(), MediaUrl(firstMedia.constData()));
    // Queued as "Clip.mp4", which is free at that time. The conflict arises only when the playlist
    // has been read and the extension becomes ".ts", so the name has to be checked a second time.
    batch.Queue("Clip.mp4", MediaUrl("hls/second.m3u8"));

    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    // The list is sorted by name, and a space sorts before a dot, so "Clip (2).ts" stands first
    // although it was queued second.
    QCOMPARE(batch.FilesSaved(), (QStringList{QStringLiteral("Clip (2).ts"), QStringLiteral("Clip.ts")}));
    QCOMPARE(FileBytes(batch.Folder() + QStringLiteral("Clip (2).ts")), segment);
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Clip.ts"))
            == (firstMedia == "file.ts" ? FixtureServer::PatternBytes(0, 50000) : segment));
    QVERIFY(batch.harness.prompts.shown.isEmpty());
}

void tst_BatchList::existingFile_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("rowsLeft");

    QTest::newRow("No keeps the file and adds nothing") << false << 200 << false << 0;
    QTest::newRow("Yes replaces the file") << true << 200 << true << 0;
    // Agreeing to overwrite does not delete anything yet: the old file must survive a transfer
    // that fails, and is replaced only by a complete one.
    QTest::newRow("Yes, but an error answer leaves the file") << true << 404 << false << 1;
}

void tst_BatchList::existingFile()
{
    QFETCH(bool, overwrite);
    QFETCH(int, status);
    QFETCH(bool, replaced);
    QFETCH(int, rowsLeft);

    BatchWindow batch;
    FixtureResponse media = FixtureResponse::Generated(20000);
    media.status = status;
    batch.harness.server.route("media.example/clip.flv", media);
    const QString folder = batch.Folder().chopped(1); // the missing delimiter is added
    batch.window.eOutputFolder1->setText(folder);
    // The expected path has exactly one slash between folder and name, although the field was set
    // without one. The question's text below is compared with this path.
    const QString path = folder + QStringLiteral("/Clip.flv");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    // Closing writes the bytes out, so that the file is complete on disk before the window looks
    // at it.
    existing.close();
    // The answer has to be waiting beforehand, because the question comes up inside Queue and is
    // expected to be over when that returns.
    batch.harness.prompts.yesNoAnswers.enqueue(overwrite);

    batch.Queue("Clip.flv", MediaUrl("clip.flv"));

    QCOMPARE(batch.harness.prompts.shown.size(), 1);
    const ScriptedPrompts::Shown &question = batch.harness.prompts.shown.first();
    QCOMPARE(question.kind, QStringLiteral("question"));
    QCOMPARE(question.caption, QStringLiteral("Quillmark"));
    QCOMPARE(question.text, path + QStringLiteral(" has existed,overite it?"));
    QCOMPARE(question.icon, PromptService::Icon::Information);
    // "No" is the default button, so pressing Enter without reading keeps the existing file.
    QVERIFY(!question.yesIsDefault);
    // Answering "No" adds no row at all, not even one that then fails, and sends no request.
    QCOMPARE(batch.list.rowCount(), overwrite ? 1 : 0);
    if (overwrite)
        QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 0, Timeout);
    else
        QVERIFY(batch.harness.server.requests().empty());
    QCOMPARE(batch.list.rowCount(), rowsLeft);
    QVERIFY(FileBytes(path) == (replaced ? FixtureServer::PatternBytes(0, 20000) : QByteArray("kept")));
}

// Each row names a way to fail and what should be left: the reason in the Percent cell, the size
// if the head told it, and the bytes kept in the partial file.
void tst_BatchList::failedTransferStaysUntilDeleted_data()
{
    QTest::addColumn<FixtureResponse>("media");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<qint64>("kept"); // bytes in the file; -1 for no file

    FixtureResponse missing = FixtureResponse::Generated(3000);
    missing.status = 404;
    FixtureResponse shortBody = FixtureResponse::Generated(5000);
    // The head announces 1000 bytes more than the 5000 sent. So the reason speaks of 1000 missing
    // bytes and the size shows 6000 / 1024 = 5.9 as "6 KB", while the partial file keeps the 5000
    // that came.
    shortBody.length = FixtureResponse::Length::Overstated;
    FixtureResponse reset = FixtureResponse::Generated(100000);
    reset.resetAfter = 3000;

    // An error answer has a body too, but neither its length nor its bytes are used: the Size cell
    // stays blank and no partial file appears.
    QTest::newRow("404") << missing << false << true << QStringLiteral("HTTP 404 Not Found") << QString()
                         << qint64(-1);
    QTest::newRow("refused connection") << FixtureResponse::Generated(3000) << true << true << QStringLiteral("Connection refused")
                                        << QString() << qint64(-1);
    QTest::newRow("short body") << shortBody << false << true
                                << QStringLiteral("Transfer closed with 1000 bytes remaining")
                                << QStringLiteral("6 KB") << qint64(5000);
    QTest::newRow("connection reset") << reset << false << true << QStringLiteral("Connection lost")
                                      << QStringLiteral("98 KB") << qint64(3000);
    // The folder is known only once a window exists, so the text holds FOLDER in its place and the
    // test puts the real path in. That path ends with a slash, which makes "FOLDERmissing" read as
    // a folder below it.
    QTest::newRow("file cannot be written") << FixtureResponse::Generated(3000) << false << false << QStringLiteral("Cannot write Clip.flv in FOLDERmissing: No such file or directory")
                                            << QStringLiteral("3 KB") << qint64(-1);
}

void tst_BatchList::failedTransferStaysUntilDeleted()
{
    QFETCH(FixtureResponse, media);
    QFETCH(bool, refused);
    QFETCH(bool, writable);
    QFETCH(QString, reason);
    QFETCH(QString, sizeText);
    QFETCH(qint64, kept);

    BatchWindow batch;
    std::string url = MediaUrl("clip.flv");
    if (refused) {
        // Takes the proxy away, so the transfer connects directly to a local port where nothing
        // listens. Through the fixture proxy the connection itself would succeed.
        batch.harness.engine.SetProxySource([] { return ProxySettings{}; });
        url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/clip.flv";
    }
    batch.harness.server.route("media.example/clip.flv", media);
    // The "missing" folder is never created, so opening the partial file fails. The head has
    // already arrived by then, which is why a size is still shown.
    const QString folder = writable ? batch.Folder() : batch.Folder() + QStringLiteral("missing/");
    batch.window.eOutputFolder1->setText(folder);

    batch.Queue("Clip.flv", url);

    QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 0, Timeout);
    QCOMPARE(batch.list.rowCount(), 1);
    reason.replace(QStringLiteral("FOLDER"), batch.Folder());
    QCOMPARE(batch.list.index(0, BatchListModel::PercentColumn).data(BatchListModel::FailureRole).toString(), reason);
    // The tooltip repeats the full reason, which may be longer than the cell can show.
    QCOMPARE(batch.list.index(0, BatchListModel::PercentColumn).data(Qt::ToolTipRole).toString(), reason);
    QCOMPARE(batch.Cell(0, BatchListModel::SizeColumn), sizeText);
    QVERIFY(!batch.window.lvDownload->grab().isNull());
    // What came stays in the partial file; nothing ever stands under the final name.
    const QString path = folder + QStringLiteral("Clip.flv.part");
    QVERIFY(!QFile::exists(folder + QStringLiteral("Clip.flv")));
    QCOMPARE(QFile::exists(path), kept >= 0);
    if (kept >= 0)
        QVERIFY(FileBytes(path) == FixtureServer::PatternBytes(0, kept));
    QVERIFY(batch.harness.prompts.shown.isEmpty());

    batch.window.lvDownload->setCurrentIndex(batch.list.index(0, 0));
    // The question comes only where a partial file exists. In the other cases the queued answer is
    // simply left over, and the row goes without one.
    batch.harness.prompts.choices.enqueue({0, false}); // keep the part, where there is one
    QTest::mouseClick(batch.window.bDeleteDownloadItem, Qt::LeftButton);
    QCOMPARE(batch.list.rowCount(), 0);
    QCOMPARE(QFile::exists(path), kept >= 0);
}

void tst_BatchList::waitingRetryShowsInPlaceOfTheSpeed()
{
    BatchWindow batch;
    // Stretches the wait before the next try beyond the test's own waits, so the row stays in its
    // waiting state and the server sees a single request.
    batch.harness.session.SetRetryUnit(std::chrono::seconds(30));
    FixtureResponse busy = FixtureResponse::Literal("Later\n");
    busy.status = 503;
    batch.harness.server.route("media.example/clip.flv", busy);

    batch.Queue("Clip.flv", MediaUrl("clip.flv"));

    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::SpeedColumn), QString::fromUtf8("Retrying (1 of 5)\u2026"), Timeout);
    // A transfer waiting for its next try still counts as running, unlike a failed one.
    QCOMPARE(batch.RunningCount(), 1);
    batch.window.lvDownload->setCurrentIndex(batch.list.index(0, 0));
    // Nothing was received, so there is no part to ask about. No answer is queued here, and an
    // unanswered question counts as cancelled, so the row's disappearance shows that none was
    // asked.
    QTest::mouseClick(batch.window.bDeleteDownloadItem, Qt::LeftButton);
    QCOMPARE(batch.list.rowCount(), 0);
    QCOMPARE(batch.harness.server.requests().size(), std::size_t(1));
}

void tst_BatchList::streamsAreSavedAsOneFileEach()
{
    BatchWindow batch;
    MpegTsWriter writer;
    const QByteArrayList segments = {writer.Segment(2), writer.Segment(2)};
    FixtureResponse slowSecond = FixtureResponse::Literal(segments[1]);
    // Holds the second of two segments back, which gives the list time to show one of two done,
    // the 50 percent waited for below.
    slowSecond.headerDelayMs = 400;
    batch.harness.server.route("media.example/hls/seg0.ts", FixtureResponse::Literal(segments[0]));
    batch.harness.server.route("media.example/hls/seg1.ts", slowSecond);
    // The segment names are relative, so they resolve against the playlist's own folder: "seg0.ts"
    // is fetched from media.example/hls/seg0.ts.
    const QByteArray twoSegments = "#EXTM3U\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n";
    batch.harness.server.route("media.example/hls/good.m3u8", FixtureResponse::Literal(twoSegments));
    FixtureResponse typed = FixtureResponse::Literal(twoSegments);
    // This address does not end in ".m3u8", so its answer can be recognised as a playlist only by
    // the Content-Type.
    typed.headers = {{"Content-Type", "application/x-mpegURL"}};
    batch.harness.server.route("media.example/hls/typed?id=1", typed);
    // "gone.ts" has no route, so the server answers it with 404. The first segment is good, which
    // leaves something in the partial file.
    batch.harness.server.route("media.example/hls/bad.m3u8",
                               FixtureResponse::Literal("#EXTM3U\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\ngone.ts\n#EXT-X-ENDLIST\n"));

    batch.Queue("Clip.flv", MediaUrl("hls/good.m3u8"));
    batch.Queue("Broken.flv", MediaUrl("hls/bad.m3u8"));
    batch.Queue("Typed.flv", MediaUrl("hls/typed?id=1")); // a playlist by its answer's type
    // The row takes the container's extension and shows the share of segments done with
    // the estimated size.
    QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(0, BatchListModel::NameColumn), QStringLiteral("Clip.ts"), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.index(0, BatchListModel::PercentColumn).data(BatchListModel::PercentRole).toInt(), 50,
                              Timeout);
    // The full size of a stream is not known before its last segment, so it is estimated from the
    // segments at hand and marked with "about".
    QVERIFY(batch.Cell(0, BatchListModel::SizeColumn).startsWith(QStringLiteral("about ")));

    QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 0, Timeout);
    // Finished streams leave the list as plain files do. The broken one stays with the segment's
    // place and reason, and its partial file holds just the first segment under the container's
    // extension.
    QCOMPARE(batch.Names(), QStringList{QStringLiteral("Broken.ts")});
    QCOMPARE(batch.list.index(0, BatchListModel::PercentColumn).data(BatchListModel::FailureRole).toString(),
             QStringLiteral("Segment 2 of 2: HTTP 404 Not Found"));
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Clip.ts")) == segments.join());
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Broken.ts.part")) == segments[0]);
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Typed.ts")) == segments.join());
    QCOMPARE(batch.FilesSaved(), (QStringList{QStringLiteral("Broken.ts.part"), QStringLiteral("Clip.ts"), QStringLiteral("Typed.ts")}));
}

void tst_BatchList::hugeStreamTextIsRefusedWithoutStallingTheWindow_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("text");

    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    // One entry is 13 bytes, so a million of them take 13 MB, and the 64 extra bytes hold the
    // lines before and after. Reserving them avoids copying the text again and again as it grows.
    playlist.reserve(13 * 1000 * 1000 + 64);
    for (int i = 0; i < 1000 * 1000; ++i)
        playlist += "#EXTINF:1,\nx\n";
    playlist += "#EXT-X-ENDLIST\n";
    QTest::newRow("playlist of a million segments") << QByteArray("v/Huge.m3u8") << playlist;

    QByteArray manifest = "<MPD type=\"static\" mediaPresentationDuration=\"PT10S\"><Period><AdaptationSet contentType=\"video\">"
                          "<Representation id=\"v\" bandwidth=\"1000\"><SegmentList duration=\"1\">";
    // One address element is 27 bytes, so 400,000 of them take 10.8 MB; the rest of the 11 MB has
    // room for the opening and closing tags.
    manifest.reserve(11 * 1000 * 1000);
    for (int i = 0; i < 400 * 1000; ++i)
        manifest += "<SegmentURL media=\"s.m4s\"/>";
    manifest += "</SegmentList></Representation></AdaptationSet></Period></MPD>";
    QTest::newRow("manifest of 400,000 segment addresses") << QByteArray("v/Huge.mpd") << manifest;
}

// Megabytes of playlist or manifest from a server of its own thread that sends as fast as
// it can: taken in slices, read away from the window, refused once past the bound, and
// the window answers all the while.
void tst_BatchList::hugeStreamTextIsRefusedWithoutStallingTheWindow()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, text);

    // The window's own fixture server is not used here, as it would share the thread whose turns
    // are measured.
    BatchWindow batch;
    FixtureServerThread served;
    // The server has to be started first, because its port goes into the proxy address below.
    served.start();
    served.route("streams.example/" + path, FixtureResponse::Literal(text));
    // The proxy settings are copied into the function, so the engine can call it later without
    // depending on anything local to this test.
    batch.harness.engine.SetProxySource([proxies = OneProxyForAll("127.0.0.1:" + std::to_string(served.port()))] { return proxies; });
    ModalWatcher watcher;
    watcher.Then(AddLines(QStringLiteral("http://streams.example/") + QString::fromLatin1(path)));
    watcher.Then([](QDialog &) {}); // the download window, if met, runs and closes by itself
    // Created only now, after the texts are built and the server runs, so that this preparation
    // does not count as time the window was held.
    const LoopGapMeter meter;

    QTest::mouseClick(batch.window.bAddUrl, Qt::LeftButton);

    // Both formats end with the same reason, which speaks of a playlist for the manifest too. The
    // row stays, as for other failures.
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.index(0, BatchListModel::PercentColumn).data(BatchListModel::FailureRole).toString(),
                              QStringLiteral("Too many segments in the playlist"), Timeout);
    // The machine's other work may keep this thread waiting: the bound is on its own turns.
    const double longest = meter.LongestWorkMs();
    qInfo("longest turn of the event loop: %.1f ms of work, %lld ms on the wall clock", longest, meter.LongestWallMs());
    QVERIFY2(longest < 50, qPrintable(QStringLiteral("the window was held for %1 ms").arg(longest)));
    // Nothing is saved, not even an empty partial file, since the text is refused before a first
    // segment is fetched.
    QCOMPARE(batch.FilesSaved(), QStringList());
}

void tst_BatchList::deleteSelectsTheNextRow_data()
{
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("selectedAfter");

    // The selection stays at the same row number if a row has moved up into it. After the last row
    // is deleted there is none, so it goes to the first, not to the row above.
    QTest::newRow("last of three selects the first") << 2 << QStringList{QStringLiteral("a.flv"), QStringLiteral("b.flv")}
                                                     << QStringLiteral("a.flv");
    QTest::newRow("first of three selects the new first")
        << 0 << QStringList{QStringLiteral("b.flv"), QStringLiteral("c.flv")} << QStringLiteral("b.flv");
    QTest::newRow("middle selects the row in its place")
        << 1 << QStringList{QStringLiteral("a.flv"), QStringLiteral("c.flv")} << QStringLiteral("c.flv");
    QTest::newRow("no selection deletes nothing")
        << -1 << QStringList{QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")} << QString();
}

void tst_BatchList::deleteSelectsTheNextRow()
{
    QFETCH(int, selected);
    QFETCH(QStringList, names);
    QFETCH(QString, selectedAfter);

    BatchWindow batch;
    const QStringList files{QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")};
    for (const QString &file : files) {
        batch.harness.server.route("media.example/" + file.toLatin1(), Stalled(100000, 1000));
        batch.Queue(ToBytes(file), MediaUrl(qPrintable(file)));
    }
    // Waiting for the first 1000 bytes of each row fixes the starting point: three open
    // connections and three partial files of known content.
    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(row, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    QCOMPARE(batch.harness.server.openConnections(), 3);
    if (selected >= 0)
        batch.window.lvDownload->setCurrentIndex(batch.list.index(selected, 0));
    // Used only if a row is selected. Without a selection Delete does nothing, so it must not ask
    // either, and the answer remains queued.
    batch.harness.prompts.choices.enqueue({0, false}); // keep the part

    QTest::mouseClick(batch.window.bDeleteDownloadItem, Qt::LeftButton);

    QCOMPARE(batch.Names(), names);
    QCOMPARE(batch.SelectedName(), selectedAfter);
    // Deleting a row stops its transfer at once, so the running count already matches the rows
    // left. The connection's end is seen by the server a little later and is waited for.
    QCOMPARE(batch.RunningCount(), int(names.size()));
    // The deleted row's connection is closed and its partial file kept.
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.openConnections(), int(names.size()), Timeout);
    // All three partial files are checked, the deleted row's as well as those of the rows still
    // stalled at 1000 bytes.
    for (const QString &file : files)
        QVERIFY(FileBytes(batch.Folder() + file + QStringLiteral(".part")) == FixtureServer::PatternBytes(0, 1000));
}

void tst_BatchList::pauseAndResumeTheSelectedRow_data()
{
    QTest::addColumn<RowHand>("hand");
    QTest::newRow("buttons beside Delete") << RowHand::Buttons;
    QTest::newRow("context menu") << RowHand::ContextMenu;
    QTest::newRow("Space toggles") << RowHand::SpaceKey;
}

// The selected row stops and shows "Paused" while the other goes on; resumed, it asks for
// the rest of its file by range.
void tst_BatchList::pauseAndResumeTheSelectedRow()
{
    QFETCH(RowHand, hand);
    BatchWindow batch;
    TfrmMain &window = batch.window;
    for (const char *file : {"a.flv", "b.flv"}) {
        batch.harness.server.route(QByteArray("media.example/") + file, StalledRanges(100000, 1000));
        batch.Queue(file, MediaUrl(file));
    }
    for (int row = 0; row < 2; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(row, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    // A widget gets the keyboard focus only in an active window, so the window is activated and
    // waited for before the focus is set for the Space key.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.lvDownload->setFocus();
    window.lvDownload->setCurrentIndex(batch.list.index(0, 0));
    // A plain index is enough here, because the test neither adds nor removes rows; pausing
    // changes a row in place.
    const QModelIndex first = batch.list.index(0, BatchListModel::PercentColumn);
    // Pauses or resumes by the way under test. The buttons and the menu use a different control
    // for each, and each must be enabled at that moment. Space is one key for both and acts by the
    // row's present state, so the arguments do not matter for it.
    const auto act = [&](QToolButton *button, QAction *action) {
        switch (hand) {
        case RowHand::Buttons:
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case RowHand::ContextMenu:
            QVERIFY(window.RowActions->Menu->actions().contains(action));
            QVERIFY(action->isEnabled());
            action->trigger();
            break;
        case RowHand::SpaceKey:
            QTest::keyClick(window.lvDownload, Qt::Key_Space);
            break;
        }
    };
    // Pause and Resume are enabled the opposite way round: a running row can only be paused, and
    // once it is paused only be resumed, as checked again further down.
    QVERIFY(!window.bResumeDownloadItem->isEnabled());

    act(window.bPauseDownloadItem, window.RowActions->Pause);

    QCOMPARE(first.data(BatchListModel::StateRole).toString(), QStringLiteral("Paused"));
    QCOMPARE(batch.list.index(1, 0).data(BatchListModel::StateRole).toString(), QString());
    // The row shows "Paused" at once, whereas the end of its transfer and of its connection is
    // waited for. The other row accounts for the one that remains of each.
    QTRY_COMPARE_WITH_TIMEOUT(batch.RunningCount(), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.openConnections(), 1, Timeout);
    QVERIFY(!window.bPauseDownloadItem->isEnabled());
    // One entry for each request, empty for a request without a Range header. So far the file has
    // been asked for once, from its beginning.
    QCOMPARE(batch.harness.server.requestedRanges("media.example/a.flv"), QList<QByteArray>{""});

    act(window.bResumeDownloadItem, window.RowActions->Resume);

    QCOMPARE(first.data(BatchListModel::StateRole).toString(), QString());
    // The first 1000 bytes are in the partial file, so the second request starts at offset 1000
    // with an open end. Starting over would show as another empty entry.
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.requestedRanges("media.example/a.flv"),
                              (QList<QByteArray>{"", "bytes=1000-"}), Timeout);
    QCOMPARE(batch.RunningCount(), 2);
    // The other row was not disturbed: still its first and only request.
    QCOMPARE(batch.harness.server.requestedRanges("media.example/b.flv"), QList<QByteArray>{""});
}

void tst_BatchList::pauseAllAndResumeAll()
{
    BatchWindow batch;
    BatchRowActions &actions = *batch.window.RowActions;
    const QStringList files{QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")};
    for (const QString &file : files) {
        batch.harness.server.route("media.example/" + file.toLatin1(), StalledRanges(100000, 1000));
        batch.Queue(ToBytes(file), MediaUrl(qPrintable(file)));
    }
    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(row, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    // Resume All is enabled only when there is something paused, and Pause All only when something
    // runs. Both are checked at the two ends of the cycle.
    QVERIFY(!actions.ResumeAll->isEnabled());

    actions.PauseAll->trigger();

    for (int row = 0; row < 3; ++row)
        QCOMPARE(batch.list.index(row, 0).data(BatchListModel::StateRole).toString(), QStringLiteral("Paused"));
    // The pause closes the connections instead of holding them open unread, so resuming needs a
    // new request for each file.
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.openConnections(), 0, Timeout);
    QCOMPARE(batch.RunningCount(), 0);
    QVERIFY(!actions.PauseAll->isEnabled());

    actions.ResumeAll->trigger();

    // Each file goes on from its own partial file: one request from the start, then one from byte
    // 1000.
    for (const QString &file : files)
        QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.requestedRanges("media.example/" + file.toLatin1()),
                                  (QList<QByteArray>{"", "bytes=1000-"}), Timeout);
    QCOMPARE(batch.RunningCount(), 3);
}

void tst_BatchList::deleteAsksAboutThePart_data()
{
    QTest::addColumn<int>("answer"); // 0 keep, 1 remove, -1 cancel
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QStringList>("namesAfter"); // after Delete twice, the second unanswered
    QTest::addColumn<QStringList>("partsAfter");
    QTest::addColumn<int>("asked");

    // Delete is clicked twice with one answer queued. In "keep, asked each time" the first click
    // removes a.flv, the second asks about b.flv and gets no answer, so b.flv stays and 2
    // questions were shown. With "don't ask again" the second click acts on the remembered answer:
    // no rows left, 1 question.
    const QString a = QStringLiteral("a.flv");
    const QString b = QStringLiteral("b.flv");
    const QString aPart = QStringLiteral("a.flv.part");
    const QString bPart = QStringLiteral("b.flv.part");
    QTest::newRow("keep, asked each time") << 0 << false << QStringList{b} << QStringList{aPart, bPart} << 2;
    QTest::newRow("remove, asked each time") << 1 << false << QStringList{b} << QStringList{bPart} << 2;
    QTest::newRow("remove, don't ask again") << 1 << true << QStringList() << QStringList() << 1;
    QTest::newRow("keep, don't ask again") << 0 << true << QStringList() << QStringList{aPart, bPart} << 1;
    // Cancelling leaves the row and its transfer as they are, so the second click asks about the
    // same row again.
    QTest::newRow("cancelled") << -1 << false << QStringList{a, b} << QStringList{aPart, bPart} << 2;
}

// Delete asks whether the part goes too; "Don't ask again" answers every later Delete and
// stays in the settings.
void tst_BatchList::deleteAsksAboutThePart()
{
    QFETCH(int, answer);
    QFETCH(bool, remember);
    QFETCH(QStringList, namesAfter);
    QFETCH(QStringList, partsAfter);
    QFETCH(int, asked);

    BatchWindow batch;
    for (const char *file : {"a.flv", "b.flv"}) {
        batch.harness.server.route(QByteArray("media.example/") + file, Stalled(100000, 1000));
        batch.Queue(file, MediaUrl(file));
    }
    for (int row = 0; row < 2; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(row, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);
    // Only the first row is selected by hand. The second click relies on the selection moving on
    // to the row that took its place.
    batch.window.lvDownload->setCurrentIndex(batch.list.index(0, 0));
    batch.harness.prompts.choices.enqueue({answer, remember});

    QTest::mouseClick(batch.window.bDeleteDownloadItem, Qt::LeftButton);
    QTest::mouseClick(batch.window.bDeleteDownloadItem, Qt::LeftButton); // unanswered: cancelled if asked

    QCOMPARE(batch.Names(), namesAfter);
    // Counts only the questions that offer a choice, so prompts of another kind would not change
    // the number.
    QCOMPARE(std::count_if(batch.harness.prompts.shown.begin(), batch.harness.prompts.shown.end(),
                           [](const ScriptedPrompts::Shown &shown) { return shown.kind == QStringLiteral("choice"); }),
             asked);
    // Without "Don't ask again" the setting stays at Ask, whatever the answer was. With it, 1 is
    // stored as Remove and 0 as Keep; a remembered cancel is not among the cases.
    const PartOnDelete saved = !remember ? PartOnDelete::Ask : answer == 1 ? PartOnDelete::Remove : PartOnDelete::Keep;
    QCOMPARE(batch.harness.Saved().DeletePart, saved);
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.openConnections(), int(namesAfter.size()), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(batch.Folder()).entryList(QDir::Files, QDir::Name), partsAfter, Timeout);
}

void tst_BatchList::exitAbortsOnlyInBatchMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("aborted");

    QTest::newRow("batch mode") << 1 << true;
    QTest::newRow("single mode") << 0 << false;
    // A mode other than 1 behaves like single mode: the window closes without stopping what is
    // running.
    QTest::newRow("unknown mode") << 2 << false;
}

void tst_BatchList::exitAbortsOnlyInBatchMode()
{
    QFETCH(int, mode);
    QFETCH(bool, aborted);

    BatchWindow batch(mode);
    // A first piece, then a pause the abort falls into, then the rest.
    FixtureResponse media = FixtureResponse::Generated(100000);
    // The wait for "1 KB" below ends while the server still holds back the rest, so the exit falls
    // between the two pieces. In the modes that do not abort, the rest arrives afterwards and
    // completes the files.
    media.pieces = {{1000, 0}, {1000, 1500}};
    const QStringList files{QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")};
    for (const QString &file : files) {
        batch.harness.server.route("media.example/" + file.toLatin1(), media);
        batch.Queue(ToBytes(file), MediaUrl(qPrintable(file)));
    }
    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(batch.Cell(row, BatchListModel::CompletedColumn), QStringLiteral("1 KB"), Timeout);

    // The two modes have exit buttons of their own, and the test uses the one belonging to the
    // mode.
    QTest::mouseClick(mode == 1 ? batch.window.suiButton4 : batch.window.bExit, Qt::LeftButton);

    QVERIFY(!batch.window.isVisible());
    // The settings are written on the way out, in each mode.
    QVERIFY(QFile::exists(batch.harness.IniPath()));
    // Told that they go on at the next start.
    QCOMPARE(batch.harness.prompts.Texts().filter(QStringLiteral("go on from where they are")).size(), aborted ? 1 : 0);
    // The list empties in both cases, by the abort or by the transfers finishing behind the hidden
    // window. Three requests in total mean that none was started again.
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.harness.server.openConnections(), 0, Timeout);
    QCOMPARE(batch.harness.server.requests().size(), std::size_t(3));
    // An aborted file stays partial, never under its own name.
    for (const QString &file : files)
        QVERIFY(FileBytes(batch.Folder() + file + QString::fromLatin1(aborted ? ".part" : "")) ==
                FixtureServer::PatternBytes(0, aborted ? 1000 : 100000));
}

// The pop-up menu's speed limit and cap reach the running transfers at once and are
// kept in the settings; a value of the file's own that the menu does not offer shows ticked.
void tst_BatchList::speedLimitAndCapApplyAtOnceAndStay()
{
    // Uses the harness directly, because the settings have to hold a speed limit from the start.
    // "3M" is a value the menu does not offer.
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n[Options]\nLimitRate=3M\n");
    TfrmMain &window = harness.Window();
    // Gives the text of the first ticked item, or an empty text if none is ticked, so a menu that
    // lost its tick fails the comparison.
    const auto ticked = [](const QMenu *menu) {
        for (const QAction *item : menu->actions())
            if (item->isChecked())
                return item->text();
        return QString();
    };
    // Triggers the item by its text, as a click in the menu would. If no item has that text
    // nothing happens, and the checks after it fail.
    const auto pick = [](QMenu *menu, const QString &text) {
        for (QAction *item : menu->actions())
            if (item->text() == text)
                item->trigger();
    };
    QCOMPARE(ticked(window.QueueLimits->SpeedLimit), QStringLiteral("3 MB/s"));
    QCOMPARE(ticked(window.QueueLimits->DownloadsAtOnce), QStringLiteral("All at Once"));

    pick(window.QueueLimits->SpeedLimit, QStringLiteral("512 KB/s"));
    pick(window.QueueLimits->DownloadsAtOnce, QStringLiteral("2"));

    // The limit is kept in bytes for each second: 512 KB/s is 512 * 1024 = 524288. The engine and
    // the stored settings must both hold it, so the choice works now and after a restart.
    QCOMPARE(harness.engine.Rate().Limit(), 512 * 1024);
    QCOMPARE(harness.Saved().LimitRate, 512 * 1024);
    QCOMPARE(harness.Saved().MaxDownloads, 2);
    QCOMPARE(ticked(window.QueueLimits->SpeedLimit), QStringLiteral("512 KB/s"));
    // Three items are queued under the new cap of 2, and their stalled answers keep the first two
    // running. The third must therefore wait.
    DownloadJob job = window.JobFor({});
    job.outputFolder = ToBytes(harness.Folder());
    for (const char *file : {"a.flv", "b.flv", "c.flv"}) {
        harness.server.route(QByteArray("media.example/") + file, Stalled(100000, 1000));
        harness.session.QueueItem(TMy_Download{MediaUrl(file), file}, job);
    }
    QCOMPARE(harness.session.RunningCount(), 2);
    // A row over the cap is still added to the list, marked "Queued" and not counted as running.
    QCOMPARE(window.BatchList().index(2, 0).data(BatchListModel::StateRole).toString(), QStringLiteral("Queued"));
}

void tst_BatchList::batchJobEndToEnd()
{
    // Goes the whole way a user would: addresses typed into the dialog, pages fetched and read,
    // media found in them, names taken from the titles and files saved.
    BatchWindow batch;
    FixtureServer &server = batch.harness.server;
    FixtureResponse first;
    first.body = WatchPage("First!", "one.flv");
    FixtureResponse second;
    second.body = WatchPage("Second!", "two.flv");
    server.route("www.youtube.com/watch?v=one", first);
    server.route("www.youtube.com/watch?v=two", second);
    server.route("media.example/one.flv", FixtureResponse::Generated(400000));
    server.route("media.example/two.flv", FixtureResponse::Generated(250000));
    ModalWatcher watcher;
    // Two addresses on two lines make two items. The watcher has to be set up before the click,
    // which opens the modal dialog.
    watcher.Then(AddLines(QStringLiteral("http://www.youtube.com/watch?v=one\nhttp://www.youtube.com/watch?v=two")));
    watcher.Then([](QDialog &) {}); // the download window, if met, runs and closes by itself

    QTest::mouseClick(batch.window.bAddUrl, Qt::LeftButton);

    // The first dialog met must be the Add URLs one; otherwise the first action would have worked
    // on something else.
    QCOMPARE(watcher.Seen().first(), QStringLiteral("TfrmAddUrl"));
    QTRY_COMPARE_WITH_TIMEOUT(batch.FilesSaved(), (QStringList{QStringLiteral("First.flv"), QStringLiteral("Second.flv")}),
                              Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(batch.list.rowCount(), 0, Timeout);
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("First.flv")) == FixtureServer::PatternBytes(0, 400000));
    QVERIFY(FileBytes(batch.Folder() + QStringLiteral("Second.flv")) == FixtureServer::PatternBytes(0, 250000));
    QVERIFY(batch.harness.prompts.shown.isEmpty());
    QStringList requested;
    for (const RecordedRequest &request : server.requests())
        requested.append(QString::fromLatin1(request.host + request.path));
    // Two jobs run side by side, so the order of requests can vary and is sorted away. What is
    // compared is the set: each page and each video fetched exactly once, and nothing else.
    requested.sort();
    QCOMPARE(requested, (QStringList{QStringLiteral("media.example/one.flv"), QStringLiteral("media.example/two.flv"),
                                     QStringLiteral("www.youtube.com/watch?v=one"),
                                     QStringLiteral("www.youtube.com/watch?v=two")}));
}

// Supplies main with the application object that widgets need. The include after it brings in the
// meta-object code for the class, which is necessary because a class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(tst_BatchList)
#include "tst_BatchList.moc"
