/*
 * Turns the session's page and list events into result lines for a job's addresses, and into one
 * exit status. Start files the addresses under their pages; OnPageEnded and OnListTaken then close
 * those pages one by one, and a list may add more. m_openPages counts the pages not yet ended, and
 * Finish runs when it falls to zero. An interrupt takes another way there: SettleInterrupt fails
 * what is still open once the session has no running transfer.
 */
#include "app/TerminalRun.h"

#include "app/ResultLines.h"
#include "app/TerminalProgress.h"
#include "app/SignalWatch.h"
#include "net/LocalText.h"

#include <cstdio>

namespace {

const QString NotAVideoAddress = QStringLiteral("Not a video page or web address");
const QString StoppedReason = QStringLiteral("Stopped");

} // namespace

TerminalRun::TerminalRun(DownloadSession &session, ResultLines &results, TerminalProgress *progress, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_results(results)
    , m_progress(progress)
{
    connect(&session, &DownloadSession::pageEnded, this, &TerminalRun::OnPageEnded);
    connect(&session, &DownloadSession::listTaken, this, &TerminalRun::OnListTaken);
}

void TerminalRun::Start(const DownloadJob &job)
{
    // Kept for OnListTaken, which runs after this call and has no job at hand.
    m_listOnly = job.lists && job.lists->listOnly;
    for (const DownloadJob::Given &given : job.given) {
        const QString address = ToWidgetText(given.address);
        if (given.page.empty()) {
            ClearProgress();
            m_results.Failed(address, NotAVideoAddress);
            m_anyFailed = true;
            continue;
        }
        // Two addresses naming one page make one entry with two addresses: the page counts once in
        // m_openPages, and its end gives two result lines.
        const auto [page, added] = m_pages.try_emplace(given.page);
        if (added)
            ++m_openPages;
        page->second.addresses.append(address);
    }
    // With no page to wait for, no event would ever bring the run to its end, so it ends here.
    if (m_openPages == 0)
        Finish();
    else if (!job.urls.empty())
        m_session.StartJob(job);
}

void TerminalRun::OnPageEnded(const DownloadSession::PageEnd &end)
{
    // Ends of pages this run did not ask for, and second ends of the same page, are passed over; a
    // second one would lower m_openPages twice.
    const auto known = m_pages.find(end.pageUrl);
    if (known == m_pages.end() || known->second.ended)
        return;
    Page &page = known->second;
    switch (end.result.outcome) {
    case TransferResult::Outcome::Finished:
        ClearProgress();
        for (const QString &address : page.addresses)
            m_results.Saved(address, ToWidgetText(end.path), end.bytes);
        // What a saved file lacks (a recording's gaps) is told beside it.
        if (!end.result.reason.empty())
            std::fprintf(stderr, "quillmark: %s: %s\n", end.pageUrl.c_str(), end.result.reason.c_str());
        End(page);
        break;
    case TransferResult::Outcome::Failed:
        Fail(page, ToWidgetText(end.result.reason));
        break;
    case TransferResult::Outcome::Stopped:
        // Nothing but Ctrl-C stops a transfer here, or a stream's file kept under its new name.
        Fail(page, m_interrupted || end.result.reason.empty() ? StoppedReason : ToWidgetText(end.result.reason));
        break;
    }
    // After an interrupt, the last transfer to end settles the run; until then open pages stay
    // open so that a late success is still told as saved.
    if (m_interruptSettled && m_session.RunningCount() == 0)
        SettleInterrupt();
}

// The list's page ends without a line of its own: each item has one, an item saved by an
// earlier run a skipped one (which fails nothing), or, when the run only lists, the item.
void TerminalRun::OnListTaken(const DownloadSession::ListTaken &list)
{
    const auto known = m_pages.find(list.pageUrl);
    if (known == m_pages.end() || known->second.ended)
        return;
    ClearProgress();
    if (!list.note.empty())
        std::fprintf(stderr, "quillmark: %s: %s\n", list.pageUrl.c_str(), list.note.c_str());
    // savedFiles runs parallel to items: the same index gives the file an earlier run saved for
    // that item, empty when there is none.
    for (std::size_t at = 0; at < list.items.size(); ++at) {
        const VideoListItem &item = list.items[at];
        const QString address = ToWidgetText(item.address);
        if (m_listOnly) {
            m_results.ListItem(++m_listed, ToWidgetText(item.identity), ToWidgetText(item.title), address);
        } else if (!list.savedFiles[at].empty()) {
            m_results.Skipped(address, ToWidgetText(list.savedFiles[at]));
        } else {
            // Items are counted while the list's own page is still open, so m_openPages cannot
            // reach zero between the two.
            const auto [page, added] = m_pages.try_emplace(item.address);
            if (added)
                ++m_openPages;
            page->second.addresses.append(address);
        }
    }
    End(known->second);
}

// Stopping takes two steps: the job and its rows stop now, then a queued call stops the rows that
// appeared in between. Only that second step sets m_interruptSettled, which lets the run settle.
void TerminalRun::Interrupt()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    m_session.StopJob();
    m_session.StopRows();
    // Pages the run handed on before it stopped may still start their transfers.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_session.StopRows();
            m_interruptSettled = true;
            if (m_session.RunningCount() == 0)
                SettleInterrupt();
        },
        Qt::QueuedConnection);
}

// Every transfer has ended: what was not saved failed.
void TerminalRun::SettleInterrupt()
{
    for (auto &[url, page] : m_pages) {
        if (!page.ended)
            Fail(page, StoppedReason);
    }
    // The last Fail above may already have finished the run through End; m_finished makes this
    // second call do nothing.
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
    // Set before the signal goes out, so a slot that comes back into this object cannot send it
    // twice.
    m_finished = true;
    ClearProgress();
    emit finished(m_interrupted ? SignalWatch::InterruptedStatus : m_anyFailed ? 1 : 0);
}

void TerminalRun::ClearProgress()
{
    if (m_progress)
        m_progress->Clear();
}
