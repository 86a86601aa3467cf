#include "net/StreamTransfer.h"

#include "core/FileName.h"
#include "core/TickClock.h"
#include "core/WebVttJoin.h"
#include "core/WriteFailure.h"
#include "net/AesCbcDecryptor.h"
#include "net/FileSectionProbe.h"
#include "net/FileExtras.h"
#include "net/HlsKeys.h"
#include "net/HttpTransfer.h"
#include "net/LivePlaylist.h"
#include "net/LocalText.h"
#include "net/HttpEngine.h"
#include "net/MediaFile.h"
#include "net/MediaRequest.h"
#include "net/OutputFiles.h"
#include "net/ReleaseLater.h"
#include "net/SegmentWindow.h"
#include "net/StreamMux.h"
#include "net/StreamPlanLoader.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

double MeanSegmentSeconds(const HlsPlaylist &playlist)
{
    double seconds = 0;
    int segments = 0;
    for (const HlsPart &part : playlist.parts)
        if (!part.initSection) {
            seconds += part.duration;
            ++segments;
        }
    return segments > 0 ? seconds / segments : 0;
}

using Outcome = TransferResult::Outcome;

} // namespace

StreamTransfer::StreamTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_userAgent(SingleTransferAgent)
    , m_language(QLocale::system().name().toStdString())
{
}

StreamTransfer::~StreamTransfer() = default;

void StreamTransfer::Configure(HttpTransfer &transfer, const std::string &url) const
{
    ConfigureMediaRequest(transfer, url, m_userAgent.c_str(), m_visitorCookie, m_browser);
    transfer.SetInactivityTimeout(m_inactivityTimeout);
}

RetryingFetch::Setup StreamTransfer::RequestSetup()
{
    return [this](HttpTransfer &transfer, const std::string &url) { Configure(transfer, url); };
}

void StreamTransfer::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                           const ResumePoint &resume)
{
    if (m_running)
        return;
    Begin(targetPath, visitorCookie, resume);
    m_loader->Start(url, static_cast<TVideoQuality>(m_quality), m_language, m_subtitleChoice);
}

void StreamTransfer::StartFile(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                               const ResumePoint &resume)
{
    if (m_running)
        return;
    Begin(targetPath, visitorCookie, resume);
    HlsPart whole;
    whole.uri = url;
    m_plan.tracks = {{std::move(whole)}};
    m_plan.soundOnly = m_quality == vqSoundOnly;
    const std::string name = ExtractFileName(targetPath);
    m_plan.extension = name.substr(std::min(name.rfind('.'), name.size()));
    if (m_section && !KeepSection())
        return;
    // An MP4 with its index first gives a section's bytes; anything else comes whole, in
    // ranges where the server gives them.
    m_probe = std::make_unique<FileSectionProbe>(m_engine, RequestSetup(), Attempts);
    connect(m_probe.get(), &FileSectionProbe::done, this, &StreamTransfer::OnProbed);
    m_probe->Start(url, m_section);
}

void StreamTransfer::OnProbed()
{
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    const FileSectionProbe &probe = *m_probe;
    if (probe.Result() == FileSectionProbe::Found::Failed) {
        End(probe.Failure());
        return;
    }
    const bool ranges = probe.Result() == FileSectionProbe::Found::Ranges;
    if (ranges && SectionPastEnd(probe.Length()))
        return;
    if (probe.FileSize() > 0) {
        // The head is the first part; then the section's ranges, or the rest of the file.
        std::vector<ByteRange> fetched{{0, probe.Head().size()}};
        if (ranges)
            fetched.insert(fetched.end(), probe.Ranges().begin(), probe.Ranges().end());
        for (std::uint64_t at = probe.Head().size(); !ranges && at < probe.FileSize(); at += WholeFilePart)
            fetched.push_back({at, std::min(probe.FileSize(), at + WholeFilePart)});
        std::vector<HlsPart> parts;
        for (const ByteRange &range : fetched) {
            HlsPart part;
            part.uri = m_plan.tracks[0][0].uri;
            part.range = HlsByteRange{range.first, range.Size()};
            parts.push_back(std::move(part));
        }
        m_plan.tracks = {std::move(parts)};
        m_plan.head = probe.Head();
        m_plan.validator = probe.Validator();
        // The parts of a file whole follow one another: it is read as it is.
        if (ranges) {
            m_plan.fetchedRanges = std::move(fetched);
            m_plan.fileSize = probe.FileSize();
        }
        // What an earlier run wrote is taken up only when it came from the same version.
        if (m_resume.validator != m_plan.validator || m_plan.validator.empty())
            m_resume = {};
    }
    AddSubtitleTracks();
    QMetaObject::invokeMethod(this, &StreamTransfer::BeginSegments, Qt::QueuedConnection);
}

void StreamTransfer::Begin(const std::string &targetPath, const std::string &visitorCookie, const ResumePoint &resume)
{
    m_visitorCookie = visitorCookie;
    m_targetPath = targetPath;
    m_resume = resume;
    m_ending.reset();
    m_naming = Naming::None;
    m_joinedPart.clear();
    m_plan = {};
    m_probe.reset();
    m_mediaTracks = 0;
    m_subtitles.clear();
    m_notes.clear();
    m_window.reset();
    m_files.clear();
    m_mux.reset();
    ReleaseLater(m_extras);
    m_livePlaylists.clear();
    m_wrapping = false;
    m_recordedSeconds = 0;
    m_partCount = 0;
    m_partsDone = 0;
    m_doneBytes = 0;
    m_progress = {};

    m_keys = std::make_unique<HlsKeys>(m_engine, RequestSetup(), Attempts);
    connect(m_keys.get(), &HlsKeys::arrived, this, &StreamTransfer::Drain);
    connect(m_keys.get(), &HlsKeys::unavailable, this, [this](const TransferResult &result) {
        if (m_ending)
            FinishWhenQuiet();
        else
            End(result);
    });
    m_loader = std::make_unique<StreamPlanLoader>(m_engine, RequestSetup(), Attempts);
    connect(m_loader.get(), &StreamPlanLoader::done, this, &StreamTransfer::OnPlanLoaded);
    m_running = true;
}

void StreamTransfer::Stop(const std::string &reason)
{
    // Once a recording stops, what it wrote is being saved: a second stop changes nothing.
    if (Live() && m_window && !m_ending) {
        if (!m_wrapping && !m_mux)
            WrapUp();
        return;
    }
    End({Outcome::Stopped, reason});
}

void StreamTransfer::OnPlanLoaded(const TransferResult &result)
{
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    if (result.outcome != Outcome::Finished) {
        End(result);
        return;
    }
    m_plan = m_loader->TakePlan();
    if (Live() && m_section) {
        End({Outcome::Failed, "A live stream has no section to cut"});
        return;
    }
    if (m_section && !KeepSection())
        return;
    AddSubtitleTracks();
    // Whoever names the file hears of it from the event loop, not inside the network's report.
    QMetaObject::invokeMethod(this, &StreamTransfer::BeginSegments, Qt::QueuedConnection);
}

// Only the segments that overlap the section stay (a track without their lengths stays
// whole, to be cut when joined); a section that starts after the video's end fails before
// any of its media is fetched.
bool StreamTransfer::KeepSection()
{
    const TimeSection &section = *m_section;
    double length = 0;
    for (const std::vector<HlsPart> &parts : m_plan.tracks) {
        double seconds = 0;
        for (const HlsPart &part : parts)
            seconds += part.duration;
        length = std::max(length, seconds);
    }
    if (SectionPastEnd(length))
        return false;
    // Each track keeps the parts that overlap the section; where the first of them starts.
    const auto keep = [&section, length](std::vector<HlsPart> &parts) {
        std::vector<HlsPart> kept;
        double at = 0;
        double first = length;
        for (HlsPart &part : parts) {
            const double end = at + part.duration;
            const bool overlaps = part.duration <= 0 || (end > section.from && (!section.to || at < *section.to));
            if (part.initSection || overlaps) {
                first = part.initSection ? first : std::min(first, at);
                kept.push_back(std::move(part));
            }
            at = end;
        }
        parts = std::move(kept);
        return first;
    };
    double base = length;
    for (std::vector<HlsPart> &parts : m_plan.tracks)
        base = std::min(base, keep(parts));
    m_plan.sectionBase = base;
    // Joined: into MP4, or Matroska where WebM's codecs do not fit it.
    m_plan.extension = m_plan.extension == ".webm" || m_plan.extension == ".mkv" ? ".mkv" : ".mp4";
    m_plan.section = TimeSection{section.from - base, section.to ? std::optional<double>(*section.to - base) : std::nullopt};
    // Subtitle cues are cut with the picture: only their segments that overlap it come.
    for (StreamPlan::Subtitle &subtitle : m_plan.subtitles)
        keep(subtitle.parts);
    return true;
}

// A section that starts after the video's end (when its length is known) ends the transfer.
bool StreamTransfer::SectionPastEnd(double length)
{
    if (length <= 0 || m_section->from < length)
        return false;
    End({Outcome::Failed, "The section starts at " + TimeText(m_section->from) + ", after the video's end at " + TimeText(length)});
    return true;
}

// The subtitle tracks' segments go through the window after the picture and the sound;
// a stream of one track is then joined too, with its subtitles.
void StreamTransfer::AddSubtitleTracks()
{
    m_mediaTracks = m_plan.tracks.size();
    m_notes = std::move(m_plan.subtitleNotes);
    for (StreamPlan::Subtitle &subtitle : m_plan.subtitles) {
        if (subtitle.parts.empty())
            continue;
        m_plan.tracks.push_back(std::exchange(subtitle.parts, {}));
        m_subtitles.push_back(std::move(subtitle));
    }
    if (m_mediaTracks == 1 && !m_subtitles.empty())
        m_plan.extension = ".mp4";
}

void StreamTransfer::BeginSegments()
{
    if (m_ending)
        return;
    // The sound's codec names the file once it is taken out.
    if (!m_plan.soundOnly && ChangeFileExt(m_targetPath, m_plan.extension) != m_targetPath) {
        m_naming = Naming::Segments;
        AskName(m_plan.extension);
        return;
    }
    StartSegments();
}

void StreamTransfer::StartSegments()
{
    for (std::size_t track = 0; track < m_plan.tracks.size(); ++track) {
        std::unique_ptr<MediaFile> file;
        if (!IsSubtitle(track))
            file = std::make_unique<MediaFile>(m_engine.Disk(), m_plan.Joined() ? TrackPath(track) : m_targetPath,
                                               m_targetPath);
        m_files.push_back({std::move(file), 0, nullptr, 0, {}, 0, {}});
        m_partCount += static_cast<int>(m_plan.tracks[track].size());
    }
    m_progress.SetNote(m_plan.note);
    std::vector<std::size_t> firstParts = TakeUpParts();
    WriteFileHead(firstParts);
    if (m_ending)
        return;
    if (Live())
        StartLive();
    else
        m_progress.SetPartsDone(m_partsDone, m_partCount);
    m_progress.GoOnFrom(m_doneBytes, m_clock.TickCount());
    m_window = std::make_unique<SegmentWindow>(m_engine, RequestSetup(), Attempts, Window);
    connect(m_window.get(), &SegmentWindow::partStarting, this, &StreamTransfer::OnPartStarting);
    connect(m_window.get(), &SegmentWindow::dataArrived, this, &StreamTransfer::OnPartData);
    connect(m_window.get(), &SegmentWindow::restarted, this, &StreamTransfer::OnPartRestarted);
    connect(m_window.get(), &SegmentWindow::partDone, this, &StreamTransfer::OnPartDone);
    m_window->Start(m_plan.tracks, firstParts);
    UpdateProgress();
    Drain(); // nothing may be left to fetch
}

// Each track goes on after the segments an earlier run wrote whole; whatever follows them
// in the .part file is a segment cut short, dropped and fetched again. Returns each
// track's first segment to fetch. A recording goes on with what the playlist offers now,
// after what it recorded before: the segments in between are a gap.
std::vector<std::size_t> StreamTransfer::TakeUpParts()
{
    std::vector<std::size_t> firstParts(m_files.size(), 0);
    for (std::size_t track = 0; track < m_mediaTracks && track < m_resume.tracks.size(); ++track) {
        const TrackPoint &point = m_resume.tracks[track];
        const auto written = static_cast<std::size_t>(std::max(point.partsWritten, 0));
        TrackFile &file = m_files[track];
        if (written == 0 || (!Live() && written > m_plan.tracks[track].size()) || !file.file->Resume(point.partsBytes))
            continue;
        firstParts[track] = Live() ? 0 : written;
        // What the earlier run recorded counts, at the length of the segments offered now.
        if (Live() && track == 0)
            m_recordedSeconds = static_cast<double>(point.partsWritten) * MeanSegmentSeconds(m_plan.live.front().first);
        file.headStart = point.partsBytes;
        file.written = point.partsWritten;
        m_partsDone += point.partsWritten;
        m_doneBytes += point.partsBytes;
    }
    return firstParts;
}

// A plain file's head, fetched to find its section's bytes, is their first part.
void StreamTransfer::WriteFileHead(std::vector<std::size_t> &firstParts)
{
    const std::string head = std::exchange(m_plan.head, {});
    if (head.empty() || firstParts[0] > 0)
        return;
    TrackFile &file = m_files[0];
    if (!file.file->Write(head.data(), head.size())) {
        End({Outcome::Failed, file.file->FailureReason()});
        return;
    }
    file.headStart = file.file->Size();
    file.written = 1;
    firstParts[0] = 1;
    ++m_partsDone;
    m_doneBytes += static_cast<qint64>(head.size());
    emit checkpointChanged();
}

ResumePoint StreamTransfer::Checkpoint() const
{
    ResumePoint point;
    // Before the segments start there are no files yet.
    for (std::size_t track = 0; track < std::min(m_mediaTracks, m_files.size()) && track < point.tracks.size(); ++track)
        point.tracks[track] = {m_files[track].written, m_files[track].headStart};
    point.validator = m_plan.validator;
    return point;
}

void StreamTransfer::AskName(const std::string &extension)
{
    emit nameNeeded(ChangeFileExt(m_targetPath, extension));
}

void StreamTransfer::GoOn(const std::string &path, bool mayReplace)
{
    if (m_ending || m_naming == Naming::None)
        return;
    const Naming naming = std::exchange(m_naming, Naming::None);
    // Only what the user was asked about may be replaced.
    m_mayReplace = mayReplace;
    m_targetPath = path;
    emit targetChanged();
    if (naming == Naming::Segments)
        StartSegments();
    else
        GiveJoinedName();
}

std::string StreamTransfer::TrackPathOf(const std::string &targetPath, std::size_t track)
{
    return targetPath + (track == 0 ? ".video" : ".audio");
}

void StreamTransfer::OnPartStarting(std::size_t track, std::size_t part)
{
    // On its way before the part's turn.
    if (const std::optional<HlsEncryption> &encryption = m_plan.tracks[track][part].encryption)
        m_keys->Get(encryption->keyUri);
}

void StreamTransfer::OnPartData(std::size_t track, std::size_t part)
{
    // The head part goes straight on to the file; the others wait for their turn.
    if (part == m_window->HeadOf(track))
        Drain();
    UpdateProgress();
}

void StreamTransfer::OnPartRestarted(std::size_t track, std::size_t part)
{
    if (part == m_window->HeadOf(track)) {
        TrackFile &file = m_files[track];
        file.decryptor.reset();
        if (!file.file) {
            if (file.texts.size() > static_cast<std::size_t>(file.written)) {
                file.textBytes -= file.texts.back().size();
                file.texts.pop_back();
            }
        } else if (!file.file->TruncateTo(file.headStart))
            End({Outcome::Failed, file.file->FailureReason()});
    }
    UpdateProgress();
}

void StreamTransfer::OnPartDone(std::size_t track, std::size_t part, const TransferResult &result)
{
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    if (m_wrapping) {
        WrapWhenQuiet();
        return;
    }
    if (result.outcome != Outcome::Finished && IsSubtitle(track)) {
        DropSubtitle(track, result.reason);
        return;
    }
    if (result.outcome == Outcome::Failed && Live()) {
        // A segment the server no longer gives is a gap, as one that left the playlist unseen.
        m_files[track].missed.insert(part);
        if (track < m_livePlaylists.size() && m_livePlaylists[track])
            m_livePlaylists[track]->Missed(m_plan.tracks[track][part].duration);
        ShowNotes();
        Drain();
        return;
    }
    if (result.outcome != Outcome::Finished) {
        End({result.outcome, PartName(track, part) + ": " + result.reason});
        return;
    }
    ++m_partsDone;
    m_doneBytes += m_window->Fetch(track, part)->Received();
    if (!Live()) {
        m_progress.SetPartsDone(m_partsDone, m_partCount);
        if (m_partsDone == m_partCount)
            m_progress.SetTotal(m_doneBytes);
        else
            m_progress.SetEstimatedTotal(static_cast<qint64>(static_cast<long double>(m_doneBytes) * m_partCount / m_partsDone));
    }
    UpdateProgress();
    Drain();
}

void StreamTransfer::Drain()
{
    // A recording that stops takes in nothing more: its files are being saved.
    if (m_wrapping)
        return;
    for (std::size_t track = 0; track < m_files.size(); ++track)
        if (!DrainTrack(track))
            return;
    for (std::size_t track = 0; track < m_files.size(); ++track)
        if (!m_window->Written(track))
            return;
    if (m_ending || m_mux || m_files.empty() || LiveGoingOn())
        return;
    if (m_plan.Joined())
        Join();
    else
        End(SavedResult());
}

// Writes what the track's head parts have brought; false once the transfer ends.
bool StreamTransfer::DrainTrack(std::size_t track)
{
    while (!m_ending) {
        RetryingFetch *head = m_window->HeadFetch(track);
        if (!head)
            return true;
        TrackFile &file = m_files[track];
        if (file.missed.erase(m_window->HeadOf(track)) > 0) {
            // What it wrote before it failed goes.
            file.decryptor.reset();
            if (file.file && !file.file->TruncateTo(file.headStart)) {
                End({Outcome::Failed, file.file->FailureReason()});
                return false;
            }
            m_window->Advance(track);
            continue;
        }
        const HlsPart &part = m_plan.tracks[track][m_window->HeadOf(track)];
        if (part.encryption && !file.decryptor) {
            const AesCbcDecryptor::Block *key = m_keys->Get(part.encryption->keyUri);
            // Takes in nothing more meanwhile; the key's arrival drains again.
            head->Hold(!key);
            if (!key)
                return true;
            file.decryptor = AesCbcDecryptor::Create(*key, part.encryption->iv);
            if (!file.decryptor) {
                End({Outcome::Failed, PartName(track, m_window->HeadOf(track)) + ": cannot decrypt"});
                return false;
            }
        }
        const bool last = !head->IsRunning();
        if (!WriteHead(track, head->TakeData(), last))
            return false;
        if (!last)
            return true;
        file.headStart = file.file ? file.file->Size() : 0;
        file.decryptor.reset();
        ++file.written;
        if (track == 0 && Live()) {
            m_recordedSeconds += part.duration;
            UpdateProgress(); // the length told at the end counts the last segment too
        }
        m_window->Advance(track);
        emit checkpointChanged();
    }
    return false;
}

bool StreamTransfer::WriteHead(std::size_t track, const std::string &data, bool last)
{
    TrackFile &file = m_files[track];
    std::string plain;
    if (file.decryptor) {
        if (!file.decryptor->Update(data.data(), data.size(), plain) || (last && !file.decryptor->Finish(plain))) {
            End({Outcome::Failed, PartName(track, m_window->HeadOf(track)) + ": cannot decrypt"});
            return false;
        }
    }
    const std::string &out = file.decryptor ? plain : data;
    if (!file.file) {
        if (file.texts.size() == static_cast<std::size_t>(file.written))
            file.texts.emplace_back();
        file.texts.back() += out;
        file.textBytes += out.size();
        if (file.textBytes > MaxSubtitleBytes) {
            DropSubtitle(track, "larger than " + std::to_string(MaxSubtitleBytes / (1024 * 1024)) + " MiB");
            return false;
        }
        return true;
    }
    if (!out.empty() && !file.file->Write(out.data(), out.size())) {
        if (Live()) {
            // A full disk ends the recording: what fits is saved, so the .part needs no word.
            const std::string reason = file.file->FailureReason();
            m_notes.push_back(reason.starts_with(DiskFull) ? std::string(DiskFull) : reason);
            WrapUp();
        } else {
            End({Outcome::Failed, file.file->FailureReason()});
        }
        return false;
    }
    return true;
}

// Every segment is on disk: picture and sound become one file, written beside the
// target until it is complete.
// Says why the subtitle track is left out, and goes on without it.
void StreamTransfer::DropSubtitle(std::size_t track, const std::string &reason)
{
    const SubtitleTrack &subtitle = m_subtitles[track - m_mediaTracks].track;
    m_notes.push_back(SubtitleLeftOutNote(subtitle.language, subtitle.name, reason));
    TrackFile &file = m_files[track];
    m_partsDone += static_cast<int>(m_plan.tracks[track].size()) - file.written;
    file.texts.clear();
    file.textBytes = 0;
    m_window->Drop(track);
    // Not from inside the write that found it too large: the next turn drains.
    QMetaObject::invokeMethod(this, &StreamTransfer::Drain, Qt::QueuedConnection);
}

// Each subtitle track joined into one WebVTT file beside the target; a track that does
// not join is a note.
JoinExtras StreamTransfer::WriteSubtitles()
{
    JoinExtras extras;
    for (std::size_t track = m_mediaTracks; track < m_files.size(); ++track) {
        TrackFile &file = m_files[track];
        if (!m_window->Written(track) || file.texts.empty())
            continue;
        const SubtitleTrack &subtitle = m_subtitles[track - m_mediaTracks].track;
        const WebVttJoined joined = JoinWebVtt(std::exchange(file.texts, {}));
        const std::string path = m_targetPath + ".sub" + std::to_string(track - m_mediaTracks) + ".vtt";
        const bool written = joined.failure.empty() && WriteNewFile(path, joined.text);
        if (!written) {
            m_notes.push_back(SubtitleLeftOutNote(subtitle.language, subtitle.name,
                                                  joined.failure.empty() ? "cannot be written" : joined.failure));
            continue;
        }
        m_subtitleFiles.push_back({path, subtitle.language});
        extras.subtitles.push_back({path, subtitle.language, subtitle.name, m_subtitles[track - m_mediaTracks].onPictureClock});
    }
    return extras;
}

void StreamTransfer::Join()
{
    for (TrackFile &file : m_files)
        if (file.file)
            file.file->Close();
    m_progress.SetNote(m_plan.soundOnly ? "Taking out the sound\u2026" : "Joining picture and sound\u2026");
    m_progressNotice.Request();
    m_mux = std::make_unique<StreamMux>();
    connect(m_mux.get(), &StreamMux::done, this, &StreamTransfer::OnJoined);
    if (!m_embed) {
        Mux();
        return;
    }
    m_extras = std::make_unique<FileExtras>(m_engine, RequestSetup(), Attempts);
    connect(m_extras.get(), &FileExtras::done, this, &StreamTransfer::Mux);
    m_extras->Start(m_targetPath, m_facts, {});
}

// With the page's cover at hand, when there is one.
void StreamTransfer::Mux()
{
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    TrackLengths lengths;
    // A section's tracks are as long as the cut makes them.
    // A recording lasts as long as it lasted: no playlist says so.
    for (std::size_t track = 0; !m_plan.section && !Live() && track < lengths.size() && track < m_mediaTracks; ++track) {
        // The one track of the sound alone is measured as sound.
        TrackLength &length = lengths[m_plan.soundOnly ? 1 : track];
        for (const HlsPart &part : m_plan.tracks[track]) {
            length.seconds += part.duration;
            length.slack = std::max(length.slack, part.duration);
        }
    }
    m_joinedPart = MediaFile::PartPathOf(m_targetPath);
    // A single track holds both picture and sound.
    const std::string &sound = m_files[m_mediaTracks > 1 ? 1 : 0].file->PartPath();
    JoinExtras extras = WriteSubtitles();
    extras.section = m_plan.section;
    extras.sectionBase = m_plan.sectionBase;
    extras.soundAsMp3 = m_soundAsMp3 && m_plan.soundOnly;
    if (!m_plan.fetchedRanges.empty())
        extras.fetched = JoinExtras::Fetched{m_plan.fetchedRanges, m_plan.fileSize};
    if (m_extras) {
        extras.tags = m_extras->Extras().tags;
        m_notes.insert(m_notes.end(), m_extras->Notes().begin(), m_extras->Notes().end());
    }
    m_mux->Start(m_plan.soundOnly ? std::string() : m_files[0].file->PartPath(), sound, m_joinedPart, lengths,
                 std::move(extras));
}

void StreamTransfer::OnJoined()
{
    const RemuxResult &result = m_mux->Result();
    if (m_extras)
        m_extras->RemoveFiles();
    // Cuts fall on key frames: the section says where.
    if (result.section)
        m_notes.insert(m_notes.begin(), "Section " + TimeText(m_plan.sectionBase + result.section->from) + "-"
                                            + TimeText(m_plan.sectionBase + *result.section->to));
    m_notes.insert(m_notes.end(), result.notes.begin(), result.notes.end());
    ShowNotes();
    if (!result.joined || m_ending) {
        // Half a file is nobody's data; the tracks stay for another try.
        DropJoined();
        if (m_ending)
            FinishWhenQuiet();
        else
            End(result.stopped ? TransferResult{Outcome::Stopped, {}} : TransferResult{Outcome::Failed, result.failure});
        return;
    }
    if (ChangeFileExt(m_targetPath, result.extension) != m_targetPath) {
        m_naming = Naming::Joined;
        AskName(result.extension);
        return;
    }
    GiveJoinedName();
}

// The joined file is on disk: its name makes it the saved one, then the tracks go.
void StreamTransfer::GiveJoinedName()
{
    if (!GiveFinalName(m_joinedPart, m_targetPath, m_mayReplace)) {
        End({Outcome::Failed, WriteFailureReason(errno, m_targetPath, m_joinedPart)});
        return;
    }
    m_joinedPart.clear();
    for (const TrackFile &file : m_files)
        if (file.file)
            QFile::remove(ToWidgetText(file.file->PartPath()));
    PlaceSubtitles();
    End(SavedResult());
}

// The joined subtitle files go, or take their names beside the saved file when asked;
// a file standing there is never replaced.
void StreamTransfer::PlaceSubtitles()
{
    for (const SubtitleFile &file : std::exchange(m_subtitleFiles, {})) {
        if (m_subtitlesBeside && !m_ending) {
            const std::string beside = SubtitleFileBeside(m_targetPath, file.language);
            if (GiveFinalName(file.path, beside, false))
                continue;
            m_notes.push_back("Subtitles not saved beside the video: " + WriteFailureReason(errno, beside, file.path));
            m_progress.SetNote(m_progress.Note() + (m_progress.Note().empty() ? "" : "; ") + m_notes.back());
        }
        QFile::remove(ToWidgetText(file.path));
    }
}

// A joined file that did not take its name goes; the tracks stay for another try.
void StreamTransfer::DropJoined()
{
    if (!m_joinedPart.empty())
        QFile::remove(ToWidgetText(std::exchange(m_joinedPart, {})));
}

// Each live track's playlist is reloaded into its parts from its first reading on.
void StreamTransfer::StartLive()
{
    m_livePlaylists.resize(m_plan.live.size());
    for (std::size_t track = 0; track < m_plan.live.size(); ++track) {
        StreamPlan::LiveTrack &live = m_plan.live[track];
        if (live.url.empty())
            continue;
        auto playlist = std::make_unique<LivePlaylist>(m_engine, RequestSetup(), m_clock);
        connect(playlist.get(), &LivePlaylist::grown, this, [this] { m_window->More(); });
        connect(playlist.get(), &LivePlaylist::gapFound, this, &StreamTransfer::ShowNotes);
        connect(playlist.get(), &LivePlaylist::ended, this, &StreamTransfer::Drain);
        playlist->Start(live, m_liveFromNow, m_plan.tracks[track]);
        live.first = {}; // its segments are in the track now
        m_livePlaylists[track] = std::move(playlist);
    }
}

bool StreamTransfer::LiveGoingOn() const
{
    return std::any_of(m_livePlaylists.begin(), m_livePlaylists.end(),
                       [](const std::unique_ptr<LivePlaylist> &playlist) { return playlist && !playlist->Ended(); });
}

// The recording stops: no more reloads, no more segments; once every fetch has ended,
// what was written whole is saved.
void StreamTransfer::WrapUp()
{
    m_wrapping = true;
    for (const std::unique_ptr<LivePlaylist> &playlist : m_livePlaylists)
        if (playlist)
            playlist->Abort();
    m_window->Abort();
    ShowNotes();
    WrapWhenQuiet();
}

void StreamTransfer::WrapWhenQuiet()
{
    if (m_window->IsRunning() || m_mux || m_ending)
        return;
    bool recorded = false;
    for (std::size_t track = 0; track < m_mediaTracks; ++track) {
        TrackFile &file = m_files[track];
        // A segment cut short is no part of the recording.
        if (!file.file->TruncateTo(file.headStart)) {
            End({Outcome::Failed, file.file->FailureReason()});
            return;
        }
        recorded = recorded || file.written > 0;
    }
    if (!recorded)
        End({Outcome::Stopped, {}});
    else if (m_plan.Joined())
        Join();
    else
        End(SavedResult());
}

// What the file is saved without, or why a recording ended early; a live stream's gaps first.
std::string StreamTransfer::NotesText() const
{
    std::string notes;
    for (const std::unique_ptr<LivePlaylist> &playlist : m_livePlaylists)
        if (playlist && !playlist->Segments().GapNote().empty()) {
            notes = playlist->Segments().GapNote();
            break;
        }
    for (const std::string &note : m_notes)
        notes += (notes.empty() ? "" : "; ") + note;
    return notes;
}

void StreamTransfer::ShowNotes()
{
    m_progress.SetNote(NotesText());
    m_progressNotice.Request();
}

// A saved recording tells its gaps and why it ended early.
TransferResult StreamTransfer::SavedResult() const
{
    return {Outcome::Finished, Live() ? NotesText() : std::string()};
}

void StreamTransfer::UpdateProgress()
{
    if (Live())
        m_progress.SetRecorded(m_recordedSeconds);
    m_progress.OnDocData(m_doneBytes + (m_window ? m_window->Receiving() : 0), m_clock.TickCount());
    m_progressNotice.Request();
}

std::string StreamTransfer::PartName(std::size_t track, std::size_t part) const
{
    const char *kind = m_plan.tracks.size() == 1 ? "Segment " : track == 0 ? "Picture segment " : IsSubtitle(track) ? "Subtitle segment " : "Sound segment ";
    return kind + std::to_string(part + 1) + " of " + std::to_string(m_plan.tracks[track].size());
}

void StreamTransfer::End(const TransferResult &result)
{
    if (m_ending || !m_running)
        return;
    m_ending = result;
    m_loader->Abort();
    if (m_probe)
        m_probe->Abort();
    for (const std::unique_ptr<LivePlaylist> &playlist : m_livePlaylists)
        if (playlist)
            playlist->Abort();
    if (m_window)
        m_window->Abort();
    m_keys->Abort();
    if (m_extras)
        m_extras->Abort();
    if (m_mux)
        m_mux->Cancel();
    FinishWhenQuiet();
}

// Every fetch has ended once aborted, a join soon after; finished follows from the event loop.
void StreamTransfer::FinishWhenQuiet()
{
    if (m_finalizing)
        return;
    const bool busy = m_loader->IsRunning() || (m_probe && m_probe->IsRunning()) || m_keys->IsRunning()
                      || (m_window && m_window->IsRunning()) || (m_mux && m_mux->IsRunning()) || (m_extras && m_extras->IsRunning());
    if (busy)
        return;
    m_finalizing = true;
    QMetaObject::invokeMethod(this, &StreamTransfer::Finalize, Qt::QueuedConnection);
}

void StreamTransfer::Finalize()
{
    m_finalizing = false;
    m_naming = Naming::None;
    DropJoined();
    PlaceSubtitles(); // what is left of them goes
    if (m_extras)
        m_extras->RemoveFiles();
    if (!m_plan.Joined() && !m_files.empty() && m_ending->outcome == Outcome::Finished) {
        MediaFile &file = *m_files.front().file;
        // Named, it ends as it was going to, with what a recording tells.
        file.Commit(m_mayReplace, this, [this, &file, ended = *m_ending](int error) {
            Conclude(error == 0 ? ended : CommitResult(error, file.FailureReason()));
        });
        return;
    }
    Conclude(*m_ending);
}

void StreamTransfer::Conclude(TransferResult result)
{
    m_running = false; // not before: a file waiting for the disk to take its name still runs
    for (TrackFile &file : m_files)
        if (file.file)
            file.file->Close();
    m_window.reset();
    emit finished(result);
}
