#include "net/MediaDownload.h"

#include "core/DashManifest.h"
#include "core/HlsPlaylist.h"
#include "core/ResumeRules.h"
#include "core/UrlHost.h"
#include "net/HttpEngine.h"
#include "net/MediaFile.h"
#include "net/RangeFile.h"

MediaDownload::MediaDownload(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_file(engine, clock)
    , m_parts(engine, clock)
    , m_stream(engine, clock)
{
    // Only while the host has connections to spare: a row of a full batch keeps its one
    // answer rather than dropping it for parts that would wait.
    m_file.SetPartsCheck([this](std::int64_t total, const std::string &) {
        return total >= PartsFromSize && m_engine.Hosts().HasFree(m_host);
    });
    connect(&m_file, &SingleTransfer::progressChanged, this, [this] {
        if (!m_file.AnsweredWithPlaylist() && !m_file.PartsHandOver())
            emit progressChanged();
    });
    connect(&m_file, &SingleTransfer::finished, this, &MediaDownload::OnFileFinished);
    connect(&m_parts, &SegmentedTransfer::progressChanged, this, &MediaDownload::progressChanged);
    connect(&m_parts, &SegmentedTransfer::finished, this, &MediaDownload::finished);
    connect(&m_stream, &StreamTransfer::progressChanged, this, &MediaDownload::progressChanged);
    connect(&m_stream, &StreamTransfer::nameNeeded, this, &MediaDownload::nameNeeded);
    connect(&m_stream, &StreamTransfer::targetChanged, this, &MediaDownload::targetChanged);
    connect(&m_stream, &StreamTransfer::finished, this, &MediaDownload::finished);
    connect(&m_file, &SingleTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
    connect(&m_stream, &StreamTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
}

MediaDownload::~MediaDownload()
{
    EndWaiting();
    GiveConnection();
}

void MediaDownload::SetInactivityTimeout(int seconds)
{
    m_file.SetInactivityTimeout(seconds);
    m_parts.SetInactivityTimeout(seconds);
    m_stream.SetInactivityTimeout(seconds);
}

void MediaDownload::SetUserAgent(const std::string &agent)
{
    m_file.SetUserAgent(agent);
    m_parts.SetUserAgent(agent);
    m_stream.SetUserAgent(agent);
}

void MediaDownload::SetMayReplace(bool mayReplace)
{
    m_file.SetMayReplace(mayReplace);
    m_parts.SetMayReplace(mayReplace);
    m_stream.SetMayReplace(mayReplace);
}

void MediaDownload::SetRetryUnit(std::chrono::milliseconds unit)
{
    m_file.SetRetryUnit(unit);
    m_parts.SetRetryUnit(unit);
}

void MediaDownload::SetBrowserContext(const BrowserContext &browser)
{
    m_fromBrowser = browser != BrowserContext();
    m_file.SetBrowserContext(browser);
    m_parts.SetBrowserContext(browser);
    m_stream.SetBrowserContext(browser);
}

void MediaDownload::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                          const ResumePoint &resume)
{
    m_resume = resume;
    m_streaming = IsHlsAddress(url) || IsDashAddress(url);
    m_inParts = false;
    m_url = url;
    m_targetPath = targetPath;
    m_visitorCookie = visitorCookie;
    m_stopped = false;
    if (m_streaming) {
        m_stream.Start(url, targetPath, visitorCookie, resume);
        return;
    }
    // Only the part kept is written: the file is fetched whole and cut.
    if (m_soundOnly || m_sectioned) {
        m_streaming = true;
        m_stream.StartFile(url, targetPath, visitorCookie, resume);
        return;
    }
    m_host = HostOf(url);
    if (m_engine.Hosts().TryTake(m_host))
        StartFile();
    else
        m_ticket = m_engine.Hosts().Wait(m_host, [this] {
            m_ticket = 0;
            StartFile();
        });
}

// With a connection to the host held: what an earlier run left in parts goes on in parts.
void MediaDownload::StartFile()
{
    m_holding = true;
    if (std::optional<RangeRecord> earlier = RangeFile::EarlierRecord(m_engine.Disk(), m_targetPath)) {
        StartParts(std::move(*earlier));
        return;
    }
    // A .part written in parts has holes wherever its record is gone: it is never taken
    // up as one piece, and a stale record must not speak for the new file.
    RangeFile::DropRecord(m_engine.Disk(), m_targetPath);
    m_file.Start(m_url, m_targetPath, m_visitorCookie, m_resume);
}

// The held connection goes on with the parts.
void MediaDownload::StartParts(RangeRecord record)
{
    m_holding = false;
    m_inParts = true;
    m_parts.Start(m_url, m_targetPath, m_visitorCookie, std::move(record), m_engine.Hosts().PerHost());
    // From now on only the record beside the .part may say what it holds.
    emit checkpointChanged();
}

void MediaDownload::OnFileFinished(const TransferResult &result)
{
    if (m_file.PartsHandOver() && !m_stopped) {
        StartParts(*m_file.PartsHandOver());
        return;
    }
    GiveConnection();
    // An address that answered with a playlist is a stream after all.
    if (m_stopped) {
        emit finished({TransferResult::Outcome::Stopped, {}});
        return;
    }
    // The host that refused a job from the browser is named: the user signed in there.
    if (m_fromBrowser && result.outcome == TransferResult::Outcome::Failed && m_file.StatusCode() >= 400) {
        emit finished({TransferResult::Outcome::Failed,
                       "HTTP " + std::to_string(m_file.StatusCode()) + " from " + m_host});
        return;
    }
    if (!m_file.AnsweredWithPlaylist()) {
        emit finished(result);
        return;
    }
    m_streaming = true;
    m_stream.Start(m_url, m_targetPath, m_visitorCookie, m_resume);
}

void MediaDownload::EndWaiting()
{
    if (m_ticket != 0)
        m_engine.Hosts().Cancel(m_ticket);
    m_ticket = 0;
}

void MediaDownload::GiveConnection()
{
    if (m_holding)
        m_engine.Hosts().Give(m_host);
    m_holding = false;
}

void MediaDownload::Decline(const std::string &reason)
{
    m_stopped = true;
    m_stream.Stop(reason);
}

void MediaDownload::Stop()
{
    m_stopped = true;
    if (m_ticket != 0) {
        EndWaiting();
        // Ends from the event loop, as a running transfer's stop does.
        QMetaObject::invokeMethod(
            this, [this] { emit finished({TransferResult::Outcome::Stopped, {}}); }, Qt::QueuedConnection);
    } else if (m_streaming) {
        m_stream.Stop();
    } else if (m_inParts) {
        m_parts.Stop();
    } else {
        m_file.Stop();
    }
}

bool MediaDownload::IsRunning() const
{
    if (m_ticket != 0)
        return true;
    if (m_streaming)
        return m_stream.IsRunning();
    return m_inParts ? m_parts.IsRunning() : m_file.IsRunning();
}

const TransferProgress &MediaDownload::Progress() const
{
    if (m_streaming)
        return m_stream.Progress();
    return m_inParts ? m_parts.Progress() : m_file.Progress();
}

const std::string &MediaDownload::TargetPath() const
{
    return m_streaming ? m_stream.TargetPath() : m_targetPath;
}

ResumePoint MediaDownload::Checkpoint() const
{
    if (m_streaming)
        return m_stream.Checkpoint();
    if (m_inParts)
        return {{}, m_parts.Progress().Total(), {}};
    return m_file.Checkpoint();
}

bool MediaDownload::AddressExpired() const
{
    return !m_streaming && IsExpiredAnswer(m_file.StatusCode());
}

std::vector<std::string> MediaDownload::LeftoverFiles(const std::string &targetPath)
{
    std::vector<std::string> files{MediaFile::PartPathOf(targetPath), RangeFile::RecordPathOf(targetPath)};
    for (const std::size_t track : {0U, 1U})
        files.push_back(MediaFile::PartPathOf(StreamTransfer::TrackPathOf(targetPath, track)));
    return files;
}
