#include "support/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

constexpr int Bound = 60000; // ms: a short clip takes far less

QJsonObject Probe(const QString &path)
{
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_type,start_time,duration:format=format_name,duration"_s,
                              u"-of"_s, u"json"_s, path});
    if (!probe.waitForFinished(Bound) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

} // namespace

std::vector<ProbedStream> ProbeStreams(const QString &path)
{
    std::vector<ProbedStream> streams;
    for (const QJsonValue &value : Probe(path).value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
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
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-i"_s, path, u"-f"_s, u"null"_s, u"-"_s});
    if (!decode.waitForFinished(Bound))
        return "ffmpeg did not end in time";
    const QByteArray said = decode.readAll();
    return decode.exitCode() == 0 || !said.isEmpty() ? said : QByteArray("ffmpeg failed");
}
