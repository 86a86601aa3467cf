/*
 * Plays a live stream by routing fixed segment files on a FixtureServer and rewriting the
 * playlists as a window moves over them. Route sets up all the segments and the first playlists
 * and must come before StallFrom, MissingAt and Advance, which use m_server. From then on each
 * request passes through OnRequest, which notes the segment and may move m_first; RoutePlaylists
 * then derives the HLS playlists and the DASH manifest from m_first. Segments are numbered from 0
 * throughout, and only DASH file names and URLs add 1.
 */
#include "support/LiveStream.h"

#include "support/FileBytes.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Segment name prefixes of the tracks: muxed, picture, sound; then the DASH picture and sound.
constexpr std::array<const char *, 5> Prefixes{"m", "v", "a", "chunk-0-", "chunk-1-"};
constexpr qint64 AvailabilityStart = 1924992000; // 2031-01-01T00:00:00Z

// Tells the kinds apart by the first letter alone, so an HLS prefix added to Prefixes must not
// begin with 'c'.
bool IsDash(const char *prefix)
{
    return prefix[0] == 'c';
}

// "m5.ts" is segment 5 of the muxed track, "dash/chunk-1-6.m4s" segment 5 of the DASH sound.
std::optional<std::pair<QByteArray, int>> SegmentOf(const QByteArray &name)
{
    for (const char *prefix : Prefixes) {
        const QByteArray start = IsDash(prefix) ? "dash/" + QByteArray(prefix) : QByteArray(prefix);
        const QByteArray end = IsDash(prefix) ? ".m4s" : ".ts";
        if (!name.startsWith(start) || !name.endsWith(end))
            continue;
        // For "dash/chunk-1-6.m4s" the start takes 13 characters and the end 4 of 18, which leaves
        // "6", so segment 5. A name with no number in between, such as "m.ts", fails the
        // conversion and is passed over.
        bool number = false;
        const int segment = name.mid(start.size(), name.size() - start.size() - end.size()).toInt(&number);
        if (number)
            return std::pair(QByteArray(prefix), IsDash(prefix) ? segment - 1 : segment);
    }
    return std::nullopt;
}

} // namespace

// Every segment is routed at once, also those the window has not reached; only the playlists hold
// them back. A later call would replace the routes made by StallFrom and MissingAt.
void LiveStream::Route(FixtureServer &server, const QByteArray &host)
{
    m_server = &server;
    m_host = host;
    for (const char *prefix : Prefixes)
        for (int segment = 0; segment < Segments; ++segment)
            server.route(SegmentPath(prefix, segment), FixtureResponse::Literal(SegmentBytes(prefix, segment)));
    for (const char *init : {"init-0.m4s", "init-1.m4s"})
        server.route(host + "/live/dash/" + init, FixtureResponse::Literal(FileBytes(m_media.FilePath(u"live/dash/"_s + QLatin1StringView(init)))));
    server.route(host + "/live/master.m3u8",
                 FixtureResponse::Literal("#EXTM3U\n"
                                          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"snd\",NAME=\"Sound\",LANGUAGE=\"en\",DEFAULT=YES,"
                                          "AUTOSELECT=YES,URI=\"a.m3u8\"\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,AUDIO=\"snd\"\nv.m3u8\n"));
    RoutePlaylists();
    // The signal comes before the answer, but OnRequest changes only playlist routes, so the
    // segment asked for is still answered as it was routed.
    connect(&server, &FixtureServer::requestReceived, this, &LiveStream::OnRequest);
}

// DASH numbers its segments from 1.
QByteArray LiveStream::SegmentPath(const char *prefix, int segment) const
{
    if (IsDash(prefix))
        return m_host + "/live/dash/" + prefix + QByteArray::number(segment + 1) + ".m4s";
    return m_host + "/live/" + prefix + QByteArray::number(segment) + ".ts";
}

QByteArray LiveStream::SegmentBytes(const char *prefix, int segment) const
{
    if (IsDash(prefix))
        return FileBytes(m_media.FilePath(u"live/dash/"_s + QLatin1StringView(prefix) + QString::number(segment + 1) + u".m4s"_s));
    return FileBytes(m_media.FilePath(u"live/"_s + QLatin1StringView(prefix) + QString::number(segment) + u".ts"_s));
}

// Replaces the segment routes, so it undoes an earlier MissingAt for the segments from first on.
void LiveStream::StallFrom(int first)
{
    for (const char *prefix : Prefixes)
        for (int segment = first; segment < Segments; ++segment) {
            FixtureResponse stalled = FixtureResponse::Literal(SegmentBytes(prefix, segment));
            stalled.stallAfter = stalled.body.size() / 2;
            m_server->route(SegmentPath(prefix, segment), stalled);
        }
}

void LiveStream::MissingAt(int segment)
{
    FixtureResponse missing = FixtureResponse::Literal("Gone\n");
    missing.status = 404;
    for (const char *prefix : Prefixes)
        m_server->route(SegmentPath(prefix, segment), missing);
}

void LiveStream::Advance(int count)
{
    // Segments - Window is the last position with a full window: with 10 segments and a window of
    // 3, going on by 4 from 5 stops at 7.
    m_first = std::min(m_first + count, Segments - Window);
    RoutePlaylists();
}

QByteArray LiveStream::MuxedBytes(int first, int last) const
{
    QByteArray bytes;
    for (int segment = first; segment <= last; ++segment)
        bytes += SegmentBytes("m", segment);
    return bytes;
}

// Each segment asked for counts; once the newest of every track in use has been, the
// window moves on. The playlists are routed anew for the next reload.
void LiveStream::OnRequest(const RecordedRequest &request)
{
    const QByteArray folder = "/live/";
    if (!request.path.startsWith(folder))
        return;
    const std::optional<std::pair<QByteArray, int>> segment = SegmentOf(request.path.mid(folder.size()));
    if (!segment)
        return;
    // Keys look like "m5" or "chunk-1-5". As this is a set, a segment asked for twice counts once.
    m_served.insert(segment->first + QByteArray::number(segment->second));
    m_inUse.insert(segment->first);
    // With m_first at 4 the window offers 4, 5 and 6, so the newest is 6.
    const QByteArray newest = QByteArray::number(std::min(m_first + Window, Segments) - 1);
    // A track nobody has asked for does not hold the window back. One asked for even once stays in
    // use, so a client that leaves it stops the window until Advance is called.
    for (const QByteArray &prefix : std::as_const(m_inUse))
        if (!m_served.contains(prefix + newest))
            return;
    // After JumpAt(2, 4) the window goes from 2, 3, 4 to 6, 7, 8, and segment 5 is never offered.
    // The default m_jumpAt of -1 matches no window, as m_first starts at 0.
    if (m_first + Window < Segments)
        m_first = std::min(m_first + (m_first == m_jumpAt ? m_jumpBy : 1), Segments - Window);
    RoutePlaylists();
}

QByteArray LiveStream::Playlist(const QByteArray &prefix) const
{
    // The media sequence is the number of the first segment listed; by it a client tells which
    // segments are new after a reload.
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(m_first) + "\n";
    const int end = std::min(m_first + Window, Segments);
    for (int segment = m_first; segment < end; ++segment)
        text += "#EXTINF:1.000,\n" + prefix + QByteArray::number(segment) + ".ts\n";
    // Without this tag a client takes the stream as still live and goes on reloading.
    if (m_endAtLast && end == Segments)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

// Segments of one second from the start: by the clock of the window's end, the buffer's
// depth of Window seconds offers the window. At the end it turns static.
QByteArray LiveStream::Manifest() const
{
    // The window has reached the clip's end. The static manifest then offers the clip from its
    // start, all Segments seconds of it, not just the window.
    const bool ended = m_endAtLast && m_first + Window >= Segments;
    QByteArray text = "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                      "availabilityStartTime=\"2031-01-01T00:00:00Z\" ";
    text += ended ? "type=\"static\" mediaPresentationDuration=\"PT" + QByteArray::number(Segments) + "S\">"
                  : "type=\"dynamic\" minimumUpdatePeriod=\"PT1S\" timeShiftBufferDepth=\"PT" + QByteArray::number(Window) + "S\">";
    // With startNumber 1 and segments of one second, number 6 covers second 5 to 6, which is
    // segment 5 here and matches SegmentPath.
    const QByteArray addressing = "<SegmentTemplate timescale=\"1\" duration=\"1\" startNumber=\"1\" "
                                  "initialization=\"dash/init-$RepresentationID$.m4s\" "
                                  "media=\"dash/chunk-$RepresentationID$-$Number$.m4s\"/>";
    text += "<Period id=\"0\" start=\"PT0S\">"
            "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">"
            + addressing
            + "<Representation id=\"0\" bandwidth=\"300000\" codecs=\"avc1.64000c\" width=\"160\" height=\"120\"/></AdaptationSet>"
              "<AdaptationSet contentType=\"audio\" mimeType=\"audio/mp4\" lang=\"en\">"
            + addressing + "<Representation id=\"1\" bandwidth=\"48000\" codecs=\"mp4a.40.2\"/></AdaptationSet></Period></MPD>\n";
    return text;
}

// EndAtTheLast and GoneAt only set fields, so they show in the answers after the next run of this,
// from Route, Advance or OnRequest.
void LiveStream::RoutePlaylists()
{
    const bool gone = m_goneAt >= 0 && m_first >= m_goneAt;
    FixtureResponse missing = FixtureResponse::Literal("Gone\n");
    missing.status = 404;
    // The DASH tracks have no playlist of their own; live.mpd describes both.
    for (const char *prefix : Prefixes)
        if (!IsDash(prefix))
            m_server->route(m_host + "/live/" + prefix + ".m3u8", gone ? missing : FixtureResponse::Literal(Playlist(prefix)));
    FixtureResponse manifest = FixtureResponse::Literal(Manifest());
    // With m_first at 4 the clock reads 7 seconds after the availability start. The buffer of 3
    // seconds reaches back to 4, so segments 4, 5 and 6 are on offer, as in the HLS playlists.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(AvailabilityStart + std::min(m_first + Window, Segments), Qt::UTC);
    manifest.headers = {{"Content-Type", "application/dash+xml"},
                        {"Date", QLocale::c().toString(now, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toLatin1()}};
    m_server->route(m_host + "/live/live.mpd", gone ? missing : manifest);
}
