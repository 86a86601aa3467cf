#include "net/DownloadSession.h"

#include "core/FileName.h"
#include "core/MediaTarget.h"
#include "core/VisitorCookie.h"
#include "net/BatchFileName.h"
#include "net/BatchStore.h"
#include "net/LocalText.h"
#include "net/ReleaseLater.h"
#include "net/ResolutionRun.h"
#include "net/SessionPrompts.h"

#include <QFileInfo>

namespace {

// The single transfer's file in the batch database: never a row of a list.
const std::string SingleList = "single";

DownloadSession::PageEnd PageFailed(const std::string &pageUrl, std::string reason)
{
    return {pageUrl, {TransferResult::Outcome::Failed, std::move(reason)}, {}, 0};
}

} // namespace

DownloadSession::DownloadSession(HttpEngine &engine, SessionPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_firstBrowser(engine)
    , m_secondBrowser(engine)
    , m_single(engine, m_clock)
    , m_batch(engine)
    , m_renewFirst(engine)
    , m_renewSecond(engine)
{
    const auto targetCheck = [this](const std::string &path) { return MayWrite(path) != Write::Keep; };
    m_single.SetTargetCheck(targetCheck);
    m_batch.SetTargetCheck(targetCheck);
    connect(&m_single, &MediaDownload::progressChanged, this, &DownloadSession::singleProgressed);
    connect(&m_single, &MediaDownload::targetChanged, this, [this] {
        m_singleName = ExtractFileName(m_single.TargetPath());
        emit singleNamed(m_singleName);
    });
    connect(&m_single, &MediaDownload::checkpointChanged, this, [this] { KeepSingle(nullptr); });
    connect(&m_single, &MediaDownload::finished, this, [this](const TransferResult &result) {
        KeepSingle(&result);
        emit downloadEnded(m_singleName, result);
        emit singleEnded(result);
    });
    connect(&m_batch, &BatchDownloads::transferEnded, this, &DownloadSession::EndRow);
    connect(&m_batch, &BatchDownloads::addressExpired, this,
            [this](std::uint64_t key, const std::string &pageUrl, TVideoQuality quality) {
                m_renewals.push_back({key, pageUrl, quality});
                if (!m_renewRun)
                    RenewNext();
            });
}

DownloadSession::~DownloadSession() = default;

void DownloadSession::SetRetryUnit(std::chrono::milliseconds unit)
{
    m_single.SetRetryUnit(unit);
    m_batch.SetRetryTimings(BatchDownloads::StallSeconds, unit);
}

void DownloadSession::SetLocaleLanguage(const std::string &language)
{
    m_single.SetLocaleLanguage(language);
    m_batch.SetLocaleLanguage(language);
}

void DownloadSession::KeepBatchIn(BatchStore &store, std::string list)
{
    m_store = &store;
    m_batch.KeepIn(store, std::move(list));
}

// At each change of state; result: how it ended, none while it runs.
void DownloadSession::KeepSingle(const TransferResult *result)
{
    if (!m_store || m_singleRow.id == 0)
        return;
    if (result && result->outcome == TransferResult::Outcome::Finished) {
        m_store->Remove(m_singleRow.id);
        m_singleRow.id = 0;
        return;
    }
    m_singleRow.fileName = ExtractFileName(m_single.TargetPath());
    m_singleRow.received = m_single.Progress().Received();
    m_singleRow.resume = m_single.Checkpoint();
    m_store->Save(m_singleRow);
}

void DownloadSession::RestoreBatch(const std::vector<StoredRow> &rows, const std::string &visitorCookie)
{
    for (const StoredRow &row : rows)
        m_batch.Restore(row, visitorCookie);
}

void DownloadSession::RenewNext()
{
    ReleaseLater(m_renewRun); // it may still be reporting its end
    if (m_renewals.empty())
        return;
    const Renewal &renewal = m_renewals.front();
    const TVideoQuality quality = renewal.quality;
    m_renewRun = std::make_unique<ResolutionRun>(std::vector<std::string>{renewal.pageUrl}, m_renewFirst, m_renewSecond,
                                                 m_clock,
                                                 ResolutionRun::Routing{TDownloadMode::Batch, true, [quality] { return quality; }});
    connect(m_renewRun.get(), &ResolutionRun::pageDispatched, this, &DownloadSession::OnRenewalDispatched);
    connect(m_renewRun.get(), &ResolutionRun::ageGateReached, this, [this] { EndRenewal(std::string(AgeGateMessage)); });
    connect(m_renewRun.get(), &ResolutionRun::closeRequested, this,
            [this] { EndRenewal("Unable get html from " + m_renewals.front().pageUrl); });
    connect(m_renewRun.get(), &ResolutionRun::listCompleted, this,
            [this] { EndRenewal("Unable get html from " + m_renewals.front().pageUrl); });
    m_renewRun->Start();
}

void DownloadSession::OnRenewalDispatched(const DispatchAction &action)
{
    if (m_renewals.empty())
        return;
    if (action.kind == DispatchAction::Kind::QueueItem) {
        m_batch.Renew(m_renewals.front().key, action.item.Url);
        EndRenewal({});
    } else {
        EndRenewal(action.failure);
    }
}

// The row at the front of the queue fails for the reason, unless it has gone on already.
void DownloadSession::EndRenewal(const std::string &failure)
{
    if (m_renewals.empty())
        return;
    const std::uint64_t key = m_renewals.front().key;
    m_renewals.pop_front();
    m_renewRun->disconnect(this);
    m_renewRun->Abort();
    m_batch.FailRenewal(key, failure);
    QMetaObject::invokeMethod(this, &DownloadSession::RenewNext, Qt::QueuedConnection);
}

void DownloadSession::StartJob(DownloadJob job)
{
    m_resolverThread.reset();
    m_job = std::move(job);
    m_run = std::make_unique<ResolutionRun>(m_job.urls, m_firstBrowser, m_secondBrowser, m_clock, m_job.routing);
    connect(m_run.get(), &ResolutionRun::addressShown, this, &DownloadSession::addressShown);
    connect(m_run.get(), &ResolutionRun::pageDispatched, this, &DownloadSession::CarryOut);
    connect(m_run.get(), &ResolutionRun::ageGateReached, this, &DownloadSession::ageGateReached);
    connect(m_run.get(), &ResolutionRun::closeRequested, this, &DownloadSession::closeRequested);
    connect(m_run.get(), &ResolutionRun::listCompleted, this, &DownloadSession::listCompleted);
    m_run->Start();
}

void DownloadSession::StopJob()
{
    if (m_single.IsRunning())
        m_single.Stop();
    else if (m_resolverThread)
        m_resolverThread->Cancel();
    if (m_run)
        m_run->Abort();
}

void DownloadSession::CarryOut(const DispatchAction &action)
{
    emit pageDispatched(action);
    switch (action.kind) {
    case DispatchAction::Kind::StartTransfer:
        StartSingle(action);
        return;
    case DispatchAction::Kind::ResolveCacheLink:
        StartResolverThread(action.pageUrl);
        return;
    case DispatchAction::Kind::ReportLink:
        emit cacheLinkFound(ToWidgetText(action.link));
        return;
    case DispatchAction::Kind::QueueItem:
        QueueItem(action.item, m_job, action.pageUrl);
        return;
    case DispatchAction::Kind::PageFailed:
        m_batch.AddFailed(action.pageUrl, action.failure);
        emit pageEnded(PageFailed(action.pageUrl, action.failure));
        return;
    }
}

void DownloadSession::StartSingle(const DispatchAction &action)
{
    if (action.result.DownloadUrl.empty()) {
        emit singleUnresolved(action.failure);
        return;
    }
    emit singleOpening();
    const TVideoQuality quality = m_job.routing.quality();
    const std::string fileName = MediaFileName(CleanFileName(action.result.FileName), quality, action.road);
    const std::string target = MediaTargetPath(m_job.outputFolder, fileName);
    const Write write = MayWrite(target);
    if (write == Write::Keep) {
        emit singleDeclined();
        return;
    }
    m_singleName = fileName;
    emit singleNamed(fileName);
    m_single.SetQuality(quality);
    m_single.SetMayReplace(write == Write::Replace);
    ResumePoint resume;
    if (m_store) {
        const std::string folder = target.substr(0, target.size() - fileName.size());
        if (const std::optional<StoredRow> earlier = m_store->RowFor(folder, fileName))
            resume = earlier->resume;
        m_singleRow = {0, SingleList, action.pageUrl, action.result.DownloadUrl, fileName, folder, quality,
                       static_cast<int>(action.road), 0, resume, StoredRow::State::Waiting, {}};
        m_store->Add(m_singleRow);
    }
    m_single.SetBrowserContext(m_job.browser);
    m_single.Start(action.result.DownloadUrl, target, MediaRequestCookie(action.road, m_job.visitorCookie), resume);
}

void DownloadSession::StartResolverThread(const std::string &pageUrl)
{
    m_resolverThread = std::make_unique<TGetDownloadUrlThread>(pageUrl, m_cacheServer);
    connect(m_resolverThread.get(), &TGetDownloadUrlThread::failed, this, &DownloadSession::cacheLinkFailed);
    connect(m_resolverThread.get(), &TGetDownloadUrlThread::resolved, this, &DownloadSession::cacheLinkFound);
    m_resolverThread->start();
}

void DownloadSession::QueueItem(const TMy_Download &item, const DownloadJob &job, const std::string &pageUrl)
{
    // The same video once; a different one whose name is taken gets a free one.
    if (const std::optional<std::string> same = m_batch.NameFetching(item.Url)) {
        emit pageEnded(PageFailed(pageUrl, "Already on the list as " + *same));
        return;
    }
    const TVideoQuality quality = job.routing.quality();
    const std::string name = BatchFileName(m_batch, job.outputFolder, MediaFileName(item.FileName, quality, item.Road));
    const std::string target = MediaTargetPath(job.outputFolder, name);
    const Write write = MayWrite(target);
    if (write == Write::Keep) {
        emit pageEnded(PageFailed(pageUrl, KeptFileReason(target)));
        return;
    }
    m_batch.Add(name, item.Url, target, MediaRequestCookie(item.Road, job.visitorCookie), quality, pageUrl, item.Road,
                write == Write::Replace, job.browser);
}

void DownloadSession::EndRow(const DownloadRow &ended, const TransferResult &result)
{
    if (m_batch.RunningCount() == 0)
        emit downloadEnded(ended.name, result);
    const bool saved = result.outcome == TransferResult::Outcome::Finished;
    emit pageEnded({ended.pageUrl, result, ended.path, saved ? QFileInfo(ToWidgetText(ended.path)).size() : 0});
}

// Only a file the user agreed to replace when asked is replaced; one that appears later
// never is.
DownloadSession::Write DownloadSession::MayWrite(const std::string &path)
{
    if (!QFileInfo::exists(ToWidgetText(path)))
        return Write::New;
    return m_prompts.ConfirmReplace(path) ? Write::Replace : Write::Keep;
}
