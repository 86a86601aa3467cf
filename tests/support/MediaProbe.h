#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// What ffprobe finds in a media file, and what ffmpeg says when it decodes it whole.

struct ProbedStream
{
    QString type; // "video", "audio", ...
    double start = 0;
    double duration = 0;
};

// The file's streams; none when ffprobe cannot read it.
std::vector<ProbedStream> ProbeStreams(const QString &path);
// The container's names as ffprobe gives them ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm").
QString ProbeFormat(const QString &path);
// How long the file lasts as its container says (Matroska gives no stream a duration).
double ProbeSeconds(const QString &path);
// The file's title tag (Ogg keeps it with its stream); empty when it has none.
QString ProbeTitle(const QString &path);
// Whether the file carries cover art: a picture attached to it, or an attachment.
bool ProbeCover(const QString &path);
// What `ffmpeg -v error -i FILE -f null -` prints: nothing for a file that decodes cleanly.
QByteArray DecodeErrors(const QString &path);
