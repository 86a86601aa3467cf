/*
 * Downloads media through a fixture server and checks with ffprobe and ffmpeg what the saved file
 * holds beyond its picture and sound. Input files are made once; the server, engine and output
 * folder are new for each data row. A test fills the media address into the page, turns the page
 * into facts for the download, serves the file and saves it, then examines the result. Routes have
 * to be in place before the download starts. Where nothing can or should be added, the saved file
 * must equal the served one byte for byte.
 */
#include "core/PageFacts.h"
#include "core/SubtitleChoice.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FileBytes.h"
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

#include <memory>

namespace {

constexpr int Bound = 60000; // ms: no file here takes this long
using Outcome = TransferResult::Outcome;

// A page of one plain video with its poster and subtitle tracks; its title carries a
// bidirectional override and a control character, which no tag may keep.
const QByteArray Page = "<html><head><title>Der\xE2\x80\xAE Film\x07 am Meer</title>"
                        "<meta property=\"og:site_name\" content=\"Beispiel\">"
                        "<meta property=\"article:published_time\" content=\"2024-05-06T07:08:09Z\"></head><body>"
                        "<video poster=\"/cover.jpg\" src=\"/FILE\">"
                        "<track kind=\"subtitles\" srclang=\"en\" label=\"English\" src=\"/en.vtt\" default>"
                        "<track kind=\"subtitles\" srclang=\"de\" label=\"Deutsch\" src=\"/de.vtt\">"
                        "</video></body></html>";
// The cues of the two tracks differ in their words, so text taken from a saved file shows which
// track went into it.
const QByteArray German = "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nde eins\n\n00:00:02.000 --> 00:00:03.000\nde zwei\n";
const QByteArray English = "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nen one\n";

// Gives the program's standard output, or an empty array if it can't be started or runs past
// Bound. The exit code is not passed on, so callers judge by the output or by the files made.
QByteArray Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(Bound))
        return {};
    return process.readAllStandardOutput();
}

// Output that is no JSON object becomes an empty object, so a failed probe reaches Examine as a
// file without streams or tags.
QJsonObject Probed(const QString &file)
{
    return QJsonDocument::fromJson(Run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                                                   QStringLiteral("json"), QStringLiteral("-show_streams"),
                                                                   QStringLiteral("-show_format"), file}))
        .object();
}

// What ffprobe finds in a saved file.
struct Found
{
    QStringList kinds;     // the picture and sound streams, "video" and "audio"
    QStringList subtitles; // their languages
    QString date;
    QString comment;
};

Found Examine(const QString &file)
{
    Found found;
    const QJsonObject probed = Probed(file);
    for (const QJsonValue &stream : probed[QStringLiteral("streams")].toArray()) {
        // A cover can show up as an attachment or as a video stream with attached_pic set to 1.
        // Both are left out of kinds, or a film with a cover would count as two pictures and a
        // sound file as a film. The order of the streams is kept, and the tests compare it: video
        // first, then audio.
        const QString type = stream[QStringLiteral("codec_type")].toString();
        if (type == QStringLiteral("subtitle"))
            found.subtitles << stream[QStringLiteral("tags")][QStringLiteral("language")].toString();
        else if (type != QStringLiteral("attachment") && stream[QStringLiteral("disposition")][QStringLiteral("attached_pic")].toInt() != 1)
            found.kinds << type;
    }
    const QJsonObject tags = probed[QStringLiteral("format")][QStringLiteral("tags")].toObject();
    // Containers differ in the case of their keys (DATE or date), so the key is lowered before it
    // is compared.
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
        const QString key = tag.key().toLower();
        if (key == QStringLiteral("date"))
            found.date = tag.value().toString();
        else if (key == QStringLiteral("comment"))
            found.comment = tag.value().toString();
    }
    return found;
}

} // namespace

// A plain file from a page, and the sound taken out of one, with what the page says of
// them: title, date, address, cover and the subtitle track of the user's language.
class tst_PageExtras final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plainFileTakesThePage_data();
    void plainFileTakesThePage();
    void soundTakesTagsAndCover_data();
    void soundTakesTagsAndCover();
    void joinedStreamTakesTagsAndCover_data();
    void joinedStreamTakesTagsAndCover();

private:
    TransferResult Save(MediaDownload &download, const QString &address, const QString &target);
    void Serve(const QString &file, const QString &address);
    QString Target(const QString &name) const { return m_folder->filePath(name); }

    StreamMedia m_media;
    QTemporaryDir m_made; // the cover and the Matroska copy
    // Server, engine and folder are replaced for each data row, so routes and saved files of one
    // row can't reach the next.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

// Runs once before the tests. A check that fails here keeps them from running, so a missing ffmpeg
// shows up as a setup failure and not as many odd results.
void tst_PageExtras::initTestCase()
{
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));
    const QString ffmpeg = QStringLiteral("ffmpeg");
    const QString quiet = QStringLiteral("-v");
    // "-c copy" rewraps the streams without encoding them again: the same picture and sound, now
    // in Matroska.
    Run(ffmpeg, {quiet, QStringLiteral("error"), QStringLiteral("-i"), m_media.FilePath(QStringLiteral("muxed.mp4")),
                 QStringLiteral("-c"), QStringLiteral("copy"), m_made.filePath(QStringLiteral("film.mkv"))});
    // "-map 0" takes what the file has and "-map 0:a" adds its sound once more, which gives one
    // picture and two sounds.
    Run(ffmpeg, {quiet, QStringLiteral("error"), QStringLiteral("-i"), m_media.FilePath(QStringLiteral("muxed.mp4")),
                 QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                 QStringLiteral("copy"), m_made.filePath(QStringLiteral("two-sounds.mp4"))});
    // A single frame of plain red, 64 by 48, is enough for a real cover.
    Run(ffmpeg, {quiet, QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=red:size=64x48"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                 m_made.filePath(QStringLiteral("cover.jpg"))});
    QVERIFY(QFile::exists(m_made.filePath(QStringLiteral("film.mkv"))));
    QVERIFY(QFile::exists(m_made.filePath(QStringLiteral("two-sounds.mp4"))));
    // A JPEG begins with these three bytes, so an empty file or one of another kind is caught here
    // and not blamed on the download later.
    QVERIFY(FileBytes(m_made.filePath(QStringLiteral("cover.jpg"))).startsWith("\xFF\xD8\xFF"));
}

void tst_PageExtras::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    // The host page.example exists only in the route keys of the fixture; requests for it arrive
    // there because the engine takes the fixture as its proxy.
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    // These are the answers for a page whose extras can all be had. A row that wants a failure
    // routes the same key again before it starts the download.
    m_server->route("page.example/en.vtt", FixtureResponse::Literal(English));
    m_server->route("page.example/de.vtt", FixtureResponse::Literal(German));
    m_server->route("page.example/cover.jpg", FixtureResponse::Literal(FileBytes(m_made.filePath(QStringLiteral("cover.jpg")))));
}

void tst_PageExtras::cleanup()
{
    // The engine goes before the server it got its proxy source from. Dropping the folder deletes
    // the files saved in it.
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

// The address is independent of the local file's name: one row serves the bytes of muxed.mp4 as
// Film.webm. The route has to exist before Save asks for it.
void tst_PageExtras::Serve(const QString &file, const QString &address)
{
    m_server->route("page.example/" + address.toUtf8(), FixtureResponse::Literal(FileBytes(file)));
}

// What http://page.example/ADDRESS leads to, saved as target under a German locale.
TransferResult tst_PageExtras::Save(MediaDownload &download, const QString &address, const QString &target)
{
    // With this locale an empty subtitle choice is expected to lead to the "de" track, although
    // the page marks the English one as default.
    download.SetLocaleLanguage("de_DE");
    // A unit of one millisecond keeps the waits between retries from stretching the run.
    download.SetRetryUnit(std::chrono::milliseconds(1));
    // The spy and the answer to nameNeeded are connected before Start, so no signal that follows
    // from it is missed.
    QSignalSpy finished(&download, &MediaDownload::finished);
    // Accepts the offered path as it is; otherwise a question about the name would hold the run up
    // until Bound. The captured reference can't outlive the download, since the download itself is
    // the sender.
    connect(&download, &MediaDownload::nameNeeded, this, [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start("http://page.example/" + address.toStdString(), Target(target).toStdString(), std::string());
    // A download that never ends comes back as Failed, which fails the callers' comparison with
    // Finished.
    if (!finished.wait(Bound))
        return {Outcome::Failed, "no end"};
    return finished.first().first().value<TransferResult>();
}

// The columns subtitles, tagged, withCover and note hold what is expected; the others set up the
// run. A row with no subtitles, no tags and no cover demands the file exactly as served.
void tst_PageExtras::plainFileTakesThePage_data()
{
    QTest::addColumn<QString>("served"); // the media file's name among those made
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("embed");
    QTest::addColumn<int>("germanStatus");
    QTest::addColumn<QByteArray>("cover"); // served in place of the picture; empty: the picture
    QTest::addColumn<QStringList>("subtitles");
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<bool>("withCover");
    QTest::addColumn<QString>("note");
    const QString mp4 = QStringLiteral("muxed.mp4");
    const QString mkv = QStringLiteral("film.mkv");
    // The page says "de", but ffprobe reports the three-letter code from the saved file.
    const QStringList german{QStringLiteral("ger")};
    const QString mp4Target = QStringLiteral("Film.mp4");
    QTest::newRow("MP4") << mp4 << mp4Target << QString() << true << 200 << QByteArray() << german << true << true << QString();
    QTest::newRow("Matroska") << mkv << QStringLiteral("Film.mkv") << QString() << true << 200 << QByteArray() << german << true
                              << true << QString();
    QTest::newRow("no subtitles, no metadata: as served")
        << mp4 << mp4Target << QStringLiteral("none") << false << 200 << QByteArray() << QStringList() << false << false << QString();
    // The empty choice would take the German track, yet with embed off not even that may go into
    // the file, and no note is expected about it.
    QTest::newRow("no metadata: as served")
        << mp4 << mp4Target << QString() << false << 200 << QByteArray() << QStringList() << false << false << QString();
    // One extra that can't be had doesn't cost the others: the download still finishes, with tags
    // and cover, and the note names what is left out. The two cover rows below expect the same
    // with the parts exchanged.
    QTest::newRow("subtitles missing") << mkv << QStringLiteral("Film.mkv") << QString() << true << 404 << QByteArray()
                                       << QStringList() << true << true << QStringLiteral("Saved without the de subtitles: HTTP 404");
    QTest::newRow("cover of another kind")
        << mp4 << mp4Target << QString() << true << 200 << QByteArray("<html>no picture</html>") << german << true << false
        << QStringLiteral("Saved without the cover: not a JPEG or PNG picture");
    // "large" is a mark for the test, not a body to serve: it stands for a generated answer of 11
    // * 1024 * 1024 = 11534336 bytes, which has to exceed what is accepted for a cover.
    QTest::newRow("cover too large") << mp4 << mp4Target << QString() << true << 200 << QByteArray("large") << german << true
                                     << false << QStringLiteral("Saved without the cover: Answer too large");
    QTest::newRow("a file of two sounds: as served")
        << QStringLiteral("two-sounds.mp4") << mp4Target << QString() << true << 200 << QByteArray() << QStringList() << false
        << false << QStringLiteral("Saved as downloaded, without what its page says of it: it holds more than one picture and one sound");
    // The note is compared by its beginning, so this row stops at the colon and leaves the reason
    // after it open.
    QTest::newRow("a container that takes none of it: as served")
        << mp4 << QStringLiteral("Film.webm") << QString() << true << 200 << QByteArray() << QStringList() << false << false
        << QStringLiteral("Saved as downloaded, without what its page says of it: ");
}

void tst_PageExtras::plainFileTakesThePage()
{
    QFETCH(QString, served);
    QFETCH(QString, target);
    QFETCH(QString, choice);
    QFETCH(bool, embed);
    QFETCH(int, germanStatus);
    QFETCH(QByteArray, cover);
    QFETCH(QStringList, subtitles);
    QFETCH(bool, tagged);
    QFETCH(bool, withCover);
    QFETCH(QString, note);
    if (germanStatus != 200) {
        FixtureResponse gone = FixtureResponse::Literal("gone");
        gone.status = germanStatus;
        m_server->route("page.example/de.vtt", gone);
    }
    if (cover == "large")
        m_server->route("page.example/cover.jpg", FixtureResponse::Generated(11 * 1024 * 1024));
    else if (!cover.isEmpty())
        m_server->route("page.example/cover.jpg", FixtureResponse::Literal(cover));
    // Names made in initTestCase are found in m_made; for the others, such as muxed.mp4,
    // StreamMedia gives the path.
    const QString file = QFile::exists(m_made.filePath(served)) ? m_made.filePath(served) : m_media.FilePath(served);
    QByteArray page = Page;
    // Fills the video's src in a copy of the page, with the name under which Serve offers the
    // file. The facts thus speak of the very address that Save downloads.
    page.replace("FILE", target.toUtf8());
    MediaDownload download(*m_engine, m_clock);
    // The result is dereferenced at once, so each choice in the table has to be one that parses:
    // here the empty one and "none".
    download.SetSubtitles(*ParseSubtitleChoice(choice.toStdString()));
    download.SetPageFacts(ReadPageFacts("http://page.example/watch", page.toStdString()), embed);
    Serve(file, target);
    const TransferResult result = Save(download, target, target);
    QCOMPARE(result.outcome, Outcome::Finished);
    // Exactly one file may be listed, under the name asked for: no subtitle file, cover or partial
    // download is left beside it.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{target});
    const QString saved = Target(target);
    // "subtitles missing" has tagged set and is examined below though its list is empty; "a file
    // of two sounds" has all three off and is compared byte for byte.
    const bool asServed = !tagged && !withCover && subtitles.isEmpty();
    if (asServed)
        QVERIFY(FileBytes(saved) == FileBytes(file)); // the file as it came
    QVERIFY2(QString::fromStdString(download.Progress().Note()).startsWith(note), download.Progress().Note().c_str());
    // Every text starts with an empty one, so the check above proves nothing for rows without a
    // note; these need the exact comparison.
    if (note.isEmpty())
        QCOMPARE(download.Progress().Note(), std::string());
    if (asServed)
        return;
    const Found found = Examine(saved);
    QCOMPARE(found.kinds, (QStringList{QStringLiteral("video"), QStringLiteral("audio")}));
    QCOMPARE(found.subtitles, subtitles);
    // The page's title without its override and control character; the spaces next to them stay,
    // one between each two words.
    QCOMPARE(ProbeTitle(saved), QStringLiteral("Der Film am Meer"));
    // Only the day is compared, so a tag with or without the time passes.
    QVERIFY2(found.date.startsWith(QStringLiteral("2024-05-06")), qPrintable(found.date));
    // The comment names the page, not the address of the media file.
    QCOMPARE(found.comment, QStringLiteral("http://page.example/watch"));
    QCOMPARE(ProbeCover(saved), withCover);
    if (!subtitles.isEmpty()) {
        // Turns the first subtitle stream back into WebVTT on standard output. Both German cues
        // must be in it, which shows that the track is whole, and the English one must not.
        const QByteArray text = Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), saved,
                                                               QStringLiteral("-map"), QStringLiteral("0:s:0"), QStringLiteral("-f"),
                                                               QStringLiteral("webvtt"), QStringLiteral("-")});
        QVERIFY2(text.contains("de eins") && text.contains("de zwei") && !text.contains("en one"), text.constData());
    }
}

void tst_PageExtras::soundTakesTagsAndCover_data()
{
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("withCover");
    QTest::addColumn<QString>("note");
    QTest::newRow("AAC as .m4a") << QStringLiteral("muxed.mp4") << QStringLiteral("Film.m4a") << true << QString();
    QTest::newRow("MP3 as .mp3") << QStringLiteral("mp3.mkv") << QStringLiteral("Film.mp3") << true << QString();
    // A cover left out of this kind of file is expected, not a failure, so the note stays empty.
    QTest::newRow("Opus as .opus, no cover") << QStringLiteral("opus.webm") << QStringLiteral("Film.opus") << false << QString();
    QTest::newRow("FLAC as .mka") << QStringLiteral("flac.mkv") << QStringLiteral("Film.mka") << true << QString();
}

void tst_PageExtras::soundTakesTagsAndCover()
{
    QFETCH(QString, served);
    QFETCH(QString, saved);
    QFETCH(bool, withCover);
    QFETCH(QString, note);
    QByteArray page = Page;
    page.replace("FILE", served.toUtf8());
    MediaDownload download(*m_engine, m_clock);
    download.SetQuality(vqSoundOnly);
    download.SetPageFacts(ReadPageFacts("http://page.example/watch", page.toStdString()), true);
    Serve(m_media.FilePath(served), served);
    // The name asked for keeps the served suffix: opus.webm asks for Film.webm, but the file is
    // expected as Film.opus. The suffix has to follow the sound inside, not the name requested.
    const TransferResult result = Save(download, served, QStringLiteral("Film") + served.mid(served.lastIndexOf(u'.')));
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(download.Progress().Note()), note);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{saved});
    // The cover is not counted by Examine, so "audio" alone means that the film's picture is gone
    // even where a cover was added.
    QCOMPARE(Examine(Target(saved)).kinds, QStringList{QStringLiteral("audio")});
    QCOMPARE(ProbeTitle(Target(saved)), QStringLiteral("Der Film am Meer"));
    QCOMPARE(ProbeCover(Target(saved)), withCover);
}

void tst_PageExtras::joinedStreamTakesTagsAndCover_data()
{
    QTest::addColumn<bool>("embed");
    QTest::newRow("with what the page says") << true;
    QTest::newRow("no metadata") << false;
}

// An HLS master whose picture and sound are joined: the join writes the tags and cover.
void tst_PageExtras::joinedStreamTakesTagsAndCover()
{
    QFETCH(bool, embed);
    // Routes the stream below page.example/s, where the page's video address points once FILE is
    // replaced by s/master.m3u8.
    m_media.RouteHls(*m_server, "page.example/s");
    QByteArray page = Page;
    page.replace("FILE", "s/master.m3u8");
    MediaDownload download(*m_engine, m_clock);
    download.SetPageFacts(ReadPageFacts("http://page.example/watch", page.toStdString()), embed);
    QCOMPARE(Save(download, QStringLiteral("s/master.m3u8"), QStringLiteral("Film.stream")).outcome, Outcome::Finished);
    QCOMPARE(download.Progress().Note(), std::string());
    // Film.stream was asked for and Film.mp4 is expected, alone in the folder: the joined parts
    // must not remain beside it.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("Film.mp4")});
    const QString saved = Target(QStringLiteral("Film.mp4"));
    QCOMPARE(Examine(saved).kinds, (QStringList{QStringLiteral("video"), QStringLiteral("audio")}));
    // With embed off the title has to be empty, so the join may not put one in from elsewhere,
    // such as the file name.
    QCOMPARE(ProbeTitle(saved), embed ? QStringLiteral("Der Film am Meer") : QString());
    QCOMPARE(ProbeCover(saved), embed);
}

QTEST_GUILESS_MAIN(tst_PageExtras)
#include "tst_PageExtras.moc"
