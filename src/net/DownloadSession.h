#pragma once

#include "core/PageDispatch.h"
#include "core/TickClock.h"
#include "core/TimeSection.h"
#include "net/BatchDownloads.h"
#include "net/CurlBrowser.h"
#include "net/DownloadJob.h"
#include "net/SavedItems.h"
#include "net/TGetDownloadUrlThread.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class BatchStore;
class HttpEngine;
class ResolutionRun;
class SessionPrompts;
class VisitorCookieSource;

// The download flow, without windows, and the only door to it: it checks and normalises
// the addresses given, readies the output folder, takes the visitor cookie, resolves the
// pages, names the files, decides duplicates and overwrites, and runs the transfers, each
// a row with an id: the one row of a single-mode job and the rows of the batch. It tells
// what happens through its signals; the front-ends (the windows, the run without a
// window) show that and answer its questions.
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

    enum class AddressCheck { Taken, Empty, NotAVideo };
    // How a job takes the addresses given: each normalised and run in its place, as the
    // window's lists have it (a blank line included), or each page once, an address that
    // names none refused.
    enum class Addresses { AsGiven, PagesOnce };

    // cookies: where the visitor cookie is taken from, once per run.
    // A page of the job that was a list: the items chosen, in list order, each with the
    // file an earlier run saved of it into the job's folder (empty when none).
    struct ListTaken
    {
        std::string pageUrl;
        std::string title;
        std::vector<VideoListItem> items;
        std::vector<std::string> savedFiles;
        std::string note; // what the user should know: the list was cut
    };

    DownloadSession(HttpEngine &engine, SessionPrompts &prompts, const VisitorCookieSource &cookies,
                    QObject *parent = nullptr);
    ~DownloadSession() override;

    // Whether an address typed in names a page of a site with rules or any web page.
    static AddressCheck CheckAddress(const std::string &typed);
    // An address handed over (a command line, a later start), trimmed, when it is a web
    // address; nothing otherwise.
    static std::optional<std::string> WebAddress(std::string_view given);
    // Readies the output folder: it stands, or it is created once the prompts agree.
    // Nothing when it is ready; else why not (empty: the user would not have it).
    std::optional<std::string> PrepareFolder(const std::string &folder);
    // The quality of the jobs' files; a running job reads it at each page.
    void SetQuality(TVideoQuality quality) { m_quality = quality; }

    // The job for the addresses given, taken as told. The visitor cookie is taken here.
    DownloadJob MakeJob(const std::vector<std::string> &addresses, Addresses taken, TDownloadMode mode,
                        bool downloadChosen, std::string outputFolder);
    // Resolves the job's pages one after another, then carries out each page's dispatch.
    // Every page of the job ends once (pageEnded), unless the job is stopped first.
    void StartJob(DownloadJob job);
    // Ends the job: its row if one runs (it ends Stopped), else the cache-link request;
    // the resolution stops. Batch rows go on.
    void StopJob();

    // A resolved batch item: a row with its transfer into the job's folder, unless the
    // list already fetches its media address or the user keeps the file that stands
    // there; a name another row writes gives way to a free one. pageUrl: the page it
    // came from.
    void QueueItem(const TMy_Download &item, const DownloadJob &job, const std::string &pageUrl = {},
                   const PageFacts &facts = {});

    // The user's pick from a list offered (listOffered): the positions of the items
    // chosen, none to take nothing. The job's resolution waits for every list offered.
    void TakeListItems(const std::string &pageUrl, const std::vector<std::size_t> &chosen);

    // Bytes per second for all transfers together, running ones at once; 0: no limit.
    void SetLimitRate(std::int64_t bytesPerSecond);
    // The items of a list go into a folder named after the list, inside the job's folder.
    void SetListFolders(bool on) { m_listFolders = on; }

    // The language ("de_AT") that picks a stream's sound, in place of the system's.
    void SetLocaleLanguage(const std::string &language);
    // The subtitle tracks a stream's file takes, and whether they are kept beside it too.
    void SetSubtitles(const SubtitleChoice &choice, bool beside);
    // Whether saved files take what their page says of them: title, date, description,
    // address and site as tags, its cover, and a plain file's <track> subtitles. Off until set.
    void SetEmbedMetadata(bool embed);
    // Only this part of each video is saved, its file named with it ("Title [1m02s-1m05s].mp4").
    void SetSection(const std::optional<TimeSection> &section);
    // A live stream is recorded from its live edge rather than the first segment offered.
    void SetLiveFromNow(bool fromNow);
    // The sound alone is saved as MP3, converted where it is not (only when asked).
    void SetSoundAsMp3(bool mp3);

    // Keeps the batch rows in the store, as rows of the named list, from now on; the row
    // of a single-mode job is kept there too (in a list of its own, never brought back as
    // a row), so a later start of the same file goes on from its .part.
    void KeepBatchIn(BatchStore &store, std::string list);
    // Kept rows come back into the batch: failed ones as they were, the others going on
    // from their .part files; one whose media address has expired is resolved again
    // from its page.
    void RestoreBatch(const std::vector<StoredRow> &rows);
    // A job's pages that a kept row of its folder saves go on from that row (tried again
    // even after a failure), without loading the page again. rows: the kept ones.
    void TakeUpKeptRows(DownloadJob &job, const std::vector<StoredRow> &rows);

    // Timings and the cache-link server; tests shorten them or point them at local servers.
    // The unit of the waits before a broken-off file is tried again.
    void SetRetryUnit(std::chrono::milliseconds unit);
    // A transfer's connection with no byte for this long is tried again.
    void SetStallSeconds(int seconds);
    // A page that answers nothing for this long counts as not loaded.
    void SetPageTimeout(int seconds);
    void SetCacheServer(const TGetDownloadUrlThread::Server &server) { m_cacheServer = server; }

    // The batch list's rows in the order they came, and what may be done with them.
    std::vector<DownloadRow> Rows() const { return m_batch.Rows(); }
    // Any row, the single-mode job's too.
    std::optional<DownloadRow> Row(RowId id) const;
    int RunningCount() const { return m_batch.RunningCount(); }
    // Stops the row's transfer, if it still runs, and removes the row; its .part stays
    // unless withPart, which removes it with its range record.
    void Delete(RowId id, bool withPart = false) { m_batch.Delete(id, withPart); }
    // Whether the row's transfer has left a .part that Delete could remove.
    bool HasPart(RowId id) const { return m_batch.HasLeftovers(id); }
    // Holds the row: its transfer stops, its .part and range record stay, and it comes
    // back paused after a restart. Failed rows are left as they are.
    void Pause(RowId id) { m_batch.Pause(id); }
    // The paused row goes on from its .part, by range.
    void Resume(RowId id) { m_batch.Resume(id); }
    // Rows beyond this many running wait as queued and start in list order; 0: no cap.
    void SetMaxDownloads(int count) { m_batch.SetMaxRunning(count); }
    // Puts the row at this position of the list: queued rows start in the list's order.
    void Move(RowId id, std::size_t position) { m_batch.Move(id, position); }
    // Stops every running row once; each waits in the store for the next start.
    void StopRows() { m_batch.AbortAll(); }

    // The record of the files saved (kept beside the batch rows): every file that still
    // stands, the last saved first; nothing without a store.
    std::vector<SavedEntry> SavedFiles() const;
    // Takes the file out of the record; the file itself stays.
    void ForgetSaved(const SavedEntry &entry);

signals:
    // A row came, went, changed its name or state, or its counts; the batch list's rows
    // and a single-mode job's (DownloadRow::single).
    void rowAdded(RowId id);
    void rowRemoved(RowId id);
    void rowChanged(RowId id);
    void rowProgressed(RowId id);
    void rowMoved(RowId id, int position);
    // A row's transfer ended; the row is already updated or gone. ended: the row as it
    // was at its end.
    void rowEnded(const DownloadRow &ended, const TransferResult &result);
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
    // Single mode: the transfer is about to start; the user may still keep the file
    // standing there (singleDeclined), else the job's row comes.
    void singleOpening();
    void singleDeclined();
    // A file was saved, by a single download or a batch row: its path and size.
    void fileSaved(const std::string &path, std::int64_t size);
    // A single download, or the last running batch transfer, ended; recordedLength: a
    // recording's length ("00:01:23"), empty for anything else.
    void downloadEnded(const std::string &fileName, const TransferResult &result, const std::string &recordedLength);
    // Batch mode: once for every page the batch was given, when it has ended.
    void pageEnded(const DownloadSession::PageEnd &end);
    // A page of a job that takes lists apart was a list. Its items not saved before are
    // pages of the job from now on (unless the job only lists them), each ending once;
    // the list's page itself ends with this.
    void listTaken(const DownloadSession::ListTaken &list);
    // A page of a job whose user picks from lists was a list: all its items, to be
    // answered with TakeListItems.
    void listOffered(const DownloadSession::ListTaken &list);

private:
    void StartRun(std::vector<std::string> pages, bool findsLists);
    void StartNextRun(std::vector<std::string> later);
    void OnListFound(const std::string &pageUrl, const VideoList &list);
    void TakeItems(const ListTaken &taken);
    void SkipSavedPages();
    // The file's name with the section, when one is chosen.
    std::string Sectioned(const std::string &fileName) const;
    std::string SavedFileOf(const VideoListItem &item, const std::string &folder) const;
    std::string SavedIdentityOf(const std::string &identity) const;
    std::string ListFolder(const std::string &title) const;
    const std::string &FolderOf(const std::string &pageUrl, const DownloadJob &job) const;
    void RecordSaved(const DownloadRow &ended, std::int64_t size);
    void OnDispatched(const DispatchAction &action);
    void SkipStuckPage(const std::string &reason);
    void EndUndispatchedPages();
    void TakeVisitorCookie();
    void CarryOut(const DispatchAction &action);
    void StartSingle(const DispatchAction &action);
    void StartResolverThread(const std::string &pageUrl);
    // What may be done at a target path: write a new file, replace the one standing there
    // (the user agreed), or keep it (nothing is written).
    enum class Write { New, Replace, Keep };
    Write MayWrite(const std::string &path);
    void NameRow(BatchDownloads &rows, RowId id, const std::string &target);
    void EndRow(const DownloadRow &ended, const TransferResult &result);
    void EndSingleRow(const DownloadRow &ended, const TransferResult &result);
    std::int64_t Saved(const DownloadRow &ended, const TransferResult &result);
    void RenewNext();
    void OnRenewalDispatched(const DispatchAction &action);
    void EndRenewal(const std::string &failure);

    HttpEngine &m_engine;
    SessionPrompts &m_prompts;
    const VisitorCookieSource &m_cookies;
    std::string m_visitorCookie; // taken once per run; until the system has one, asked again
    TVideoQuality m_quality = vqNormal;
    std::optional<TimeSection> m_section;
    SteadyTickClock m_clock;
    CurlBrowser m_firstBrowser;
    CurlBrowser m_secondBrowser;
    TGetDownloadUrlThread::Server m_cacheServer;
    std::unique_ptr<TGetDownloadUrlThread> m_resolverThread;
    BatchDownloads m_batch;
    BatchDownloads m_single; // the rows of single-mode jobs, one at a time
    RowId m_jobRow = 0;      // the current single-mode job's
    DownloadJob m_job;
    std::unique_ptr<ResolutionRun> m_run;
    std::vector<std::string> m_runPages; // the current run's pages, in order
    std::size_t m_dispatched = 0;        // of those
    bool m_runFindsLists = false;
    std::vector<std::string> m_listedPages; // items of the job's lists, for a run of their own
    std::unordered_map<std::string, ListTaken> m_offeredLists; // by page, until the user picks
    bool m_waitsForPicks = false; // the runs have ended; lists offered are still unanswered
    // What the job's lists said of each item taken, by its address.
    struct ListedItem
    {
        std::string identity;
        std::string folder;
    };
    std::unordered_map<std::string, ListedItem> m_listedItems;
    bool m_listFolders = false;
    bool m_jobStopped = false;
    std::unique_ptr<SavedItems> m_saved;

    // Pages asked again for the media address of a row brought back, one at a time, on
    // browsers of their own so a job's run goes on meanwhile.
    struct Renewal
    {
        RowId id = 0;
        std::string pageUrl;
        TVideoQuality quality{};
    };
    CurlBrowser m_renewFirst;
    CurlBrowser m_renewSecond;
    std::deque<Renewal> m_renewals;
    std::unique_ptr<ResolutionRun> m_renewRun;
};

Q_DECLARE_METATYPE(DownloadSession::PageEnd)
Q_DECLARE_METATYPE(DownloadSession::ListTaken)
