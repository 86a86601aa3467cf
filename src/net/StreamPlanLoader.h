#pragma once

#include "core/DownloadOptions.h"
#include "net/RetryingFetch.h"
#include "net/StreamPlan.h"
#include "net/TransferResult.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

class HttpEngine;

// Reads what a stream address leads to: an HLS playlist (a master leads to the variant
// the quality picks and to its sound rendition, both fetched at once) or a DASH manifest
// (by its path or by its answer's type).
class StreamPlanLoader final : public QObject
{
    Q_OBJECT

public:
    StreamPlanLoader(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent = nullptr);
    ~StreamPlanLoader() override;

    void Start(const std::string &url, TVideoQuality quality, const std::string &localeLanguage);
    // done(Stopped) follows unless it has already ended.
    void Abort();
    bool IsRunning() const;
    // After done(Finished).
    StreamPlan TakePlan() { return std::move(m_plan); }

signals:
    void done(const TransferResult &result);

private:
    enum class Role { Address, Picture, Sound };

    void Fetch(Role role, const std::string &url);
    std::unique_ptr<RetryingFetch> &FetchOf(Role role);
    void OnFetched(Role role, const TransferResult &result);
    void ReadAddress(RetryingFetch &fetch);
    void ReadDash(const std::string &text, const std::string &url);
    void ReadMaster(const HlsPlaylist &master);
    void ReadMedia(Role role, RetryingFetch &fetch);
    void Fail(const TransferResult &result);

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    TVideoQuality m_quality = vqNormal;
    std::string m_language;
    std::unique_ptr<RetryingFetch> m_address;
    std::unique_ptr<RetryingFetch> m_picture;
    std::unique_ptr<RetryingFetch> m_sound;
    std::optional<TransferResult> m_failure;
    StreamPlan m_plan;
};
