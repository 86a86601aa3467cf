#pragma once

#include "core/DashManifest.h"
#include "core/DownloadOptions.h"
#include "core/SubtitleChoice.h"
#include "net/RetryingFetch.h"
#include "net/OffLoopWork.h"
#include "net/StreamPlan.h"
#include "net/TransferResult.h"

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class HttpEngine;

// Reads what a stream address leads to: an HLS playlist (a master leads to the variant
// the quality picks and to its sound rendition, both fetched at once) or a DASH manifest
// (by its path or by its answer's type). Each text is read on a pool thread, so a huge
// one never holds up the event loop. The subtitle renditions the choice picks have their
// playlists fetched beside them; one that cannot be read is a note, never a failure.
// For the sound alone only the sound rendition's playlist is read where there is one,
// and no subtitles. A live playlist's (or live DASH manifest's) tracks stay empty, its
// first reading kept for the recording; a live subtitle playlist is a note.
class StreamPlanLoader final : public QObject
{
    Q_OBJECT

public:
    StreamPlanLoader(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent = nullptr);
    ~StreamPlanLoader() override;

    void Start(const std::string &url, TVideoQuality quality, const std::string &localeLanguage,
               const SubtitleChoice &subtitles = {});
    // done(Stopped) follows unless it has already ended.
    void Abort();
    bool IsRunning() const;
    // After done(Finished).
    StreamPlan TakePlan() { return std::move(m_plan); }

signals:
    void done(const TransferResult &result);

private:
    enum class Role { Address, Picture, Sound };
    using Text = std::variant<HlsPlaylist, DashManifest>;

    void Fetch(Role role, const std::string &url);
    std::unique_ptr<RetryingFetch> &FetchOf(Role role);
    std::unique_ptr<OffLoopWork<Text>> &ReadingOf(Role role) { return m_readings[static_cast<std::size_t>(role)]; }
    void OnFetched(Role role, const TransferResult &result);
    void Read(Role role, RetryingFetch &fetch);
    void OnRead(Role role, Text text);
    void EndWhenQuiet();
    void ReadAddress(HlsPlaylist &playlist);
    void KeepLive(std::size_t track, StreamPlan::LiveTrack live);
    void ReadDash(DashManifest &manifest);
    void ReadMaster(const HlsPlaylist &master);
    void ReadMasterForSound(const HlsPlaylist &master);
    void ReadMedia(Role role, HlsPlaylist &playlist);
    void Fail(const TransferResult &result);
    void FetchSubtitles(const HlsPlaylist &master, const HlsVariant &variant);
    void OnSubtitleFetched(std::size_t index, const TransferResult &result);

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    TVideoQuality m_quality = vqNormal;
    std::string m_language;
    SubtitleChoice m_subtitleChoice;
    std::vector<std::unique_ptr<RetryingFetch>> m_subtitleFetches; // by m_plan.subtitles' index
    std::unique_ptr<RetryingFetch> m_address;
    std::unique_ptr<RetryingFetch> m_picture;
    std::unique_ptr<RetryingFetch> m_sound;
    std::array<std::unique_ptr<OffLoopWork<Text>>, 3> m_readings; // by role
    std::optional<TransferResult> m_failure;
    StreamPlan m_plan;
};
