#include "net/StreamPlanLoader.h"

#include "core/FeedDate.h"
#include "core/MediaAnswer.h"
#include "net/ReleaseLater.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace {

using Outcome = TransferResult::Outcome;

// A playlist or manifest answer past this size is refused.
constexpr std::size_t TextLimit = 16 * 1024 * 1024;
// A subtitle playlist is read on this thread: small enough that reading it is quick
// (a film of 6-second segments lists a few thousand).
constexpr std::size_t SubtitleTextLimit = 2 * 1024 * 1024;

std::string SubtitleNote(const SubtitleTrack &track, const std::string &reason)
{
    return SubtitleLeftOutNote(track.language, track.name, reason);
}

// The saved file's extension when a DASH track is saved as it comes.
std::string DashExtension(const DashTrack &track)
{
    return track.mimeType.find("webm") != std::string::npos ? ".webm" : ".mp4";
}

// The time by the server's clock when it answered: its Date header, or the local clock's
// when it gives none. Whole seconds, cut down: a segment is never thought ready early.
double ServerNow(const RetryingFetch &fetch)
{
    if (const std::optional<std::string_view> date = HeaderValue(fetch.AnswerHeader(), "Date"))
        if (const std::optional<std::int64_t> seconds = DateSeconds(*date))
            return static_cast<double>(*seconds);
    return static_cast<double>(QDateTime::currentSecsSinceEpoch());
}

HlsPlaylist ReadHls(const std::string &text, const RetryingFetch &fetch)
{
    return ParseHlsPlaylist(text, fetch.FinalUrl());
}

// Each reload of a live manifest, read by the server's clock of its answer, as the
// picture's or the sound's playlist.
StreamPlan::Reader DashReader(TVideoQuality quality, const std::string &language, bool sound)
{
    return [quality, language, sound](const std::string &text, const RetryingFetch &fetch) {
        return DashLiveReading(ParseDashManifest(text, fetch.FinalUrl(), quality, language, ServerNow(fetch)), sound);
    };
}

} // namespace

StreamPlanLoader::StreamPlanLoader(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_attempts(attempts)
{
}

StreamPlanLoader::~StreamPlanLoader() = default;

void StreamPlanLoader::Start(const std::string &url, TVideoQuality quality, const std::string &localeLanguage,
                             const SubtitleChoice &subtitles)
{
    m_quality = quality;
    m_language = localeLanguage;
    m_subtitleChoice = subtitles;
    for (std::unique_ptr<RetryingFetch> &fetch : m_subtitleFetches)
        ReleaseLater(fetch);
    m_subtitleFetches.clear();
    m_failure.reset();
    m_plan = {};
    m_plan.soundOnly = quality == vqSoundOnly;
    Fetch(Role::Address, url);
}

void StreamPlanLoader::Abort()
{
    if (!IsRunning())
        return;
    Fail({Outcome::Stopped, {}});
    // A reading let go ends at once; that is told from the event loop, as a fetch's end is.
    if (!IsRunning())
        QMetaObject::invokeMethod(this, &StreamPlanLoader::EndWhenQuiet, Qt::QueuedConnection);
}

bool StreamPlanLoader::IsRunning() const
{
    for (const RetryingFetch *fetch : {m_address.get(), m_picture.get(), m_sound.get()})
        if (fetch && fetch->IsRunning())
            return true;
    for (const std::unique_ptr<RetryingFetch> &fetch : m_subtitleFetches)
        if (fetch && fetch->IsRunning())
            return true;
    return std::any_of(m_readings.begin(), m_readings.end(), [](const auto &reading) { return reading != nullptr; });
}

std::unique_ptr<RetryingFetch> &StreamPlanLoader::FetchOf(Role role)
{
    switch (role) {
    case Role::Address:
        return m_address;
    case Role::Picture:
        return m_picture;
    case Role::Sound:
        break;
    }
    return m_sound;
}

void StreamPlanLoader::Fetch(Role role, const std::string &url)
{
    std::unique_ptr<RetryingFetch> &fetch = FetchOf(role);
    // The one before may still be reporting its end.
    ReleaseLater(fetch);
    fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, url, m_attempts);
    fetch->SetSizeLimit(TextLimit);
    connect(fetch.get(), &RetryingFetch::done, this, [this, role](const TransferResult &result) { OnFetched(role, result); });
    fetch->Start();
}

void StreamPlanLoader::OnFetched(Role role, const TransferResult &result)
{
    if (!m_failure) {
        RetryingFetch &fetch = *FetchOf(role);
        if (result.outcome != Outcome::Finished)
            Fail(role == Role::Sound ? TransferResult{result.outcome, "Sound playlist: " + result.reason} : result);
        else
            Read(role, fetch);
    }
    EndWhenQuiet();
}

// The reading owns its text and touches nothing of this thread; what it finds comes back
// on this thread.
void StreamPlanLoader::Read(Role role, RetryingFetch &fetch)
{
    const bool dash = role == Role::Address
                      && (IsDashAddress(fetch.Url()) || IsDashAddress(fetch.FinalUrl()) || IsDashAnswer(fetch.AnswerHeader()));
    ReadingOf(role) = std::make_unique<OffLoopWork<Text>>(
        [text = fetch.TakeData(), url = fetch.FinalUrl(), dash, quality = PictureQuality(m_quality),
         language = m_language, now = ServerNow(fetch)]() -> Text {
            if (dash)
                return ParseDashManifest(text, url, quality, language, now);
            return ParseHlsPlaylist(text, url);
        },
        this, [this, role](Text text) { OnRead(role, std::move(text)); });
}

void StreamPlanLoader::OnRead(Role role, Text text)
{
    ReadingOf(role).reset();
    if (auto *manifest = std::get_if<DashManifest>(&text))
        ReadDash(*manifest);
    else if (role == Role::Address)
        ReadAddress(std::get<HlsPlaylist>(text));
    else
        ReadMedia(role, std::get<HlsPlaylist>(text));
    EndWhenQuiet();
}

// Once every fetch and reading has ended, whatever became of them.
void StreamPlanLoader::EndWhenQuiet()
{
    if (!IsRunning())
        emit done(m_failure.value_or(TransferResult{}));
}

void StreamPlanLoader::ReadAddress(HlsPlaylist &playlist)
{
    switch (playlist.kind) {
    case HlsPlaylist::Kind::Master:
        ReadMaster(playlist);
        return;
    case HlsPlaylist::Kind::Invalid:
        Fail({Outcome::Failed, playlist.failure});
        return;
    case HlsPlaylist::Kind::Media:
        m_plan.extension = playlist.Extension();
        m_plan.tracks.emplace_back();
        if (playlist.live)
            KeepLive(0, {m_address->FinalUrl(), std::move(playlist), ReadHls});
        else
            m_plan.tracks.back() = std::move(playlist.parts);
        return;
    }
}

// The track fills as the playlist is reloaded, from its first reading on.
void StreamPlanLoader::KeepLive(std::size_t track, StreamPlan::LiveTrack live)
{
    m_plan.live.resize(m_plan.tracks.size());
    m_plan.live[track] = std::move(live);
}

void StreamPlanLoader::ReadDash(DashManifest &manifest)
{
    if (!manifest.failure.empty()) {
        Fail({Outcome::Failed, manifest.failure});
        return;
    }
    // The sound's own set makes the picture needless; without one, the picture carries it.
    if (m_plan.soundOnly && manifest.audio)
        manifest.video.reset();
    for (std::optional<DashTrack> *track : {&manifest.video, &manifest.audio}) {
        if (!*track)
            continue;
        const bool sound = track == &manifest.audio;
        if (manifest.live) {
            m_plan.tracks.emplace_back();
            KeepLive(m_plan.tracks.size() - 1, {m_address->FinalUrl(), DashLiveReading(manifest, sound),
                                                DashReader(PictureQuality(m_quality), m_language, sound)});
        } else {
            m_plan.tracks.push_back(std::move((*track)->parts));
        }
    }
    if (m_plan.Joined()) {
        const bool webm = DashExtension(*manifest.video) == ".webm" || DashExtension(*manifest.audio) == ".webm";
        m_plan.extension = webm ? ".mkv" : ".mp4";
    } else {
        m_plan.extension = DashExtension(manifest.video ? *manifest.video : *manifest.audio);
    }
    if (manifest.firstPeriodOnly)
        m_plan.note = "Only the first period is saved";
    if (m_plan.soundOnly)
        return;
    std::vector<SubtitleCandidate> candidates;
    for (const SubtitleTrack &track : manifest.subtitles)
        candidates.push_back({track.language, track.isDefault});
    for (const std::size_t chosen : ChooseSubtitles(candidates, m_subtitleChoice, m_language)) {
        SubtitleTrack &track = manifest.subtitles[chosen];
        if (track.format == SubtitleTrack::Format::Ttml) {
            m_plan.subtitleNotes.push_back(SubtitleNote(track, "TTML is not converted"));
            continue;
        }
        HlsPart file;
        file.uri = track.uri;
        m_plan.subtitles.push_back({std::move(track), {std::move(file)}, false});
    }
}

void StreamPlanLoader::ReadMaster(const HlsPlaylist &master)
{
    if (m_plan.soundOnly) {
        ReadMasterForSound(master);
        return;
    }
    const std::optional<HlsVariant> variant = ChooseHlsVariant(master.variants, m_quality);
    const std::optional<HlsRendition> sound = ChooseHlsRendition(master.renditions, variant->audioGroup, m_language);
    // Without an address of its own, the sound is inside the variant.
    const bool separateSound = sound && !sound->uri.empty();
    m_plan.tracks.resize(separateSound ? 2 : 1);
    Fetch(Role::Picture, variant->uri);
    if (separateSound)
        Fetch(Role::Sound, sound->uri);
    FetchSubtitles(master, *variant);
}

// The sound rendition of the richest variant that has one with its own playlist; without
// any, the smallest variant, whose sound is taken out of it.
void StreamPlanLoader::ReadMasterForSound(const HlsPlaylist &master)
{
    std::set<std::string> separate; // the groups with a sound playlist of their own
    for (const HlsRendition &rendition : master.renditions)
        if (!rendition.uri.empty())
            separate.insert(rendition.groupId);
    std::vector<HlsVariant> leading;
    for (const HlsVariant &variant : master.variants)
        if (separate.contains(variant.audioGroup))
            leading.push_back(variant);
    m_plan.tracks.resize(1);
    if (const std::optional<HlsVariant> richest = ChooseHlsVariant(leading, vqBestAvailable)) {
        const std::optional<HlsRendition> sound = ChooseHlsRendition(master.renditions, richest->audioGroup, m_language);
        if (sound && !sound->uri.empty()) {
            Fetch(Role::Sound, sound->uri);
            return;
        }
    }
    Fetch(Role::Picture, ChooseHlsVariant(master.variants, vqNormal)->uri);
}

void StreamPlanLoader::FetchSubtitles(const HlsPlaylist &master, const HlsVariant &variant)
{
    const std::vector<SubtitleTrack> tracks = HlsSubtitleTracks(master.subtitles, variant.subtitleGroup);
    std::vector<SubtitleCandidate> candidates;
    for (const SubtitleTrack &track : tracks)
        candidates.push_back({track.language, track.isDefault});
    for (const std::size_t chosen : ChooseSubtitles(candidates, m_subtitleChoice, m_language)) {
        const std::size_t index = m_plan.subtitles.size();
        m_plan.subtitles.push_back({tracks[chosen], {}, true});
        auto fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, tracks[chosen].uri, m_attempts);
        fetch->SetSizeLimit(SubtitleTextLimit);
        connect(fetch.get(), &RetryingFetch::done, this,
                [this, index](const TransferResult &result) { OnSubtitleFetched(index, result); });
        RetryingFetch &started = *fetch;
        m_subtitleFetches.push_back(std::move(fetch));
        started.Start();
    }
}

void StreamPlanLoader::OnSubtitleFetched(std::size_t index, const TransferResult &result)
{
    if (!m_failure) {
        StreamPlan::Subtitle &subtitle = m_plan.subtitles[index];
        RetryingFetch &fetch = *m_subtitleFetches[index];
        if (result.outcome != Outcome::Finished) {
            m_plan.subtitleNotes.push_back(SubtitleNote(subtitle.track, result.reason));
        } else {
            HlsPlaylist playlist = ParseHlsPlaylist(fetch.TakeData(), fetch.FinalUrl());
            if (playlist.kind == HlsPlaylist::Kind::Media && playlist.live)
                m_plan.subtitleNotes.push_back(SubtitleNote(subtitle.track, "a live stream's subtitles are not recorded"));
            else if (playlist.kind == HlsPlaylist::Kind::Media)
                subtitle.parts = std::move(playlist.parts);
            else
                m_plan.subtitleNotes.push_back(
                    SubtitleNote(subtitle.track, playlist.failure.empty() ? "No segments in playlist" : playlist.failure));
        }
    }
    EndWhenQuiet();
}

void StreamPlanLoader::ReadMedia(Role role, HlsPlaylist &playlist)
{
    switch (playlist.kind) {
    case HlsPlaylist::Kind::Master:
        // One level only: a variant that is a master again would lead nowhere.
        Fail({Outcome::Failed, "No stream in playlist"});
        return;
    case HlsPlaylist::Kind::Invalid:
        Fail({Outcome::Failed, role == Role::Sound ? "Sound playlist: " + playlist.failure : playlist.failure});
        return;
    case HlsPlaylist::Kind::Media:
        if (role == Role::Picture)
            m_plan.extension = m_plan.Joined() ? ".mp4" : playlist.Extension();
        // The sound comes last: alone, it is the only track.
        const std::size_t track = role == Role::Picture ? 0 : m_plan.tracks.size() - 1;
        if (playlist.live)
            KeepLive(track, {FetchOf(role)->FinalUrl(), std::move(playlist), ReadHls});
        else
            m_plan.tracks[track] = std::move(playlist.parts);
        return;
    }
}

void StreamPlanLoader::Fail(const TransferResult &result)
{
    if (m_failure)
        return;
    m_failure = result;
    for (RetryingFetch *fetch : {m_address.get(), m_picture.get(), m_sound.get()})
        if (fetch)
            fetch->Abort();
    for (const std::unique_ptr<RetryingFetch> &fetch : m_subtitleFetches)
        fetch->Abort();
    // What a reading still under way finds is not wanted; it is bounded by TextLimit.
    for (std::unique_ptr<OffLoopWork<Text>> &reading : m_readings)
        reading.reset();
}
