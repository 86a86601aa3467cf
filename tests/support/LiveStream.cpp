#include "support/LiveStream.h"

#include "support/FileBytes.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Segment name prefixes of the tracks: muxed, picture, sound.
constexpr std::array<const char *, 3> Prefixes{"m", "v", "a"};

} // namespace

void LiveStream::Route(FixtureServer &server, const QByteArray &host)
{
    m_server = &server;
    m_host = host;
    for (const char *prefix : Prefixes)
        for (int segment = 0; segment < Segments; ++segment)
            server.route(host + "/live/" + prefix + QByteArray::number(segment) + ".ts",
                         FixtureResponse::Literal(SegmentBytes(prefix, segment)));
    server.route(host + "/live/master.m3u8",
                 FixtureResponse::Literal("#EXTM3U\n"
                                          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"snd\",NAME=\"Sound\",LANGUAGE=\"en\",DEFAULT=YES,"
                                          "AUTOSELECT=YES,URI=\"a.m3u8\"\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,AUDIO=\"snd\"\nv.m3u8\n"));
    RoutePlaylists();
    connect(&server, &FixtureServer::requestReceived, this, &LiveStream::OnRequest);
}

QByteArray LiveStream::SegmentBytes(const char *prefix, int segment) const
{
    return FileBytes(m_media.FilePath(u"live/"_s + QLatin1StringView(prefix) + QString::number(segment) + u".ts"_s));
}

void LiveStream::StallFrom(int first)
{
    for (const char *prefix : Prefixes)
        for (int segment = first; segment < Segments; ++segment) {
            FixtureResponse stalled = FixtureResponse::Literal(SegmentBytes(prefix, segment));
            stalled.stallAfter = stalled.body.size() / 2;
            m_server->route(m_host + "/live/" + prefix + QByteArray::number(segment) + ".ts", stalled);
        }
}

void LiveStream::MissingAt(int segment)
{
    FixtureResponse missing = FixtureResponse::Literal("Gone\n");
    missing.status = 404;
    for (const char *prefix : Prefixes)
        m_server->route(m_host + "/live/" + prefix + QByteArray::number(segment) + ".ts", missing);
}

void LiveStream::Advance(int count)
{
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
    if (!request.path.startsWith(folder) || !request.path.endsWith(".ts"))
        return;
    const QByteArray name = request.path.mid(folder.size());
    m_served.insert(name);
    m_inUse.insert(name.left(1));
    const QByteArray newest = QByteArray::number(std::min(m_first + Window, Segments) - 1) + ".ts";
    for (const QByteArray &prefix : std::as_const(m_inUse))
        if (!m_served.contains(prefix + newest))
            return;
    if (m_first + Window < Segments)
        m_first = std::min(m_first + (m_first == m_jumpAt ? m_jumpBy : 1), Segments - Window);
    RoutePlaylists();
}

QByteArray LiveStream::Playlist(const QByteArray &prefix) const
{
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(m_first) + "\n";
    const int end = std::min(m_first + Window, Segments);
    for (int segment = m_first; segment < end; ++segment)
        text += "#EXTINF:1.000,\n" + prefix + QByteArray::number(segment) + ".ts\n";
    if (m_endAtLast && end == Segments)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

void LiveStream::RoutePlaylists()
{
    for (const char *prefix : Prefixes) {
        FixtureResponse answer = FixtureResponse::Literal(Playlist(prefix));
        if (m_goneAt >= 0 && m_first >= m_goneAt) {
            answer = FixtureResponse::Literal("Gone\n");
            answer.status = 404;
        }
        m_server->route(m_host + "/live/" + prefix + ".m3u8", answer);
    }
}
