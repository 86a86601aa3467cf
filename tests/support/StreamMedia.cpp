/*
 * Has ffmpeg make small clips in m_folder, then registers their bytes on a FixtureServer beside
 * HLS master playlists and DASH manifests written here by hand. A Make method must succeed before
 * the Route methods that read its files, since Bytes gives an empty array for a file that cannot
 * be opened and the directory and chunk loops just find nothing. Addressing writes segment names
 * into a manifest and RouteDashFiles registers the same names, so the two must agree on names,
 * tick counts and byte offsets. Both rely on the chunk numbering that Make asks ffmpeg for.
 */
#include "support/StreamMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

constexpr int Bound = 120000; // ms: each clip takes a few seconds at most
constexpr int PictureTimescale = 12800; // ffmpeg's for 25 frames a second
constexpr int Representations = 3;      // 0 picture, 1 sound "de", 2 sound "en"

QByteArray Number(qint64 value)
{
    return QByteArray::number(value);
}

// Must match the -media_seg_name pattern in Make: the second piece of the English sound is
// chunk-2-2.m4s. Numbers start at 1, where the loops over the chunks begin.
QByteArray ChunkName(int representation, int number)
{
    return "chunk-" + Number(representation) + "-" + Number(number) + ".m4s";
}

} // namespace

bool StreamMedia::Run(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(m_folder.path());
    // ffmpeg writes its errors to standard error; merging the channels lets readAll() below put
    // them in m_error.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(u"ffmpeg"_s, QStringList{u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s} + arguments);
    // waitForFinished is false both when ffmpeg cannot be started and when it outlasts Bound; in
    // the latter case the QProcess destructor kills it on return. The exit status is checked as
    // well, because the exit code means nothing after a crash.
    if (ffmpeg.waitForFinished(Bound) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0)
        return true;
    // One arg() call with three values fills the places in a single pass, so a percent sign and
    // digit inside the arguments or ffmpeg's output is not taken for a place.
    m_error = QStringLiteral("ffmpeg %1: %2 %3").arg(arguments.join(u' '), ffmpeg.errorString(), QString::fromLocal8Bit(ffmpeg.readAll()));
    return false;
}

bool StreamMedia::Make()
{
    const QString seconds = QString::number(Seconds);
    const QString segment = QString::number(SegmentSeconds);
    // Ends with the option that takes the segment name, so each use must append that pattern first
    // and the playlist after it, as in pic%d.ts, pic.m3u8.
    const QStringList hls{u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, segment, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s};
    // The chain stops at the first failure, so a failed ffmpeg command is the one m_error tells
    // of. video.mp4 and both sounds come first because later steps copy from them. Copying can cut
    // the picture only at key frames, hence one every 25 frames, a second of picture, with
    // scene-cut key frames turned off. The -map order of the DASH step fixes the representation
    // numbers used below: picture 0, German 1, English 2.
    return m_folder.isValid()
           && Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=25:duration="_s + seconds, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                   u"ultrafast"_s, u"-g"_s, u"25"_s, u"-keyint_min"_s, u"25"_s, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"video.mp4"_s})
           && Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=880:duration="_s + seconds, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"48k"_s, u"sound-de.m4a"_s})
           && Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration="_s + seconds, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"48k"_s, u"sound-en.m4a"_s})
           && Run(QStringList{u"-i"_s, u"video.mp4"_s} + hls + QStringList{u"pic%d.ts"_s, u"pic.m3u8"_s})
           && Run(QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=25:duration="_s + seconds, u"-c:v"_s, u"mpeg2video"_s,
                              u"-g"_s, u"25"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, segment, u"-hls_playlist_type"_s, u"vod"_s,
                              u"-hls_segment_filename"_s, u"mpeg2-%d.ts"_s, u"mpeg2.m3u8"_s})
           && Run(QStringList{u"-i"_s, u"sound-de.m4a"_s} + hls + QStringList{u"de%d.ts"_s, u"de.m3u8"_s})
           && Run(QStringList{u"-i"_s, u"sound-en.m4a"_s} + hls + QStringList{u"en%d.ts"_s, u"en.m3u8"_s})
           && Run({u"-i"_s, u"video.mp4"_s, u"-i"_s, u"sound-de.m4a"_s, u"-i"_s, u"sound-en.m4a"_s, u"-map"_s, u"0:v"_s, u"-map"_s, u"1:a"_s, u"-map"_s, u"2:a"_s, u"-c"_s,
                   u"copy"_s, u"-f"_s, u"dash"_s, u"-seg_duration"_s, segment, u"-use_template"_s, u"1"_s, u"-use_timeline"_s, u"1"_s, u"-init_seg_name"_s,
                   u"init-$RepresentationID$.m4s"_s, u"-media_seg_name"_s, u"chunk-$RepresentationID$-$Number$.m4s"_s, u"dash.mpd"_s})
           && MakeMuxed();
}

bool StreamMedia::MakeMuxed()
{
    const QString segment = QString::number(SegmentSeconds);
    const QStringList muxedHls{u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, segment, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s};
    const QStringList sound{u"-i"_s, u"sound-en.m4a"_s, u"-vn"_s};
    // ffmpeg does not create these folders for its outputs, so they are made first. lo and hi are
    // both cut from muxed.mp4 without encoding and differ only in where they lie. The inputs
    // video.mp4 and sound-en.m4a must exist already, so Make calls this last.
    return QDir(m_folder.path()).mkpath(u"lo"_s) && QDir(m_folder.path()).mkpath(u"hi"_s)
           && Run({u"-i"_s, u"video.mp4"_s, u"-i"_s, u"sound-en.m4a"_s, u"-c"_s, u"copy"_s, u"muxed.mp4"_s})
           && Run(QStringList{u"-i"_s, u"muxed.mp4"_s} + muxedHls + QStringList{u"lo/m%d.ts"_s, u"lo/muxed.m3u8"_s})
           && Run(QStringList{u"-i"_s, u"muxed.mp4"_s} + muxedHls + QStringList{u"hi/m%d.ts"_s, u"hi/muxed.m3u8"_s})
           && Run(sound + QStringList{u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"32k"_s, u"opus.webm"_s})
           && Run(sound + QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"32k"_s, u"mp3.mkv"_s})
           && Run(sound + QStringList{u"-c:a"_s, u"flac"_s, u"flac.mkv"_s});
}

bool StreamMedia::MakeLong()
{
    const QString seconds = QString::number(LongSeconds);
    const QString segment = QString::number(LongSegmentSeconds);
    // Frames from one key frame to the next at 25 a second, so that a segment can start on one:
    // two-second segments would need 50.
    const QString keyEvery = QString::number(int(LongSegmentSeconds * 25));
    // The DASH names carry no folder because ffmpeg writes them beside long.mpd, while the HLS
    // segment pattern is taken from the working directory and needs its long/ prefix.
    return QDir(m_folder.path()).mkpath(u"long"_s)
           && Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=25:duration="_s + seconds, u"-f"_s, u"lavfi"_s, u"-i"_s,
                   u"sine=frequency=660:duration="_s + seconds, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s, keyEvery,
                   u"-keyint_min"_s, keyEvery, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
                   u"48k"_s, u"long/long.mp4"_s})
           && Run({u"-i"_s, u"long/long.mp4"_s, u"-map"_s, u"0:v"_s, u"-map"_s, u"0:a"_s, u"-c"_s, u"copy"_s, u"-f"_s, u"dash"_s,
                   u"-seg_duration"_s, segment, u"-use_template"_s, u"1"_s, u"-use_timeline"_s, u"0"_s, u"-init_seg_name"_s,
                   u"init-$RepresentationID$.m4s"_s, u"-media_seg_name"_s, u"chunk-$RepresentationID$-$Number$.m4s"_s, u"long/long.mpd"_s})
           && Run({u"-i"_s, u"long/long.mp4"_s, u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, segment, u"-hls_playlist_type"_s,
                   u"vod"_s, u"-hls_segment_filename"_s, u"long/long-%d.ts"_s, u"long/long.m3u8"_s});
}

bool StreamMedia::MakeTenMinutes()
{
    // At 10 frames a second, a key frame every 20 frames falls every two seconds. faststart moves
    // the index ahead of the media data, so a reader can begin before the end of the file has
    // arrived.
    return Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=10:duration=600"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"sine=frequency=440:duration=600"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"20"_s,
                u"-keyint_min"_s, u"20"_s, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
                u"32k"_s, u"-movflags"_s, u"+faststart"_s, u"ten.mp4"_s});
}

void StreamMedia::RouteTenMinutes(FixtureServer &server, const QByteArray &hostAndPath, qint64 bytesPerSecond,
                                  const QByteArray &etag) const
{
    FixtureResponse file = FixtureResponse::Literal(Bytes(u"ten.mp4"_s));
    file.servesRanges = true;
    // Without an etag the headers stay as Literal left them.
    if (!etag.isEmpty())
        file.headers = {{"ETag", etag}};
    file.bytesPerSecond = bytesPerSecond;
    server.route(hostAndPath, file);
}

bool StreamMedia::MakeLive()
{
    // Segments are to last one second, with a key frame every 25 frames to cut at, so the clip's
    // length in seconds equals the number of segments wanted.
    const QString seconds = QString::number(LiveSegments);
    const QStringList hls{u"-f"_s, u"hls"_s, u"-hls_time"_s, u"1"_s, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s};
    // One clip is cut three ways for HLS: picture and sound together, picture alone (-an) and
    // sound alone (-vn). The DASH pieces get a folder of their own, made just before ffmpeg writes
    // there.
    return QDir(m_folder.path()).mkpath(u"live"_s)
           && Run({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=25:duration="_s + seconds, u"-f"_s, u"lavfi"_s, u"-i"_s,
                   u"sine=frequency=550:duration="_s + seconds, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"25"_s,
                   u"-keyint_min"_s, u"25"_s, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
                   u"48k"_s, u"live/clip.mp4"_s})
           && Run(QStringList{u"-i"_s, u"live/clip.mp4"_s, u"-c"_s, u"copy"_s} + hls + QStringList{u"live/m%d.ts"_s, u"live/m.m3u8"_s})
           && Run(QStringList{u"-i"_s, u"live/clip.mp4"_s, u"-an"_s, u"-c"_s, u"copy"_s} + hls
                  + QStringList{u"live/v%d.ts"_s, u"live/v.m3u8"_s})
           && Run(QStringList{u"-i"_s, u"live/clip.mp4"_s, u"-vn"_s, u"-c"_s, u"copy"_s} + hls
                  + QStringList{u"live/a%d.ts"_s, u"live/a.m3u8"_s})
           && QDir(m_folder.path()).mkpath(u"live/dash"_s)
           && Run({u"-i"_s, u"live/clip.mp4"_s, u"-map"_s, u"0:v"_s, u"-map"_s, u"0:a"_s, u"-c"_s, u"copy"_s, u"-f"_s, u"dash"_s,
                   u"-seg_duration"_s, u"1"_s, u"-use_template"_s, u"1"_s, u"-use_timeline"_s, u"0"_s, u"-init_seg_name"_s,
                   u"init-$RepresentationID$.m4s"_s, u"-media_seg_name"_s, u"chunk-$RepresentationID$-$Number$.m4s"_s,
                   u"live/dash/clip.mpd"_s});
}

void StreamMedia::RouteLong(FixtureServer &server, const QByteArray &hostAndFolder) const
{
    // Takes every file in the folder, so the relative names inside the manifest and the playlist
    // resolve under hostAndFolder.
    for (const QString &name : QDir(m_folder.filePath(u"long"_s)).entryList(QDir::Files))
        server.route(hostAndFolder + "/" + name.toUtf8(), FixtureResponse::Literal(Bytes(u"long/"_s + name)));
}

void StreamMedia::RouteMuxed(FixtureServer &server, const QByteArray &hostAndFolder) const
{
    for (const char *name : {"muxed.mp4", "opus.webm", "mp3.mkv", "flac.mkv"})
        server.route(hostAndFolder + "/" + name, FixtureResponse::Literal(Bytes(name)));
    for (const char *variant : {"lo", "hi"})
        for (const QString &name : QDir(m_folder.filePath(QString::fromLatin1(variant))).entryList(QDir::Files))
            server.route(hostAndFolder + "/" + variant + "/" + name.toUtf8(), FixtureResponse::Literal(Bytes(QString::fromLatin1(variant) + u'/' + name)));
    // Both variants hold the same 160x120 picture; only the bandwidth and size stated here tell
    // them apart, with the higher one listed first.
    server.route(hostAndFolder + "/master.m3u8",
                 FixtureResponse::Literal("#EXTM3U\n#EXT-X-VERSION:3\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=320x240\nhi/muxed.m3u8\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120\nlo/muxed.m3u8\n"));
}

QByteArray StreamMedia::Bytes(QAnyStringView name) const
{
    // An unreadable file looks the same as an empty one here, which is why the chunk loops test
    // QFile::exists instead of the size.
    QFile file(m_folder.filePath(name.toString()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void StreamMedia::RouteHls(FixtureServer &server, const QByteArray &hostAndFolder, Picture picture) const
{
    // QDir lists only this folder itself, so segments in lo, hi, long and live are not registered
    // here.
    for (const QString &name : QDir(m_folder.path()).entryList({u"*.ts"_s, u"*.m3u8"_s}, QDir::Files))
        server.route(hostAndFolder + "/" + name.toUtf8(), FixtureResponse::Literal(Bytes(name)));
    // The picture argument only chooses which playlist the master names; both are registered. The
    // sounds are playlists of their own in the group the variant points to, with English as the
    // default.
    server.route(hostAndFolder + "/master.m3u8",
                 FixtureResponse::Literal(
                     "#EXTM3U\n#EXT-X-VERSION:3\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"en\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,URI=\"en.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"de\",NAME=\"Deutsch\",AUTOSELECT=YES,URI=\"de.m3u8\"\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120,AUDIO=\"aac\"\n"
                     + QByteArray(picture == Picture::H264 ? "pic.m3u8\n" : "mpeg2.m3u8\n")));
}

// Gives the XML by which a player finds the segments of one representation. timescale and
// segmentTicks count only for Timeline; the other kinds state fixed figures or none.
QByteArray StreamMedia::Addressing(Dash kind, int representation, int timescale, int segmentTicks) const
{
    const QByteArray id = Number(representation);
    switch (kind) {
    case Dash::Template:
        // The number is padded to three digits: the seventh German piece is c-1-007.m4s, as
        // rightJustified makes it in RouteDashFiles. A duration of 1000 at timescale 1000 is one
        // second a piece.
        return R"(<SegmentTemplate timescale="1000" duration="1000" startNumber="1" initialization="init-$RepresentationID$.m4s")"
               R"( media="c-$RepresentationID$-$Number%03d$.m4s"/>)";
    // $Time$ is the start in ticks, so with 12800 ticks a piece the third picture segment is
    // t-0-25600.m4s. r counts the repeats after the first segment, hence the minus one: eight
    // segments give r=7.
    case Dash::Timeline:
        // The sound's timeline repeats to the end of the period.
        return R"(<SegmentTemplate timescale=")" + Number(timescale) + R"(" initialization="init-$RepresentationID$.m4s")"
               R"( media="t-$RepresentationID$-$Time$.m4s"><SegmentTimeline><S t="0" d=")" + Number(segmentTicks) + R"(" r=")"
               + (representation == 0 ? Number(qint64(Seconds / SegmentSeconds) - 1) : QByteArray("-1")) + R"("/></SegmentTimeline></SegmentTemplate>)";
    case Dash::List: {
        QByteArray list = R"(<SegmentList timescale="1000" duration="1000">)";
        if (representation == 0) {
            list += R"(<Initialization sourceURL="init-0.m4s"/>)";
            // One file a segment; the loop ends at the first number with no file, so the chunk
            // numbers must have no gaps.
            for (int number = 1; QFile::exists(m_folder.filePath(QString::fromLatin1(ChunkName(0, number)))); ++number)
                list += R"(<SegmentURL media=")" + ChunkName(0, number) + R"("/>)";
            return list + "</SegmentList>";
        }
        // The sound in one file, by byte ranges.
        qint64 at = Bytes("init-" + id + ".m4s").size();
        // Ranges include their last byte: an 800-byte init takes 0-799, a first chunk of 500 bytes
        // takes 800-1299, and at moves to 1300. The order, init and then chunks by number, is the
        // one in which RouteDashFiles joins the sound files.
        list += R"(<Initialization sourceURL="sound-)" + id + R"(.m4s" range="0-)" + Number(at - 1) + R"("/>)";
        for (int number = 1; QFile::exists(m_folder.filePath(QString::fromLatin1(ChunkName(representation, number)))); ++number) {
            const qint64 size = Bytes(ChunkName(representation, number)).size();
            list += R"(<SegmentURL media="sound-)" + id + R"(.m4s" mediaRange=")" + Number(at) + "-" + Number(at + size - 1) + R"("/>)";
            at += size;
        }
        return list + "</SegmentList>";
    }
    // No segments are listed: the player gets one whole MP4 file and has to work out positions
    // from it.
    case Dash::Base:
        return "<BaseURL>" + QByteArray(representation == 0 ? "video.mp4" : representation == 1 ? "sound-de.m4a" : "sound-en.m4a")
               + "</BaseURL><SegmentBase/>";
    }
    return {};
}

void StreamMedia::RouteDashFiles(FixtureServer &server, const QByteArray &hostAndFolder, Dash kind, int delayMs) const
{
    const QByteArray folder = hostAndFolder + "/";
    // Range support is needed for the joined sound files, which the List manifest addresses by
    // byte ranges.
    const auto answer = [delayMs](const QByteArray &body) {
        FixtureResponse response = FixtureResponse::Literal(body);
        response.headerDelayMs = delayMs;
        response.servesRanges = true;
        return response;
    };
    if (kind == Dash::Base) {
        for (const char *name : {"video.mp4", "sound-de.m4a", "sound-en.m4a"})
            server.route(folder + name, answer(Bytes(name)));
        return;
    }
    // Each chunk goes out under every naming scheme whatever the kind, so the manifest alone
    // decides which names a player asks for.
    for (int representation = 0; representation < Representations; ++representation) {
        const QByteArray id = Number(representation);
        const QByteArray init = Bytes("init-" + id + ".m4s");
        server.route(folder + "init-" + id + ".m4s", answer(init));
        QByteArray whole = init;
        // Ticks in a one-second segment, in the timescales DashManifest states. Chunk 3 starts at
        // (3 - 1) * 12800 = 25600 for the picture and at 2000 for a sound.
        const int ticks = representation == 0 ? PictureTimescale : 1000;
        for (int number = 1; QFile::exists(m_folder.filePath(QString::fromLatin1(ChunkName(representation, number)))); ++number) {
            const QByteArray chunk = Bytes(ChunkName(representation, number));
            server.route(folder + ChunkName(representation, number), answer(chunk));
            server.route(folder + "c-" + id + "-" + QByteArray::number(number).rightJustified(3, '0') + ".m4s", answer(chunk));
            server.route(folder + "t-" + id + "-" + Number(qint64(number - 1) * ticks) + ".m4s", answer(chunk));
            whole += chunk;
        }
        server.route(folder + "sound-" + id + ".m4s", answer(whole));
    }
}

void StreamMedia::RouteDash(FixtureServer &server, const QByteArray &hostAndFolder, Dash kind, const QByteArray &mpdAttributes,
                            const QByteArray &pictureSetChildren, int delayMs) const
{
    RouteDashFiles(server, hostAndFolder, kind, delayMs);
    // delayMs holds back the media answers only; the manifest is registered without it.
    server.route(hostAndFolder + "/film.mpd", FixtureResponse::Literal(DashManifest(kind, mpdAttributes, pictureSetChildren)));
}

QByteArray StreamMedia::DashManifest(Dash kind, const QByteArray &mpdAttributes, const QByteArray &pictureSetChildren) const
{
    const QByteArray sound = R"(<AdaptationSet contentType="audio" mimeType="audio/mp4" lang=")";
    // mpdAttributes replace the static type rather than add to it, so a caller that gives some
    // must state the type too if it matters. pictureSetChildren goes in unescaped ahead of the
    // picture's Representation. English is listed first, yet its id is 2, because ids follow
    // Make's -map order. Passing the same number as timescale and segment length makes a piece one
    // second long.
    return
        R"(<?xml version="1.0" encoding="utf-8"?>)" "\n"
        R"(<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-live:2011" minBufferTime="PT2S")"
        R"( mediaPresentationDuration="PT)" + Number(qint64(Seconds)) + R"(S" )" + (mpdAttributes.isEmpty() ? QByteArray(R"(type="static")") : mpdAttributes) + ">\n"
        "<Period>\n"
        R"(<AdaptationSet contentType="video" mimeType="video/mp4">)" + pictureSetChildren +
        R"(<Representation id="0" codecs="avc1.42c00b" bandwidth="120000" width="160" height="120">)"
        + Addressing(kind, 0, PictureTimescale, PictureTimescale) + "</Representation></AdaptationSet>\n"
        + sound + R"(en"><Role schemeIdUri="urn:mpeg:dash:role:2011" value="main"/>)"
        R"(<Representation id="2" codecs="mp4a.40.2" bandwidth="48000">)" + Addressing(kind, 2, 1000, 1000)
        + "</Representation></AdaptationSet>\n"
        + sound + R"(de"><Representation id="1" codecs="mp4a.40.2" bandwidth="48000">)" + Addressing(kind, 1, 1000, 1000)
        + "</Representation></AdaptationSet>\n"
        "</Period>\n</MPD>\n";
}
