/*
 * Routes one download to one of three transfers: a single GET, a fetch in parts, or a stream. The
 * address gives a first guess, and the single GET's answer may still turn the job into parts or a
 * stream. m_streaming, m_inParts and m_addsExtras record the current stage, and Stop, IsRunning
 * and Progress follow them. A plain file holds a connection of its host before it starts, and
 * passes through EndFile, where the page's extras may be added before finished is emitted.
 */
#include "net/MediaDownload.h"

#include "core/DashManifest.h"
#include "core/HlsPlaylist.h"
#include "core/ResumeRules.h"
#include "core/UrlHost.h"
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "net/MediaFile.h"
#include "net/MediaRequest.h"
#include "net/PlainFileExtras.h"
#include "net/RangeFile.h"

#include <QLocale>

MediaDownload::MediaDownload(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_file(engine, clock)
    , m_parts(engine, clock)
    , m_stream(engine, clock)
    , m_language(QLocale::system().name().toStdString())
    , m_userAgent(SingleTransferAgent)
    , m_inactivityTimeout(SingleTransfer::InactivityTimeoutSeconds)
{
    // Only while the host has connections to spare: a row of a full batch keeps its one
    // answer rather than dropping it for parts that would wait.
    m_file.SetPartsCheck([this](std::int64_t total, const std::string &) {
        // The size bound is inclusive: 16777216 bytes may go in parts, 16777215 stay with the
        // single GET.
        return total >= PartsFromSize && m_engine.Hosts().HasFree(m_host);
    });
    // Muted once the answer is a playlist or goes over to parts: what the single transfer counted
    // then is not the progress of the download.
    connect(&m_file, &SingleTransfer::progressChanged, this, [this] {
        if (!m_file.AnsweredWithPlaylist() && !m_file.PartsHandOver())
            emit progressChanged();
    });
    connect(&m_file, &SingleTransfer::finished, this, &MediaDownload::OnFileFinished);
    connect(&m_parts, &SegmentedTransfer::progressChanged, this, &MediaDownload::progressChanged);
    // The parts end through EndFile, as the single file does, so that the page's extras can be
    // added. A stream's end is passed straight on.
    connect(&m_parts, &SegmentedTransfer::finished, this, &MediaDownload::EndFile);
    connect(&m_stream, &StreamTransfer::progressChanged, this, &MediaDownload::progressChanged);
    connect(&m_stream, &StreamTransfer::nameNeeded, this, &MediaDownload::nameNeeded);
    connect(&m_stream, &StreamTransfer::targetChanged, this, &MediaDownload::targetChanged);
    connect(&m_stream, &StreamTransfer::finished, this, &MediaDownload::finished);
    connect(&m_file, &SingleTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
    connect(&m_stream, &StreamTransfer::checkpointChanged, this, &MediaDownload::checkpointChanged);
}

MediaDownload::~MediaDownload()
{
    // The waiting callback captures this, so the wait is cancelled before the object goes.
    EndWaiting();
    GiveConnection();
}

void MediaDownload::SetInactivityTimeout(int seconds)
{
    m_inactivityTimeout = seconds;
    m_file.SetInactivityTimeout(seconds);
    m_parts.SetInactivityTimeout(seconds);
    m_stream.SetInactivityTimeout(seconds);
}

void MediaDownload::SetUserAgent(const std::string &agent)
{
    m_userAgent = agent;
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
    m_browser = browser;
    m_file.SetBrowserContext(browser);
    m_parts.SetBrowserContext(browser);
    m_stream.SetBrowserContext(browser);
}

void MediaDownload::SetPageFacts(PageFacts facts, bool embed)
{
    // Copied before the move below: EndFile still needs the facts for a plain file.
    m_facts = facts;
    m_embed = embed;
    m_stream.SetPageFacts(std::move(facts), embed);
}

void MediaDownload::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                          const ResumePoint &resume)
{
    m_addsExtras = false;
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
        // Set although the address is a plain file's, because the stream transfer does the work:
        // Stop, Progress, TargetPath and Checkpoint must ask it.
        m_streaming = true;
        m_stream.StartFile(url, targetPath, visitorCookie, resume);
        return;
    }
    m_host = HostOf(url);
    // Either the connection is had at once, or m_ticket stays non-zero while waiting, which makes
    // IsRunning true before any transfer has begun.
    if (m_engine.Hosts().TryTake(m_host))
        StartFile();
    else
        m_ticket = m_engine.Hosts().Wait(m_host, [this] {
            // Cleared before the start, so that a later Stop goes to the running transfer and does
            // not cancel a wait that is over.
            m_ticket = 0;
            StartFile();
        });
}

// With a connection to the host held: what an earlier run left in parts goes on in parts.
void MediaDownload::StartFile()
{
    // Noted before anything else, so that whichever way the file ends, GiveConnection knows there
    // is one to return.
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
    // Cleared without Give: the connection passes to the parts, and returning it here or in the
    // destructor would count it twice.
    m_holding = false;
    m_inParts = true;
    m_parts.Start(m_url, m_targetPath, m_visitorCookie, std::move(record), m_engine.Hosts().PerHost());
    // From now on only the record beside the .part may say what it holds.
    emit checkpointChanged();
}

void MediaDownload::OnFileFinished(const TransferResult &result)
{
    // A stop that arrives as the file is handed over wins: no parts are started, and the code
    // below returns the connection and reports Stopped.
    if (m_file.PartsHandOver() && !m_stopped) {
        StartParts(*m_file.PartsHandOver());
        return;
    }
    // The single GET is over, so its connection goes back before a stream or the extras begin.
    GiveConnection();
    // An address that answered with a playlist is a stream after all.
    if (m_stopped) {
        EndFile({TransferResult::Outcome::Stopped, {}});
        return;
    }
    // The host that refused a job from the browser is named: the user signed in there.
    if (m_browser != BrowserContext() && result.outcome == TransferResult::Outcome::Failed && m_file.StatusCode() >= 400) {
        // A 403, for instance, gives "HTTP 403 from " and the host. Failures with a status below
        // 400 keep the transfer's own reason.
        EndFile({TransferResult::Outcome::Failed, "HTTP " + std::to_string(m_file.StatusCode()) + " from " + m_host});
        return;
    }
    if (!m_file.AnsweredWithPlaylist()) {
        EndFile(result);
        return;
    }
    // Set before the start, so that signals emitted while the stream starts already find Progress
    // and TargetPath answering for it.
    m_streaming = true;
    m_stream.Start(m_url, m_targetPath, m_visitorCookie, m_resume);
}

// A saved plain file takes what its page adds to it, when it adds anything.
void MediaDownload::EndFile(const TransferResult &result)
{
    std::vector<SubtitleTrack> tracks;
    std::vector<SubtitleCandidate> candidates;
    // The candidates keep the order of the page's subtitles, so an index chosen among them is also
    // an index into m_facts.subtitles.
    for (const SubtitleTrack &track : m_facts.subtitles)
        candidates.push_back({track.language, track.isDefault});
    for (const std::size_t chosen : ChooseSubtitles(candidates, m_subtitles, m_language))
        tracks.push_back(m_facts.subtitles[chosen]);
    // A file that did not finish, or was stopped, is reported as it is. The question whether there
    // is anything to add comes last, once the cheap conditions hold.
    if (result.outcome != TransferResult::Outcome::Finished || m_stopped || !m_embed
        || !PlainFileExtras::Adds(m_targetPath, m_facts, tracks)) {
        emit finished(result);
        return;
    }
    // The snapshot must come before the flag: with m_addsExtras set, Progress() returns
    // m_extrasProgress itself, and the finished transfer's figures would be lost.
    m_extrasProgress = Progress();
    m_addsExtras = true;
    m_extrasProgress.SetNote("Adding the page's title, cover and subtitles\u2026");
    m_extras = std::make_unique<PlainFileExtras>(m_engine, RequestSetup());
    // The result is captured by value, as the reference is gone by the time the extras are done.
    // It is passed on unchanged: how the extras fared shows only in the note.
    connect(m_extras.get(), &PlainFileExtras::done, this, [this, result] {
        m_extrasProgress.SetNote(m_extras->Notes());
        emit progressChanged();
        emit finished(result);
    });
    m_extras->Start(m_targetPath, m_facts, tracks);
    emit progressChanged();
}

RetryingFetch::Setup MediaDownload::RequestSetup() const
{
    // Everything is captured by copy, so the setup does not depend on this object and later setter
    // calls do not alter requests already planned.
    return [agent = m_userAgent, cookie = m_visitorCookie, browser = m_browser,
            timeout = m_inactivityTimeout](HttpTransfer &transfer, const std::string &url) {
        ConfigureMediaRequest(transfer, url, agent.c_str(), cookie, browser);
        transfer.SetInactivityTimeout(timeout);
    };
}

void MediaDownload::EndWaiting()
{
    if (m_ticket != 0)
        m_engine.Hosts().Cancel(m_ticket);
    m_ticket = 0;
}

void MediaDownload::GiveConnection()
{
    // Does nothing when no connection is held, so both the end of the file and the destructor may
    // call it.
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
    // The extras are asked first: m_streaming and m_inParts still describe the transfer that
    // fetched the file, which has already ended.
    if (m_extras && m_extras->IsRunning()) {
        m_extras->Stop();
    } else if (m_ticket != 0) {
        // No transfer exists yet that could report an end, so finished is emitted from here.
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
    if (m_ticket != 0 || (m_extras && m_extras->IsRunning()))
        return true;
    if (m_streaming)
        return m_stream.IsRunning();
    return m_inParts ? m_parts.IsRunning() : m_file.IsRunning();
}

const TransferProgress &MediaDownload::Progress() const
{
    // Stays in force after the extras are done, so their notes remain readable until the next
    // Start clears the flag.
    if (m_addsExtras)
        return m_extrasProgress;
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
    // For a stream, m_file's status says nothing about the stream's own requests, so the answer is
    // no.
    return !m_streaming && IsExpiredAnswer(m_file.StatusCode());
}

std::vector<std::string> MediaDownload::LeftoverFiles(const std::string &targetPath)
{
    // Four names whether or not the files exist: for "a.mp4" these are "a.mp4.part", its record,
    // and the .part of each of the two tracks.
    std::vector<std::string> files{MediaFile::PartPathOf(targetPath), RangeFile::RecordPathOf(targetPath)};
    for (const std::size_t track : {0U, 1U})
        files.push_back(MediaFile::PartPathOf(StreamTransfer::TrackPathOf(targetPath, track)));
    return files;
}
