#include "net/MediaDownload.h"

#include "core/DashManifest.h"
#include "core/HlsPlaylist.h"
#include "core/ResumeRules.h"

MediaDownload::MediaDownload(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_file(engine, clock)
    , m_stream(engine, clock)
{
    connect(&m_file, &SingleTransfer::progressChanged, this, [this] {
        if (!m_file.AnsweredWithPlaylist())
            emit progressChanged();
    });
    connect(&m_file, &SingleTransfer::finished, this, &MediaDownload::OnFileFinished);
    connect(&m_stream, &StreamTransfer::progressChanged, this, &MediaDownload::progressChanged);
    connect(&m_stream, &StreamTransfer::targetChanged, this, &MediaDownload::targetChanged);
    connect(&m_stream, &StreamTransfer::finished, this, &MediaDownload::finished);
    connect(&m_file, &SingleTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
    connect(&m_stream, &StreamTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
}

void MediaDownload::SetInactivityTimeout(int seconds)
{
    m_file.SetInactivityTimeout(seconds);
    m_stream.SetInactivityTimeout(seconds);
}

void MediaDownload::SetUserAgent(const std::string &agent)
{
    m_file.SetUserAgent(agent);
    m_stream.SetUserAgent(agent);
}

void MediaDownload::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                          const ResumePoint &resume)
{
    m_resume = resume;
    m_streaming = IsHlsAddress(url) || IsDashAddress(url);
    m_url = url;
    m_targetPath = targetPath;
    m_visitorCookie = visitorCookie;
    m_stopped = false;
    if (m_streaming)
        m_stream.Start(url, targetPath, visitorCookie, resume);
    else
        m_file.Start(url, targetPath, visitorCookie, resume);
}

void MediaDownload::OnFileFinished(const TransferResult &result)
{
    // An address that answered with a playlist is a stream after all.
    if (!m_file.AnsweredWithPlaylist() || m_stopped) {
        emit finished(m_stopped ? TransferResult{TransferResult::Outcome::Stopped, {}} : result);
        return;
    }
    m_streaming = true;
    m_stream.Start(m_url, m_targetPath, m_visitorCookie, m_resume);
}

void MediaDownload::Stop()
{
    m_stopped = true;
    if (m_streaming)
        m_stream.Stop();
    else
        m_file.Stop();
}

bool MediaDownload::IsRunning() const
{
    return m_streaming ? m_stream.IsRunning() : m_file.IsRunning();
}

const TransferProgress &MediaDownload::Progress() const
{
    return m_streaming ? m_stream.Progress() : m_file.Progress();
}

const std::string &MediaDownload::TargetPath() const
{
    return m_streaming ? m_stream.TargetPath() : m_targetPath;
}

ResumePoint MediaDownload::Checkpoint() const
{
    return m_streaming ? m_stream.Checkpoint() : m_file.Checkpoint();
}

bool MediaDownload::AddressExpired() const
{
    return !m_streaming && IsExpiredAnswer(m_file.StatusCode());
}
