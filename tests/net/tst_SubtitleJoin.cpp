#include "core/WebVttJoin.h"
#include "net/Remux.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <string>
#include <vector>

// Picture, sound, subtitles and tags joined into one file, read back with ffprobe.
class tst_SubtitleJoin final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subtitlesTagsAndCover_data();
    void subtitlesTagsAndCover();
    void brokenSubtitleAndCoverAreNotes();

private:
    QString Concatenated(const QString &prefix);
    QString Written(const QString &name, const QByteArray &bytes);
    QJsonObject Probe(const QString &path);
    std::vector<double> CueTimes(const QString &path);

    StreamMedia m_media;
    QTemporaryDir m_folder;
    QString m_cover;
};

namespace {

QByteArray Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

std::string Path(const QString &path)
{
    return path.toStdString();
}

} // namespace

void tst_SubtitleJoin::initTestCase()
{
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));
    QVERIFY(m_folder.isValid());
    m_cover = m_folder.filePath(QStringLiteral("cover.jpg"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("color=red:size=64x64"), QStringLiteral("-frames:v"),
                                            QStringLiteral("1"), m_cover});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY(QFile::exists(m_cover));
}

// The stream's segments as one file, as the transfer writes a track.
QString tst_SubtitleJoin::Concatenated(const QString &prefix)
{
    const QString path = m_folder.filePath(prefix + QStringLiteral(".ts"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0;; ++i) {
        QFile segment(m_media.FilePath(prefix + QString::number(i) + QStringLiteral(".ts")));
        if (!segment.open(QIODevice::ReadOnly))
            break;
        out.write(segment.readAll());
    }
    return path;
}

QString tst_SubtitleJoin::Written(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QJsonObject tst_SubtitleJoin::Probe(const QString &path)
{
    return QJsonDocument::fromJson(Run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                    QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                                                                    QStringLiteral("-of"), QStringLiteral("json"), path}))
        .object();
}

// The start of every cue with text in the first subtitle stream (MP4's empty gap samples left out).
std::vector<double> tst_SubtitleJoin::CueTimes(const QString &path)
{
    const QJsonObject packets = QJsonDocument::fromJson(
                                    Run(QStringLiteral("ffprobe"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                         QStringLiteral("s:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("packet=pts_time,size"), QStringLiteral("-of"), QStringLiteral("json"), path}))
                                    .object();
    std::vector<double> times;
    for (const QJsonValue &packet : packets.value(QStringLiteral("packets")).toArray())
        if (packet[QStringLiteral("size")].toString().toInt() > 2)
            times.push_back(packet[QStringLiteral("pts_time")].toString().toDouble());
    return times;
}

void tst_SubtitleJoin::subtitlesTagsAndCover_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("coverName");
    QTest::newRow("mp4") << QStringLiteral("pic") << QStringLiteral(".mp4") << QStringLiteral("mov_text") << QString();
    QTest::newRow("mkv") << QStringLiteral("mpeg2-") << QStringLiteral(".mkv") << QStringLiteral("webvtt")
                         << QStringLiteral("cover.jpg");
}

// HLS segments of WebVTT with X-TIMESTAMP-MAP on the picture's clock: once joined, the
// cues lie where their local times say from the picture's start.
void tst_SubtitleJoin::subtitlesTagsAndCover()
{
    QFETCH(QString, picture);
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(QString, coverName);
    const QString picturePath = Concatenated(picture);
    const QString soundPath = Concatenated(QStringLiteral("de"));
    const std::vector<ProbedStream> source = ProbeStreams(picturePath);
    QVERIFY(!source.empty());
    const long long ticks = static_cast<long long>(source.front().start * 90000 + 0.5);
    const QByteArray map = "X-TIMESTAMP-MAP=MPEGTS:" + QByteArray::number(ticks) + ",LOCAL:00:00:00.000\n\n";
    const std::vector<std::string> segments{
        ("WEBVTT\n" + map + "00:00:00.500 --> 00:00:01.500\nErster Satz\n").toStdString(),
        ("WEBVTT\n" + map + "00:00:02.000 --> 00:00:03.000\nZweiter Satz\n").toStdString()};
    const WebVttJoined joined = JoinWebVtt(segments);
    QVERIFY2(joined.failure.empty(), joined.failure.c_str());
    const QString vtt = Written(QStringLiteral("de-") + picture + QStringLiteral(".vtt"), QByteArray::fromStdString(joined.text));

    JoinExtras extras;
    extras.subtitles.push_back({Path(vtt), "de", "Deutsch", true});
    extras.tags = {"Wellen und Gezeiten", "2023-11-05", "Eine Vorlesung.", "https://uni.example/watch/4", {}, Path(m_cover)};
    const QString output = m_folder.filePath(QStringLiteral("joined-") + picture + extension);
    const std::atomic<bool> cancel{false};
    const RemuxResult result = RemuxStreams(Path(picturePath), Path(soundPath), Path(output), {}, cancel, extras);
    QVERIFY2(result.joined, result.failure.c_str());
    QCOMPARE(QString::fromStdString(result.extension), extension);
    QVERIFY(result.notes.empty());

    const QJsonObject probed = Probe(output);
    const QJsonObject format = probed.value(QStringLiteral("format")).toObject();
    QCOMPARE(format[QStringLiteral("tags")][QStringLiteral("title")].toString(), QStringLiteral("Wellen und Gezeiten"));
    // Matroska writes its tag names in capitals.
    const QJsonObject tags = format[QStringLiteral("tags")].toObject();
    QCOMPARE(tags.value(QStringLiteral("comment")).toString(tags.value(QStringLiteral("COMMENT")).toString()),
             QStringLiteral("https://uni.example/watch/4"));
    double videoStart = -1;
    bool subtitle = false;
    bool cover = false;
    for (const QJsonValue &stream : probed.value(QStringLiteral("streams")).toArray()) {
        const QString type = stream[QStringLiteral("codec_type")].toString();
        const bool attached = stream[QStringLiteral("disposition")][QStringLiteral("attached_pic")].toInt() == 1;
        if (type == QStringLiteral("subtitle")) {
            subtitle = true;
            QCOMPARE(stream[QStringLiteral("codec_name")].toString(), codec);
            QCOMPARE(stream[QStringLiteral("tags")][QStringLiteral("language")].toString(), QStringLiteral("ger"));
        } else if (attached) {
            // Matroska's readers show an attached picture as one, by its file name.
            cover = true;
            QCOMPARE(stream[QStringLiteral("tags")][QStringLiteral("filename")].toString(), coverName);
        } else if (type == QStringLiteral("video")) {
            videoStart = stream[QStringLiteral("start_time")].toString().toDouble();
        }
    }
    QVERIFY(subtitle);
    QVERIFY(cover);
    QVERIFY(videoStart >= 0);
    const std::vector<double> cues = CueTimes(output);
    QCOMPARE(cues.size(), std::size_t(2));
    QVERIFY2(std::abs(cues[0] - (videoStart + 0.5)) <= 0.1, qPrintable(QString::number(cues[0])));
    QVERIFY2(std::abs(cues[1] - (videoStart + 2.0)) <= 0.1, qPrintable(QString::number(cues[1])));
    QVERIFY2(DecodeErrors(output).isEmpty(), DecodeErrors(output).constData());
}

// A subtitle that cannot be read, and a cover that is no picture, are left out with
// notes; the picture and the sound are saved.
void tst_SubtitleJoin::brokenSubtitleAndCoverAreNotes()
{
    const QString broken = m_folder.filePath(QStringLiteral("missing.vtt"));
    const QString notPicture = Written(QStringLiteral("cover.gif"), QByteArrayLiteral("GIF89a...."));
    JoinExtras extras;
    extras.subtitles.push_back({Path(broken), "de", "Deutsch", false});
    extras.tags.coverPath = Path(notPicture);
    const QString output = m_folder.filePath(QStringLiteral("notes.mp4"));
    const std::atomic<bool> cancel{false};
    const RemuxResult result = RemuxStreams(Path(m_media.FilePath(QStringLiteral("video.mp4"))),
                                            Path(m_media.FilePath(QStringLiteral("sound-de.m4a"))), Path(output), {}, cancel,
                                            extras);
    QVERIFY2(result.joined, result.failure.c_str());
    QCOMPARE(result.notes.size(), std::size_t(2));
    QVERIFY2(QString::fromStdString(result.notes[0]).startsWith(QStringLiteral("Saved without the de subtitles: ")),
             result.notes[0].c_str());
    QCOMPARE(QString::fromStdString(result.notes[1]), QStringLiteral("Saved without the cover: not a JPEG or PNG picture"));
    const std::vector<ProbedStream> streams = ProbeStreams(output);
    QCOMPARE(streams.size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(tst_SubtitleJoin)
#include "tst_SubtitleJoin.moc"
