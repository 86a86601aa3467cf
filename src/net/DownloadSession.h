#pragma once

#include "core/PageDispatch.h"
#include "core/TickClock.h"
#include "net/BatchDownloads.h"
#include "net/CurlBrowser.h"
#include "net/DownloadJob.h"
#include "net/MediaDownload.h"
#include "net/TGetDownloadUrlThread.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class BatchStore;
class HttpEngine;
class ResolutionRun;
class SessionPrompts;

// The download flow, without windows: it takes jobs, resolves their pages, names the
// files, decides duplicates and overwrites, and runs the transfers: the one transfer of
// single mode and the rows of the batch. It tells what happens through its signals; the
// windows show that and answer its questions.
class DownloadSession final : public QObject
{
    Q_OBJECT

public:
    // What became of one page of a batch job: its file saved (Finished, with the file's
    // path and size) or not, and why.
    struct PageEnd
    {
        std::string pageUrl;
        TransferResult result;
        std::string path;
        std::int64_t bytes = 0;
    };

    DownloadSession(HttpEngine &engine, SessionPrompts &prompts, QObject *parent = nullptr);
    ~DownloadSession() override;

    // Resolves the job's pages one after another, then carries out each page's dispatch.
    void StartJob(DownloadJob job);
    // Ends the job: its transfer if one runs (it ends Stopped), else the cache-link
    // request; the resolution stops. Batch rows go on.
    void StopJob();

    // A resolved batch item: a row with its transfer into the job's folder, unless the
    // list already fetches its media address or the user keeps the file that stands
    // there; a name another row writes gives way to a free one. pageUrl: the page it
    // came from.
    void QueueItem(const TMy_Download &item, const DownloadJob &job, const std::string &pageUrl = {});

    // The language ("de_AT") that picks a stream's sound, in place of the system's.
    void SetLocaleLanguage(const std::string &language);

    // Keeps the batch rows in the store, as rows of the named list, from now on; the
    // single transfer keeps its file's version there too (in a list of its own, never
    // brought back as a row), so a later start of the same file goes on from its .part.
    void KeepBatchIn(BatchStore &store, std::string list);
    // Kept rows come back into the batch: failed ones as they were, the others going on
    // from their .part files; one whose media address has expired is resolved again
    // from its page. visitorCookie: today's.
    void RestoreBatch(const std::vector<StoredRow> &rows, const std::string &visitorCookie);

    // The unit of the waits before a broken-off file is tried again (tests shorten it).
    void SetRetryUnit(std::chrono::milliseconds unit);

    BatchDownloads &Batch() { return m_batch; }
    const BatchDownloads &Batch() const { return m_batch; }
    const MediaDownload &SingleDownload() const { return m_single; }
    bool SingleRunning() const { return m_single.IsRunning(); }

    // The page loaders, the single transfer and the cache-link server; tests point them
    // at local servers or shorten their timeouts.
    CurlBrowser &FirstBrowser() { return m_firstBrowser; }
    CurlBrowser &SecondBrowser() { return m_secondBrowser; }
    MediaDownload &SingleDownload() { return m_single; }
    TGetDownloadUrlThread::Server &CacheServer() { return m_cacheServer; }

signals:
    // The resolution.
    void addressShown(const QString &pageUrl);
    void pageDispatched(const DispatchAction &action); // before it is carried out
    void ageGateReached();
    void closeRequested();
    void listCompleted();
    // Cache-link mode.
    void cacheLinkFound(const QString &address);
    void cacheLinkFailed(const QString &message);
    // Single mode: no media address, for this reason; nothing is transferred.
    void singleUnresolved(const std::string &reason);
    // Single mode: the transfer is about to start; the user may still keep an old file.
    void singleOpening();
    void singleDeclined();
    // The file the single transfer writes; again when a stream's container renames it.
    void singleNamed(const std::string &fileName);
    void singleProgressed();
    void singleEnded(const TransferResult &result);
    // A single download, or the last running batch transfer, ended.
    void downloadEnded(const std::string &fileName, const TransferResult &result);
    // Batch mode: once for every page the batch was given, when it has ended.
    void pageEnded(const DownloadSession::PageEnd &end);

private:
    void CarryOut(const DispatchAction &action);
    void StartSingle(const DispatchAction &action);
    void StartResolverThread(const std::string &pageUrl);
    // What may be done at a target path: write a new file, replace the one standing there
    // (the user agreed), or keep it (nothing is written).
    enum class Write { New, Replace, Keep };
    Write MayWrite(const std::string &path);
    void EndRow(const DownloadRow &ended, const TransferResult &result);
    void KeepSingle(const TransferResult *result);
    void RenewNext();
    void OnRenewalDispatched(const DispatchAction &action);
    void EndRenewal(const std::string &failure);

    SessionPrompts &m_prompts;
    SteadyTickClock m_clock;
    CurlBrowser m_firstBrowser;
    CurlBrowser m_secondBrowser;
    MediaDownload m_single;
    std::string m_singleName;
    BatchStore *m_store = nullptr;
    StoredRow m_singleRow; // as kept while the single transfer runs
    TGetDownloadUrlThread::Server m_cacheServer;
    std::unique_ptr<TGetDownloadUrlThread> m_resolverThread;
    BatchDownloads m_batch;
    DownloadJob m_job;
    std::unique_ptr<ResolutionRun> m_run;

    // Pages asked again for the media address of a row brought back, one at a time, on
    // browsers of their own so a job's run goes on meanwhile.
    struct Renewal
    {
        std::uint64_t key = 0;
        std::string pageUrl;
        TVideoQuality quality{};
    };
    CurlBrowser m_renewFirst;
    CurlBrowser m_renewSecond;
    std::deque<Renewal> m_renewals;
    std::unique_ptr<ResolutionRun> m_renewRun;
};

Q_DECLARE_METATYPE(DownloadSession::PageEnd)
