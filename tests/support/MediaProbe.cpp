/*
 * Answers questions about a media file by running ffprobe, and decodes it with ffmpeg to collect
 * errors; both must be on the PATH. Each call starts a new process and blocks until it ends or
 * Bound passes. The Probe functions read ffprobe's JSON and give an empty, false or zero result on
 * failure, which looks the same as a file lacking that property.
 */
#include "support/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int Bound = 60000; // ms: a short clip takes far less

QJsonObject Probe(const QString &path)
{
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_type,start_time,duration:format=format_name,duration"_s,
                              u"-of"_s, u"json"_s, path});
    // waitForFinished is also false when ffprobe could not be started.
    if (!probe.waitForFinished(Bound) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Asks for all fields, as ProbeTitle and ProbeCover need tags and dispositions, which the short
// list in Probe leaves out.
QJsonObject ProbeWhole(const QString &path)
{
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_streams"_s, u"-show_format"_s, u"-of"_s, u"json"_s, path});
    if (!probe.waitForFinished(Bound) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

} // namespace

QString ProbeTitle(const QString &path)
{
    const QJsonObject probed = ProbeWhole(path);
    QJsonObject tags = probed.value(u"format"_s).toObject().value(u"tags"_s).toObject();
    const QJsonArray streams = probed.value(u"streams"_s).toArray();
    // Some containers, such as Ogg, keep their tags on the stream, so the first stream's tags
    // serve when the format has none.
    if (tags.isEmpty() && !streams.isEmpty())
        tags = streams.first().toObject().value(u"tags"_s).toObject();
    // The case of tag names differs between containers: "TITLE" and "title" both match.
    for (auto tag = tags.begin(); tag != tags.end(); ++tag)
        if (tag.key().compare(u"title"_s, Qt::CaseInsensitive) == 0)
            return tag.value().toString();
    return {};
}

bool ProbeCover(const QString &path)
{
    const QJsonArray streams = ProbeWhole(path).value(u"streams"_s).toArray();
    return std::any_of(streams.begin(), streams.end(), [](const QJsonValue &stream) {
        // A cover is either a stream marked as attached picture or an attachment; an attachment
        // counts whatever it holds.
        return stream[u"disposition"_s][u"attached_pic"_s].toInt() == 1 || stream[u"codec_type"_s].toString() == u"attachment"_s;
    });
}

std::vector<ProbedStream> ProbeStreams(const QString &path)
{
    std::vector<ProbedStream> streams;
    for (const QJsonValue &value : Probe(path).value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        // ffprobe writes times as JSON strings such as "1.500000", hence the step through
        // toString(). A missing time becomes 0.
        streams.push_back({stream.value(QStringLiteral("codec_type")).toString(), stream.value(QStringLiteral("start_time")).toString().toDouble(),
                           stream.value(QStringLiteral("duration")).toString().toDouble()});
    }
    return streams;
}

QString ProbeFormat(const QString &path)
{
    return Probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
}

double ProbeSeconds(const QString &path)
{
    return Probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

QByteArray DecodeErrors(const QString &path)
{
    QProcess decode;
    // ffmpeg writes its messages to standard error; merging the channels lets readAll() return
    // them.
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-i"_s, path, u"-f"_s, u"null"_s, u"-"_s});
    if (!decode.waitForFinished(Bound))
        return "ffmpeg did not end in time";
    const QByteArray said = decode.readAll();
    // Empty means exit code 0 and no message. Messages are returned even with exit code 0, and a
    // silent failure gets a text of its own, so it cannot pass for success.
    return decode.exitCode() == 0 || !said.isEmpty() ? said : QByteArray("ffmpeg failed");
}
