/*
 * Works through a queue of browser jobs one at a time from the event loop. Take adds a job and
 * posts RunPending, which runs the download window for the front job and then posts itself again
 * until the queue is empty. A job taken while that window is open stays queued, because RunPending
 * then finds a modal window and is run again after its destruction.
 */
#include "ui/BrowserJobIntake.h"

#include "core/DownloadOptions.h"
#include "net/DownloadSession.h"
#include "ui/ErrorReport.h"
#include "ui/ModalWait.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

BrowserJobIntake::BrowserJobIntake(TfrmMain &window, DownloadSession &session, PromptService &prompts,
                                   QObject *parent)
    : QObject(parent),
      m_window(window),
      m_session(session),
      m_prompts(prompts)
{
}

void BrowserJobIntake::Take(BrowserJob job)
{
    m_pending.push_back(std::move(job));
    // Not from inside the caller: the download window runs its own loop until it closes.
    QMetaObject::invokeMethod(this, &BrowserJobIntake::RunPending, Qt::QueuedConnection);
}

void BrowserJobIntake::RunPending()
{
    if (m_pending.empty())
        return;
    // Checked before a job is taken out, so a waiting job keeps its place.
    if (WaitForModalWindow(*this, [this] { RunPending(); }))
        return;
    BrowserJob browserJob = std::move(m_pending.front());
    // Removed before exec(), whose event loop can run RunPending again.
    m_pending.pop_front();
    if (m_window.DownloadMode != TDownloadMode::Batch)
        m_window.bSwitchToBatch->click();

    std::vector<std::string> addresses = browserJob.media;
    if (addresses.empty())
        addresses.push_back(browserJob.pageUrl);
    DownloadJob job = m_window.JobFor(addresses);
    job.browser = std::move(browserJob.context);
    // As for Add URLs: a missing folder is made once the user agrees.
    if (const std::optional<std::string> failure = m_session.PrepareFolder(job.outputFolder)) {
        // An empty text means there is nothing to report; the job is dropped either way.
        if (!failure->empty())
            ShowErrorReport(m_prompts, &m_window, *failure);
    } else {
        TfrmDownload(&m_window, m_session, m_prompts, std::move(job)).exec();
    }
    QMetaObject::invokeMethod(this, &BrowserJobIntake::RunPending, Qt::QueuedConnection);
}
