/*
 * Runs the download window against a local fixture server and checks what lands on disk. Route
 * publishes the pages and streams, RunWindow then shows a window modally until it closes, and
 * VerifyJoined probes each saved file. The streams come from one StreamMedia object, which
 * initTestCase fills before either test runs. Signals are connected before the window runs,
 * because the names and results they carry appear while it works.
 */
#include "net/LocalText.h"
#include "support/MainWindowHarness.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"
#include "ui/BatchListModel.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int Bound = 60000; // ms: no download here takes this long

// A page of a site without rules of its own that plays an HLS master.
const QByteArray HlsPage = R"(<html><head><title>Evening film</title></head><body>
<video controls><source src="/s/master.m3u8" type="application/x-mpegURL"></video></body></html>)";
// One whose JSON-LD names a DASH manifest (slashes escaped, as such pages write them).
const QByteArray DashPage = R"(<html><head><title>Concert</title>
<script type="application/ld+json">{"@context":"https:\/\/schema.org","@type":"VideoObject","name":"Concert",
"contentUrl":"http:\/\/dash.example\/timeline\/film.mpd"}</script></head><body></body></html>)";

// Partial files are listed too, so a leftover .part makes the exact comparisons in the tests fail.
// Sorting by name gives the order that the expected lists use.
QStringList MediaFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.mkv"), QStringLiteral("*.part")}, QDir::Files, QDir::Name);
}

// The joined file holds one picture and one sound of the clips' length, and decodes cleanly.
void VerifyJoined(const QString &path)
{
    const std::vector<ProbedStream> streams = ProbeStreams(path);
    // With exactly two streams, finding one video and one audio below means there is one of each.
    QCOMPARE(streams.size(), std::size_t(2));
    QVERIFY(std::any_of(streams.begin(), streams.end(), [](const ProbedStream &s) { return s.type == QStringLiteral("video"); }));
    QVERIFY(std::any_of(streams.begin(), streams.end(), [](const ProbedStream &s) { return s.type == QStringLiteral("audio"); }));
    // Each stream may be longer or shorter than the clips by up to one segment.
    for (const ProbedStream &stream : streams)
        QVERIFY(std::abs(stream.duration - StreamMedia::Seconds) <= StreamMedia::SegmentSeconds);
    QCOMPARE(DecodeErrors(path), QByteArray());
}

} // namespace

class tst_StreamDownload final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleModeSavesAStreamWithItsSound();
    void batchModeSavesDashStreams();

private:
    void Route(FixtureServer &server) const;
    static int RunWindow(TfrmMain &window, const std::vector<std::string> &urls);

    StreamMedia m_media;
};

void tst_StreamDownload::initTestCase()
{
    // Qt Test skips the test functions when initTestCase fails, so the error text given here is
    // the one reported.
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));
}

void tst_StreamDownload::Route(FixtureServer &server) const
{
    // Matches the /s/master.m3u8 source in HlsPage, which resolves against the page's own host.
    m_media.RouteHls(server, "films.example/s");
    server.route("films.example/evening", FixtureResponse::Literal(HlsPage));
    // The path under which DashPage's contentUrl looks for film.mpd. The template variant on the
    // next line is reached directly by its address in the batch test.
    m_media.RouteDash(server, "dash.example/timeline", StreamMedia::Dash::Timeline);
    m_media.RouteDash(server, "dash.example/template", StreamMedia::Dash::Template);
    server.route("concerts.example/2024/spring", FixtureResponse::Literal(DashPage));
}

int tst_StreamDownload::RunWindow(TfrmMain &window, const std::vector<std::string> &urls)
{
    const auto download = window.CreateDownloadWindow(urls);
    // Ends a window that hangs, so the checks after it fail instead of the run blocking for ever.
    // The window is the timer's context, so a window destroyed earlier takes the pending call with
    // it.
    QTimer::singleShot(Bound, download.get(), [shown = download.get()] { shown->done(-1); });
    return download->exec();
}

void tst_StreamDownload::singleModeSavesAStreamWithItsSound()
{
    MainWindowHarness harness;
    Route(harness.server);
    // Makes the sound choice visible: the last two checks expect de0.ts to be fetched and en0.ts
    // not.
    harness.session.SetLocaleLanguage("de_AT");
    TfrmMain &window = harness.Window();
    window.eOutputFolder->setText(harness.Folder());
    // The names the job's row takes, once each.
    QStringList named;
    // Repeats in a row are dropped, since a row can change many times under one name: A, A, B is
    // kept as A, B. A return to an earlier name would still show, as A, B, A. A row that no longer
    // exists gives an empty name.
    const auto takeName = [&](RowId id) {
        const QString name = QString::fromStdString(harness.session.Row(id).value_or(DownloadRow{}).name);
        if (named.isEmpty() || named.back() != name)
            named += name;
    };
    connect(&harness.session, &DownloadSession::rowAdded, this, takeName);
    connect(&harness.session, &DownloadSession::rowChanged, this, takeName);

    RunWindow(window, {"http://films.example/evening"});

    QVERIFY2(harness.prompts.shown.isEmpty(), qPrintable(harness.prompts.Texts().join(u'\n')));
    // The row first carries the playlist's extension and then that of the joined file.
    QCOMPARE(named, (QStringList{QStringLiteral("Evening film.m3u8"), QStringLiteral("Evening film.mp4")}));
    QCOMPARE(MediaFilesIn(harness.Folder()), QStringList{QStringLiteral("Evening film.mp4")});
    VerifyJoined(harness.Folder() + QStringLiteral("Evening film.mp4"));
    const std::vector<RecordedRequest> requests = harness.server.requests();
    const auto requested = [&](const QByteArray &path) {
        return std::any_of(requests.begin(), requests.end(), [&](const RecordedRequest &request) { return request.path == path; });
    };
    QVERIFY(requested("/s/de0.ts"));
    QVERIFY(!requested("/s/en0.ts"));
}

void tst_StreamDownload::batchModeSavesDashStreams()
{
    // This setting selects batch mode, which takes its folder from eOutputFolder1 and lists its
    // jobs in BatchList.
    MainWindowHarness harness("[Mode]\nSwitch Mode=1\n");
    Route(harness.server);
    TfrmMain &window = harness.Window();
    const QString folder = harness.Folder() + QStringLiteral("batch/");
    QVERIFY(QDir().mkpath(folder));
    window.eOutputFolder1->setText(folder);
    QStringList rowNames;
    const BatchListModel &list = window.BatchList();
    // Names are gathered while the rows exist, because the list is empty once both downloads have
    // ended. The first row of each change is the one read.
    connect(&list, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &first) {
        rowNames += list.index(first.row(), BatchListModel::NameColumn).data().toString();
    });
    QStringList saved;
    connect(&harness.session, &DownloadSession::pageEnded, this, [&](const DownloadSession::PageEnd &end) {
        // On a failed download this comparison leaves the slot before the path is added, so saved
        // stays short of two.
        QCOMPARE(end.result.reason, std::string());
        saved += QString::fromStdString(end.path);
    });

    RunWindow(window, {"http://concerts.example/2024/spring", "http://dash.example/template/film.mpd"});

    // The window can close before the downloads are done, so the test waits for both page ends.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, Bound);
    // The two downloads may end in either order.
    saved.sort();
    // The first file is named after the page's Concert, the second after the manifest's own file
    // name, film.mpd.
    QCOMPARE(saved, (QStringList{folder + QStringLiteral("Concert.mp4"), folder + QStringLiteral("film.mp4")}));
    QCOMPARE(list.rowCount(), 0);
    QVERIFY2(rowNames.contains(u"Concert.mp4") && rowNames.contains(u"film.mp4"), qPrintable(rowNames.join(u'\n')));
    QCOMPARE(MediaFilesIn(folder), (QStringList{QStringLiteral("Concert.mp4"), QStringLiteral("film.mp4")}));
    VerifyJoined(folder + QStringLiteral("Concert.mp4"));
    VerifyJoined(folder + QStringLiteral("film.mp4"));
    QVERIFY(harness.prompts.shown.isEmpty());
}

QTEST_MAIN(tst_StreamDownload)
#include "tst_StreamDownload.moc"
