#include "net/StreamPlanLoader.h"

#include "core/DashManifest.h"
#include "core/MediaAnswer.h"
#include "net/ReleaseLater.h"

namespace {

using Outcome = TransferResult::Outcome;

// A playlist or manifest answer past this size is refused.
constexpr std::size_t TextLimit = 16 * 1024 * 1024;

// The saved file's extension when a DASH track is saved as it comes.
std::string DashExtension(const DashTrack &track)
{
    return track.mimeType.find("webm") != std::string::npos ? ".webm" : ".mp4";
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

void StreamPlanLoader::Start(const std::string &url, TVideoQuality quality, const std::string &localeLanguage)
{
    m_quality = quality;
    m_language = localeLanguage;
    m_failure.reset();
    m_plan = {};
    Fetch(Role::Address, url);
}

void StreamPlanLoader::Abort()
{
    if (IsRunning())
        Fail({Outcome::Stopped, {}});
}

bool StreamPlanLoader::IsRunning() const
{
    for (const RetryingFetch *fetch : {m_address.get(), m_picture.get(), m_sound.get()})
        if (fetch && fetch->IsRunning())
            return true;
    return false;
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
        else if (role == Role::Address)
            ReadAddress(fetch);
        else
            ReadMedia(role, fetch);
    }
    // Once every fetch has ended, whatever became of them.
    if (!IsRunning())
        emit done(m_failure.value_or(TransferResult{}));
}

void StreamPlanLoader::ReadAddress(RetryingFetch &fetch)
{
    const std::string text = fetch.TakeData();
    if (IsDashAddress(fetch.Url()) || IsDashAddress(fetch.FinalUrl()) || IsDashAnswer(fetch.AnswerHeader())) {
        ReadDash(text, fetch.FinalUrl());
        return;
    }
    HlsPlaylist playlist = ParseHlsPlaylist(text, fetch.FinalUrl());
    switch (playlist.kind) {
    case HlsPlaylist::Kind::Master:
        ReadMaster(playlist);
        return;
    case HlsPlaylist::Kind::Invalid:
        Fail({Outcome::Failed, playlist.failure});
        return;
    case HlsPlaylist::Kind::Media:
        m_plan.extension = playlist.Extension();
        m_plan.tracks.push_back(std::move(playlist.parts));
        return;
    }
}

void StreamPlanLoader::ReadDash(const std::string &text, const std::string &url)
{
    DashManifest manifest = ParseDashManifest(text, url, m_quality, m_language);
    if (!manifest.failure.empty()) {
        Fail({Outcome::Failed, manifest.failure});
        return;
    }
    for (std::optional<DashTrack> *track : {&manifest.video, &manifest.audio})
        if (*track)
            m_plan.tracks.push_back(std::move((*track)->parts));
    if (m_plan.Joined()) {
        const bool webm = DashExtension(*manifest.video) == ".webm" || DashExtension(*manifest.audio) == ".webm";
        m_plan.extension = webm ? ".mkv" : ".mp4";
    } else {
        m_plan.extension = DashExtension(manifest.video ? *manifest.video : *manifest.audio);
    }
    if (manifest.firstPeriodOnly)
        m_plan.note = "Only the first period is saved";
}

void StreamPlanLoader::ReadMaster(const HlsPlaylist &master)
{
    const std::optional<HlsVariant> variant = ChooseHlsVariant(master.variants, m_quality);
    const std::optional<HlsRendition> sound = ChooseHlsRendition(master.renditions, variant->audioGroup, m_language);
    // Without an address of its own, the sound is inside the variant.
    const bool separateSound = sound && !sound->uri.empty();
    m_plan.tracks.resize(separateSound ? 2 : 1);
    Fetch(Role::Picture, variant->uri);
    if (separateSound)
        Fetch(Role::Sound, sound->uri);
}

void StreamPlanLoader::ReadMedia(Role role, RetryingFetch &fetch)
{
    HlsPlaylist playlist = ParseHlsPlaylist(fetch.TakeData(), fetch.FinalUrl());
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
        m_plan.tracks[role == Role::Picture ? 0 : 1] = std::move(playlist.parts);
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
}
