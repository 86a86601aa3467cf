/*
 * Checks the pick list that opens when a feed address is run through the download window in batch
 * mode. A fixture server delivers the feed and its media files; RunWindow runs the download window
 * modally, while a ModalWatcher leaves that window alone and acts on the pick list. The first test
 * runs the same feed twice with one BatchStore, so its second half depends on what the first half
 * saved. Ended transfers are reported through DownloadSession's pageEnded signal.
 */
#include "net/BatchStore.h"
#include "net/DownloadSession.h"
#include "support/MainWindowHarness.h"
#include "support/ModalWatcher.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPickList.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Milliseconds, used both for closing a window that stays open and for waiting on transfers.
constexpr int Bound = 30000;
const char *const Feed = "http://feeds.example/water.xml";

// A Media RSS feed of the named items, each an .mp4 of its own size on media.example.
QByteArray FeedOf(const QByteArrayList &names)
{
    QByteArray feed = R"(<?xml version="1.0"?><rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Water</title>)";
    // Days count down from the 28th, so three items get 28, 27 and 26 December and each row shows
    // a different date. More than 28 names would run out of days. The media path is the name in
    // lower case: Sea is served from /sea.mp4.
    for (qsizetype i = 0; i < names.size(); ++i) {
        feed += "<item><title>" + names[i] + "</title><guid>water-" + names[i] + "</guid><pubDate>Sat, "
                + QByteArray::number(28 - i) + " Dec 2024 08:30:00 GMT</pubDate><media:content url=\"http://media.example/"
                + names[i].toLower() + ".mp4\" type=\"video/mp4\"/></item>";
    }
    return feed + "</channel></rss>";
}

// Returns the texts in row order, so callers can compare them with the order of the feed.
QStringList RowTexts(const TfrmPickList &pick, Qt::CheckState state)
{
    QStringList texts;
    const QAbstractItemModel &model = *pick.lvItems->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == state)
            texts += model.index(row, 0).data().toString();
    }
    return texts;
}

} // namespace

class tst_ListPick final : public QObject
{
    Q_OBJECT

private slots:
    void feedInBatchModeSavesThePickedVideos();
    void pickingNothingAddsNoRow();

private:
    // The download window's result: -1 when it was still open after the bound.
    static int RunWindow(TfrmMain &window, const char *address);
};

int tst_ListPick::RunWindow(TfrmMain &window, const char *address)
{
    const auto download = window.CreateDownloadWindow({address});
    // The window is the timer's context object, so a timer still pending when the window is
    // destroyed never fires.
    QTimer::singleShot(Bound, download.get(), [shown = download.get()] { shown->done(-1); });
    return download->exec();
}

// All ticked at first but what was saved before; the ticked ones become rows, the rest is
// never fetched; a second time the saved ones come unticked and marked.
void tst_ListPick::feedInBatchModeSavesThePickedVideos()
{
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    BatchStore store(harness.Folder() + QStringLiteral("batch.sqlite")); // where what was saved is recorded
    // Has to come before the first run, or its saves would not be recorded for the second run to
    // mark.
    harness.session.KeepBatchIn(store, "batch");
    harness.server.route("feeds.example/water.xml", FixtureResponse::Literal(FeedOf({"Sea", "River", "Rain"})));
    for (const char *name : {"sea", "river", "rain"})
        harness.server.route(QByteArray("media.example/") + name + ".mp4", FixtureResponse::Generated(100000));
    TfrmMain &window = harness.Window();
    window.eOutputFolder1->setText(harness.Folder());
    QStringList saved;
    QStringList failures;
    // Every end lands in one of the two lists, and the waits below count both. A failed transfer
    // thus ends the wait at once and is shown with its reason instead of as a timeout.
    connect(&harness.session, &DownloadSession::pageEnded, this, [&](const DownloadSession::PageEnd &end) {
        if (end.result.outcome == TransferResult::Outcome::Finished)
            saved += QFileInfo(QString::fromStdString(end.path)).fileName();
        else
            failures += QString::fromStdString(end.pageUrl + ": " + end.result.reason);
    });

    QStringList firstTicked;
    QStringList firstUnticked;
    ModalWatcher watcher;
    // The download window must stay open, because the pick list appears while it is running.
    watcher.Pass("TfrmDownload");
    watcher.Then([&](QDialog &dialog) {
        auto *pick = qobject_cast<TfrmPickList *>(&dialog);
        QVERIFY(pick != nullptr);
        firstTicked = RowTexts(*pick, Qt::Checked);
        firstUnticked = RowTexts(*pick, Qt::Unchecked);
        // Row 1 is River, so Sea and Rain stay ticked.
        pick->lvItems->model()->setData(pick->lvItems->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        QTest::keyClick(pick->lvItems, Qt::Key_Return); // Enter adds
    });
    RunWindow(window, Feed);

    // Two of the three were picked. The wait is needed because transfers may go on after the
    // window has closed.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size() + failures.size(), 2, Bound);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    // Transfers can end in either order; sorting puts Rain before Sea.
    saved.sort();
    QCOMPARE(saved, (QStringList{QStringLiteral("Rain.mp4"), QStringLiteral("Sea.mp4")}));
    QCOMPARE(firstTicked, (QStringList{QStringLiteral("Sea \u00B7 2024-12-28"), QStringLiteral("River \u00B7 2024-12-27"),
                                       QStringLiteral("Rain \u00B7 2024-12-26")}));
    QVERIFY(firstUnticked.isEmpty());
    // The saved list alone would not show a file that was fetched and then dropped; the server's
    // record does.
    const std::vector<RecordedRequest> requests = harness.server.requests();
    QVERIFY(std::none_of(requests.begin(), requests.end(),
                         [](const RecordedRequest &request) { return request.path == "/river.mp4"; }));

    QStringList secondUnticked;
    watcher.Pass("TfrmDownload");
    watcher.Then([&](QDialog &dialog) {
        auto *pick = qobject_cast<TfrmPickList *>(&dialog);
        QVERIFY(pick != nullptr);
        secondUnticked = RowTexts(*pick, Qt::Unchecked);
        // The ticks are left as they came, so the one row added is River, which was not saved
        // before.
        pick->bAdd->click();
    });
    // failures was just checked to be empty, so with saved cleared the next wait counts from zero.
    saved.clear();
    RunWindow(window, Feed);

    QTRY_COMPARE_WITH_TIMEOUT(saved.size() + failures.size(), 1, Bound);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(saved, QStringList{QStringLiteral("River.mp4")});
    QCOMPARE(secondUnticked, (QStringList{QStringLiteral("Sea \u00B7 2024-12-28 \u00B7 saved"),
                                          QStringLiteral("Rain \u00B7 2024-12-26 \u00B7 saved")}));
}

// None, then Add is not possible; Cancel adds nothing and the download window closes.
void tst_ListPick::pickingNothingAddsNoRow()
{
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    harness.server.route("feeds.example/water.xml", FixtureResponse::Literal(FeedOf({"Sea", "River"})));
    TfrmMain &window = harness.Window();
    window.eOutputFolder1->setText(harness.Folder());

    // Starts as true so that the check below fails if the pick list never opens.
    bool addable = true;
    ModalWatcher watcher;
    watcher.Pass("TfrmDownload");
    watcher.Then([&](QDialog &dialog) {
        auto *pick = qobject_cast<TfrmPickList *>(&dialog);
        QVERIFY(pick != nullptr);
        pick->bNone->click();
        addable = pick->bAdd->isEnabled();
        pick->bCancel->click();
    });
    QVERIFY(RunWindow(window, Feed) != -1); // closed by the job's end, not by the bound
    QVERIFY(!addable);
    // The list must not be offered again after Cancel.
    QCOMPARE(watcher.Seen().filter(QStringLiteral("TfrmPickList")).size(), 1);
    QVERIFY(harness.session.Rows().empty());
}

QTEST_MAIN(tst_ListPick)
#include "tst_ListPick.moc"
