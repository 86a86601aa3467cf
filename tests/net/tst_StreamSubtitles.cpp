#include "core/SubtitleChoice.h"
#include "core/TickClock.h"
#include "core/TimeSection.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int Bound = 60000; // ms: no stream here takes this long
using Outcome = TransferResult::Outcome;

QJsonObject Probed(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                                        QStringLiteral("json")}
                                                 + arguments);
    if (!process.waitForFinished(Bound))
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// An HLS master with WebVTT subtitle renditions, and a DASH manifest with a WebVTT file,
// saved with the subtitles chosen.
class tst_StreamSubtitles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void subtitlesJoinTheFile_data();
    void subtitlesJoinTheFile();
    void sectionKeepsItsCues_data();
    void sectionKeepsItsCues();

private:
    void RouteSubtitles();
    // Runs the download to its end, taking each name it asks for; what it ended with.
    TransferResult Save(MediaDownload &download, const QString &address, const QString &target);
    QString Target(const QString &name) const { return m_folder->filePath(name); }

    StreamMedia m_media;
    double m_pictureStart = 0; // where the picture's segments begin on their clock
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_StreamSubtitles::initTestCase()
{
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));
    const std::vector<ProbedStream> picture = ProbeStreams(m_media.FilePath(QStringLiteral("pic0.ts")));
    QVERIFY(!picture.empty());
    m_pictureStart = picture.front().start;
}

void tst_StreamSubtitles::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_media.RouteHls(*m_server, "hls.example/s");
    RouteSubtitles();
}

void tst_StreamSubtitles::cleanup()
{
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

// German in two segments on the picture's clock; English whose second segment is gone.
void tst_StreamSubtitles::RouteSubtitles()
{
    const QByteArray map = "X-TIMESTAMP-MAP=MPEGTS:" + QByteArray::number(std::llround(m_pictureStart * 90000))
        + ",LOCAL:00:00:00.000\n\n";
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                                "#EXTINF:2.0,\n0.vtt\n#EXTINF:2.0,\n1.vtt\n#EXT-X-ENDLIST\n";
    for (const char *language : {"de", "en"}) {
        const QByteArray folder = QByteArray("hls.example/s/subs/") + language;
        m_server->route(folder + "/index.m3u8", FixtureResponse::Literal(playlist));
        m_server->route(folder + "/0.vtt", FixtureResponse::Literal("WEBVTT\n" + map + "00:00:00.500 --> 00:00:01.500\n"
                                                                     + language + " eins\n"));
    }
    m_server->route("hls.example/s/subs/de/1.vtt",
                    FixtureResponse::Literal("WEBVTT\n" + map + "00:00:02.000 --> 00:00:03.000\nde zwei\n"));
    FixtureResponse gone = FixtureResponse::Literal("gone");
    gone.status = 404;
    m_server->route("hls.example/s/subs/en/1.vtt", gone);
    // DASH: the same German cues in a whole file, counted from the presentation's start.
    m_media.RouteDash(*m_server, "dash.example/t", StreamMedia::Dash::Template);
    QByteArray manifest = m_media.DashManifest(StreamMedia::Dash::Template);
    manifest.replace("</Period>", "<AdaptationSet contentType=\"text\" mimeType=\"text/vtt\" lang=\"de\"><Label>Deutsch</Label>"
                                  "<Representation id=\"sub-de\" bandwidth=\"1\"><BaseURL>de.vtt</BaseURL></Representation>"
                                  "</AdaptationSet></Period>");
    m_server->route("dash.example/t/film.mpd", FixtureResponse::Literal(manifest));
    m_server->route("dash.example/t/de.vtt", FixtureResponse::Literal("WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nde eins\n\n"
                                                                      "00:00:02.000 --> 00:00:03.000\nde zwei\n"));
    m_server->route("hls.example/s/subbed.m3u8",
                    FixtureResponse::Literal(
                        "#EXTM3U\n#EXT-X-VERSION:3\n"
                        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"de\",NAME=\"Deutsch\",DEFAULT=YES,URI=\"de.m3u8\"\n"
                        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"en\",NAME=\"English\",DEFAULT=YES,URI=\"subs/en/index.m3u8\"\n"
                        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"de\",NAME=\"Deutsch\",URI=\"subs/de/index.m3u8\"\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120,AUDIO=\"aac\",SUBTITLES=\"subs\"\npic.m3u8\n"));
}

TransferResult tst_StreamSubtitles::Save(MediaDownload &download, const QString &address, const QString &target)
{
    download.SetRetryUnit(std::chrono::milliseconds(1));
    QSignalSpy finished(&download, &MediaDownload::finished);
    connect(&download, &MediaDownload::nameNeeded, this, [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start(address.toStdString(), Target(target).toStdString(), std::string());
    if (!finished.wait(Bound))
        return {Outcome::Stopped, "did not end"};
    return finished.first().first().value<TransferResult>();
}

void tst_StreamSubtitles::subtitlesJoinTheFile_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("languages"); // of the subtitle streams in the file
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("beside"); // each track also as Film.LANG.vtt
    const QString hls = QStringLiteral("http://hls.example/s/subbed.m3u8");
    const QString dash = QStringLiteral("http://dash.example/t/film.mpd");
    QTest::newRow("DASH, the locale's language") << dash << QString() << QStringLiteral("de_AT") << QStringList{QStringLiteral("ger")}
                                                 << QString() << false;
    QTest::newRow("the locale's language") << hls << QString() << QStringLiteral("de_DE") << QStringList{QStringLiteral("ger")}
                                           << QString() << false;
    QTest::newRow("kept beside too") << hls << QString() << QStringLiteral("de_DE") << QStringList{QStringLiteral("ger")}
                                     << QString() << true;
    QTest::newRow("none") << hls << QStringLiteral("none") << QStringLiteral("de_DE") << QStringList() << QString() << false;
    QTest::newRow("all, one missing a segment")
        << hls << QStringLiteral("all") << QStringLiteral("de_DE") << QStringList{QStringLiteral("ger")}
        << QStringLiteral("Saved without the en subtitles: HTTP 404") << false;
}

void tst_StreamSubtitles::subtitlesJoinTheFile()
{
    QFETCH(QString, address);
    QFETCH(QString, choice);
    QFETCH(QString, locale);
    QFETCH(QStringList, languages);
    QFETCH(QString, note);
    QFETCH(bool, beside);
    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage(locale.toStdString());
    download.SetSubtitles(*ParseSubtitleChoice(choice.toStdString()));
    download.SetSubtitlesBeside(beside);
    const TransferResult result = Save(download, address, QStringLiteral("Film.stream"));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    const QString file = Target(QStringLiteral("Film.mp4"));
    QStringList files{QStringLiteral("Film.mp4")};
    if (beside)
        files.prepend(QStringLiteral("Film.de.vtt"));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files, QDir::Name), files);
    if (beside) {
        QFile kept(Target(QStringLiteral("Film.de.vtt")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray text = kept.readAll();
        QVERIFY2(text.startsWith("WEBVTT") && text.contains("de eins") && text.contains("de zwei"), text.constData());
    }
    QVERIFY2(QString::fromStdString(download.Progress().Note()).startsWith(note), download.Progress().Note().c_str());
    if (note.isEmpty())
        QCOMPARE(download.Progress().Note(), std::string());

    QStringList found;
    double videoStart = -1;
    for (const QJsonValue &stream : Probed({QStringLiteral("-show_streams"), file})[QStringLiteral("streams")].toArray()) {
        const QString type = stream[QStringLiteral("codec_type")].toString();
        if (type == QStringLiteral("subtitle"))
            found << stream[QStringLiteral("tags")][QStringLiteral("language")].toString();
        else if (type == QStringLiteral("video"))
            videoStart = stream[QStringLiteral("start_time")].toString().toDouble();
    }
    QCOMPARE(found, languages);
    if (languages.isEmpty())
        return;
    std::vector<double> cues;
    const QJsonObject packets = Probed({QStringLiteral("-select_streams"), QStringLiteral("s:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("packet=pts_time,size"), file});
    for (const QJsonValue &packet : packets[QStringLiteral("packets")].toArray())
        if (packet[QStringLiteral("size")].toString().toInt() > 2) // not MP4's empty gaps
            cues.push_back(packet[QStringLiteral("pts_time")].toString().toDouble());
    QCOMPARE(cues.size(), std::size_t(2));
    QVERIFY2(std::abs(cues[0] - (videoStart + 0.5)) <= 0.1, qPrintable(QString::number(cues[0])));
    QVERIFY2(std::abs(cues[1] - (videoStart + 2.0)) <= 0.1, qPrintable(QString::number(cues[1])));
}

void tst_StreamSubtitles::sectionKeepsItsCues_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("subtitleRequests"); // of the German segments or file
    QTest::newRow("HLS") << QStringLiteral("http://hls.example/s/subbed.m3u8") << 1;
    QTest::newRow("DASH") << QStringLiteral("http://dash.example/t/film.mpd") << 1;
}

// 2-4 s of the film: of its German cues (0.5 and 2.0 s) only the second is in the cut,
// which starts with the key frame at 2 s, so the cue starts the file; the HLS segment
// of the first cue is not fetched.
void tst_StreamSubtitles::sectionKeepsItsCues()
{
    QFETCH(QString, address);
    QFETCH(int, subtitleRequests);
    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage("de_DE");
    download.SetSection(ParseTimeSection("2-4"));
    const TransferResult result = Save(download, address, QStringLiteral("Film.mp4"));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    const std::vector<RecordedRequest> requests = m_server->requests();
    const auto german = std::count_if(requests.begin(), requests.end(), [](const RecordedRequest &request) {
        return request.path.endsWith("de/1.vtt") || request.path.endsWith("de/0.vtt") || request.path.endsWith("de.vtt");
    });
    QCOMPARE(int(german), subtitleRequests);

    const QString file = Target(QStringLiteral("Film.mp4"));
    double videoStart = -1;
    QStringList found;
    for (const QJsonValue &stream : Probed({QStringLiteral("-show_streams"), file})[QStringLiteral("streams")].toArray()) {
        const QString type = stream[QStringLiteral("codec_type")].toString();
        if (type == QStringLiteral("subtitle"))
            found << stream[QStringLiteral("tags")][QStringLiteral("language")].toString();
        else if (type == QStringLiteral("video"))
            videoStart = stream[QStringLiteral("start_time")].toString().toDouble();
    }
    QCOMPARE(found, QStringList{QStringLiteral("ger")});
    std::vector<double> cues;
    const QJsonObject packets = Probed({QStringLiteral("-select_streams"), QStringLiteral("s:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("packet=pts_time,size"), file});
    for (const QJsonValue &packet : packets[QStringLiteral("packets")].toArray())
        if (packet[QStringLiteral("size")].toString().toInt() > 2) // not MP4's empty gaps
            cues.push_back(packet[QStringLiteral("pts_time")].toString().toDouble());
    QCOMPARE(cues.size(), std::size_t(1));
    QVERIFY2(std::abs(cues[0] - videoStart) <= 0.1, qPrintable(QString::number(cues[0])));
}

QTEST_GUILESS_MAIN(tst_StreamSubtitles)
#include "tst_StreamSubtitles.moc"
