#pragma once

#include "support/FixtureServer.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Short clips with picture and sound in separate streams, made with ffmpeg (testsrc and
// sine) once per test program, and the routes that serve them as an HLS master with two
// sound renditions or as DASH manifests of each addressing kind.
class StreamMedia final
{
public:
    static constexpr double Seconds = 4;        // of every clip
    static constexpr double SegmentSeconds = 1; // of every segment

    enum class Dash { Template, Timeline, List, Base };
    // H.264 fits an MP4 file; MPEG-2 video does not, and is joined into Matroska.
    enum class Picture { H264, Mpeg2 };

    // Makes the clips; false, with ffmpeg's words in Error(), when it cannot.
    bool Make();
    const QString &Error() const { return m_error; }

    // http://<hostAndFolder>/master.m3u8: one picture variant, sound renditions "en"
    // (DEFAULT=YES) and "de" (/en0.ts..., /de0.ts...).
    void RouteHls(FixtureServer &server, const QByteArray &hostAndFolder, Picture picture = Picture::H264) const;
    // http://<hostAndFolder>/film.mpd with its files: picture, sound "en" (main role) and
    // "de" (representation ids 0, 2 and 1). mpdAttributes go into the MPD element,
    // pictureSetChildren into the picture's adaptation set. Each answer waits delayMs.
    void RouteDash(FixtureServer &server, const QByteArray &hostAndFolder, Dash kind, const QByteArray &mpdAttributes = {},
                   const QByteArray &pictureSetChildren = {}, int delayMs = 0) const;

    // http://<hostAndFolder>/master.m3u8 with picture and sound in each variant: "hi/"
    // (320x240) and "lo/" (160x120), each a playlist of segments beside it; and the
    // sound-carrying files muxed.mp4 (H.264 and AAC), opus.webm, mp3.mkv and flac.mkv.
    void RouteMuxed(FixtureServer &server, const QByteArray &hostAndFolder) const;

    // A longer clip: LongSeconds of picture (a key frame every segment) and sound, as DASH
    // (ffmpeg's own manifest, long.mpd: picture chunk-0-N.m4s, sound chunk-1-N.m4s) and as
    // an HLS playlist of muxed segments (long.m3u8: long-N.ts). Made only when asked.
    static constexpr double LongSeconds = 10;
    static constexpr double LongSegmentSeconds = 2;
    bool MakeLong();
    // Serves them under http://<hostAndFolder>/.
    void RouteLong(FixtureServer &server, const QByteArray &hostAndFolder) const;

    // A ten-minute MP4 file with its index first (faststart), kept small: 160x120 at 10
    // frames a second with a key frame every 2 s, and thin sound. Made only when asked.
    bool MakeTenMinutes();
    // Serves it as http://<hostAndPath>, answering byte ranges, each answer no faster than
    // bytesPerSecond when that is given, and named as the version etag when one is given.
    void RouteTenMinutes(FixtureServer &server, const QByteArray &hostAndPath, qint64 bytesPerSecond = 0,
                         const QByteArray &etag = {}) const;
    qint64 TenMinutesSize() const { return QFileInfo(m_folder.filePath(QStringLiteral("ten.mp4"))).size(); }

    // A clip for a live stream: LiveSegments segments of one second, muxed (live/m<N>.ts),
    // picture alone (live/v<N>.ts) and sound alone (live/a<N>.ts), and as fragmented MP4
    // for DASH (live/dash/init-0.m4s and chunk-0-<N+1>.m4s the picture's, 1 the sound's).
    // Made only when asked.
    static constexpr int LiveSegments = 12;
    bool MakeLive();

    // Where one of the clips' files is.
    QString FilePath(const QString &name) const { return m_folder.filePath(name); }
    // The manifest RouteDash serves, for the files it routes.
    QByteArray DashManifest(Dash kind, const QByteArray &mpdAttributes = {}, const QByteArray &pictureSetChildren = {}) const;

private:
    bool Run(const QStringList &arguments);
    bool MakeMuxed();
    QByteArray Bytes(QAnyStringView name) const;
    QByteArray Addressing(Dash kind, int representation, int timescale, int segmentTicks) const;
    void RouteDashFiles(FixtureServer &server, const QByteArray &hostAndFolder, Dash kind, int delayMs) const;

    QTemporaryDir m_folder;
    QString m_error;
};
