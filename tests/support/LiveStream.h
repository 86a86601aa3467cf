#pragma once

#include "support/FixtureServer.h"
#include "support/StreamMedia.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

// A live HLS stream over StreamMedia's live clip (Segments segments of one second): each
// playlist offers a window of Window segments, which moves on by one once the newest of
// every track has been asked for, so a client that keeps up sees each segment. Served
// under http://<host>/live/: m.m3u8 (picture and sound in each segment) and master.m3u8
// (a picture variant, v.m3u8, with a sound rendition of its own, a.m3u8); and as a live
// DASH manifest, live.mpd, of the same clip in fragmented MP4, whose window is the server's
// clock: its Date header and availability start lie years from the real time, and the
// clock moves on with the window (the window's end is now).
class LiveStream final : public QObject
{
    Q_OBJECT

public:
    static constexpr int Segments = StreamMedia::LiveSegments;
    static constexpr int Window = 3;

    // media: with its live clip made.
    explicit LiveStream(const StreamMedia &media) : m_media(media) {}

    void Route(FixtureServer &server, const QByteArray &host);
    // The playlists say the stream has ended once the window has reached the clip's end.
    void EndAtTheLast() { m_endAtLast = true; }
    // Once the window's first segment is at, it jumps by this many instead of one: the
    // segments in between leave before a reload can see them.
    void JumpAt(int at, int by)
    {
        m_jumpAt = at;
        m_jumpBy = by;
    }
    // Segments from this number on send half their bytes, then nothing more.
    void StallFrom(int segment);
    // The segments of the muxed track from first to last, as served whole.
    QByteArray MuxedBytes(int first, int last) const;
    // The segment answers 404 in every track.
    void MissingAt(int segment);
    // The stream goes on by count segments without anyone asking for them.
    void Advance(int count);
    // From the window's first segment at on, the playlists answer 404.
    void GoneAt(int at) { m_goneAt = at; }
    // Media segments asked for so far, of any track, distinct.
    int Served() const { return int(m_served.size()); }

private:
    void OnRequest(const RecordedRequest &request);
    QByteArray Playlist(const QByteArray &prefix) const;
    void RoutePlaylists();
    QByteArray SegmentBytes(const char *prefix, int segment) const;
    QByteArray SegmentPath(const char *prefix, int segment) const;
    QByteArray Manifest() const;

    const StreamMedia &m_media;
    FixtureServer *m_server = nullptr;
    QByteArray m_host;
    int m_first = 0;
    bool m_endAtLast = false;
    int m_jumpAt = -1;
    int m_jumpBy = 1;
    int m_goneAt = -1;
    QSet<QByteArray> m_served;
    QSet<QByteArray> m_inUse; // the prefixes of the tracks asked for
};
