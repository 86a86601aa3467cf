#include "app/TerminalRun.h"

#include "app/ResultLines.h"
#include "app/TerminalProgress.h"
#include "app/TerminalPrompts.h"
#include "app/SignalWatch.h"
#include "core/ExtractionRules.h"
#include "core/FileName.h"
#include "core/GenericPageRules.h"
#include "core/VideoUrl.h"
#include "net/LocalText.h"

#include <algorithm>

namespace {

const QString NotAVideoAddress = QStringLiteral("Not a video page or web address");
const QString StoppedReason = QStringLiteral("Stopped");

std::string UnreadablePageReason(const std::string &url)
{
    return "Unable get html from " + url;
}

} // namespace

TerminalRun::TerminalRun(DownloadSession &session, const TerminalPrompts &prompts, ResultLines &results,
                         TerminalProgress *progress, DownloadJob job, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_prompts(prompts)
    , m_results(results)
    , m_progress(progress)
    , m_job(std::move(job))
{
    connect(&session, &DownloadSession::pageDispatched, this, &TerminalRun::OnDispatched);
    connect(&session, &DownloadSession::pageEnded, this, &TerminalRun::OnPageEnded);
    connect(&session, &DownloadSession::listCompleted, this, &TerminalRun::OnListCompleted);
    connect(&session, &DownloadSession::ageGateReached, this, [this] { SkipStuckPage(std::string(AgeGateMessage)); });
    connect(&session, &DownloadSession::closeRequested, this, [this] { SkipStuckPage({}); });
}

void TerminalRun::Start(const QStringList &addresses, const std::vector<StoredRow> &kept)
{
    std::vector<std::size_t> pages;
    for (const QString &address : addresses) {
        const std::string url = NormalizeVideoUrl(ToBytes(address));
        if (!IsSupportedVideoUrl(url) && !IsGenericPageUrl(url)) {
            ClearProgress();
            m_results.Failed(address, NotAVideoAddress);
            m_anyFailed = true;
            continue;
        }
        const auto [known, added] = m_pageOf.try_emplace(url, m_pages.size());
        if (added) {
            m_pages.push_back({url, {}, false});
            pages.push_back(known->second);
            ++m_openPages;
        }
        m_pages[known->second].addresses.append(address);
    }
    if (m_openPages == 0)
        Finish();
    else if (pages = Restore(std::move(pages), kept); !pages.empty())
        StartJob(std::move(pages));
}

std::vector<std::size_t> TerminalRun::Restore(std::vector<std::size_t> pages, const std::vector<StoredRow> &kept)
{
    const std::string folder = IncludeTrailingPathDelimiter(m_job.outputFolder);
    std::vector<StoredRow> restored;
    for (const StoredRow &row : kept) {
        const auto known = m_pageOf.find(row.pageUrl);
        const auto page = known == m_pageOf.end() ? pages.end() : std::find(pages.begin(), pages.end(), known->second);
        if (row.folder != folder || row.mediaUrl.empty() || page == pages.end())
            continue;
        // Given again, so tried again, even after a failure.
        StoredRow waiting = row;
        waiting.state = StoredRow::State::Waiting;
        restored.push_back(std::move(waiting));
        pages.erase(page);
    }
    m_session.RestoreBatch(restored, m_job.visitorCookie);
    return pages;
}

void TerminalRun::StartJob(std::vector<std::size_t> pages)
{
    m_jobPages = std::move(pages);
    m_dispatched = 0;
    DownloadJob job = m_job;
    for (const std::size_t page : m_jobPages)
        job.urls.push_back(m_pages[page].url);
    m_session.StartJob(std::move(job));
}

void TerminalRun::OnDispatched()
{
    ++m_dispatched;
}

void TerminalRun::OnPageEnded(const DownloadSession::PageEnd &end)
{
    const auto known = m_pageOf.find(end.pageUrl);
    if (known == m_pageOf.end() || m_pages[known->second].ended)
        return;
    Page &page = m_pages[known->second];
    switch (end.result.outcome) {
    case TransferResult::Outcome::Finished:
        ClearProgress();
        for (const QString &address : page.addresses)
            m_results.Saved(address, ToWidgetText(end.path), end.bytes);
        End(page);
        break;
    case TransferResult::Outcome::Failed:
        Fail(page, ToWidgetText(end.result.reason));
        break;
    case TransferResult::Outcome::Stopped:
        // Nothing but Ctrl-C stops a transfer here, or a stream's file kept under its new name.
        Fail(page, m_interrupted || m_prompts.LastKept().empty() ? StoppedReason
                                                                 : ToWidgetText(KeptFileReason(m_prompts.LastKept())));
        break;
    }
    if (m_interruptSettled && m_session.Batch().RunningCount() == 0)
        SettleInterrupt();
}

void TerminalRun::SkipStuckPage(const std::string &reason)
{
    if (m_dispatched >= m_jobPages.size())
        return;
    Page &stuck = m_pages[m_jobPages[m_dispatched]];
    Fail(stuck, ToWidgetText(reason.empty() ? UnreadablePageReason(stuck.url) : reason));
    std::vector<std::size_t> later(m_jobPages.begin() + std::ptrdiff_t(m_dispatched) + 1, m_jobPages.end());
    if (later.empty() || m_interrupted)
        return;
    // Not from inside the ended run's own signal: a new job replaces that run.
    QMetaObject::invokeMethod(
        this, [this, later = std::move(later)]() mutable { StartJob(std::move(later)); }, Qt::QueuedConnection);
}

// Every page of the run was handed on, unless the rules failed on one; that page and the
// rest of the run were never carried out.
void TerminalRun::OnListCompleted()
{
    if (m_interrupted)
        return;
    for (std::size_t at = m_dispatched; at < m_jobPages.size(); ++at) {
        Page &page = m_pages[m_jobPages[at]];
        Fail(page, ToWidgetText(UnreadablePageReason(page.url)));
    }
    m_dispatched = m_jobPages.size();
}

void TerminalRun::Interrupt()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    m_session.StopJob();
    m_session.Batch().AbortAll();
    // Pages the run handed on before it stopped may still start their transfers.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_session.Batch().AbortAll();
            m_interruptSettled = true;
            if (m_session.Batch().RunningCount() == 0)
                SettleInterrupt();
        },
        Qt::QueuedConnection);
}

// Every transfer has ended: what was not saved failed.
void TerminalRun::SettleInterrupt()
{
    for (Page &page : m_pages) {
        if (!page.ended)
            Fail(page, StoppedReason);
    }
    Finish();
}

void TerminalRun::Fail(Page &page, const QString &reason)
{
    ClearProgress();
    for (const QString &address : page.addresses)
        m_results.Failed(address, reason);
    m_anyFailed = true;
    End(page);
}

void TerminalRun::End(Page &page)
{
    page.ended = true;
    if (--m_openPages == 0)
        Finish();
}

void TerminalRun::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    ClearProgress();
    emit finished(m_interrupted ? SignalWatch::InterruptedStatus : m_anyFailed ? 1 : 0);
}

void TerminalRun::ClearProgress()
{
    if (m_progress)
        m_progress->Clear();
}
