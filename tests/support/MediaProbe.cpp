#include "support/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

constexpr int Bound = 60000; // ms: a short clip takes far less

QJsonObject Probe(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,start_time,duration:format=format_name",
                                            "-of", "json", path});
    if (!probe.waitForFinished(Bound) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

} // namespace

std::vector<ProbedStream> ProbeStreams(const QString &path)
{
    std::vector<ProbedStream> streams;
    for (const QJsonValue &value : Probe(path).value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        streams.push_back({stream.value("codec_type").toString(), stream.value("start_time").toString().toDouble(),
                           stream.value("duration").toString().toDouble()});
    }
    return streams;
}

QString ProbeFormat(const QString &path)
{
    return Probe(path).value("format").toObject().value("format_name").toString();
}

QByteArray DecodeErrors(const QString &path)
{
    QProcess decode;
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (!decode.waitForFinished(Bound))
        return "ffmpeg did not end in time";
    const QByteArray said = decode.readAll();
    return decode.exitCode() == 0 || !said.isEmpty() ? said : QByteArray("ffmpeg failed");
}
