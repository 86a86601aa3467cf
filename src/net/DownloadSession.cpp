/*
 * Carries a job from page addresses to saved files. StartJob keeps the job and StartRun resolves
 * its pages through two browsers; what comes back is a dispatch, a list or a stuck page. CarryOut
 * and TakeItems turn dispatches and list items into rows of the batch or the single downloads, and
 * EndRow or EndSingleRow records and tells how those ended. Pages that lists lead to gather in
 * m_listedPages and get a run after the present one. Expired media addresses pass through a queue
 * of their own, with its own pair of browsers, so renewals do not disturb the job's run.
 */
#include "net/DownloadSession.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/GenericPageRules.h"
#include "core/MediaTarget.h"
#include "core/SavedIdentity.h"
#include "core/SiteConstants.h"
#include "core/VideoUrl.h"
#include "core/VisitorCookie.h"
#include "net/BatchFileName.h"
#include "net/BatchStore.h"
#include "net/HttpEngine.h"
#include "net/LocalText.h"
#include "net/OutputFolder.h"
#include "net/ReleaseLater.h"
#include "net/ResolutionRun.h"
#include "net/SavedItems.h"
#include "net/SessionPrompts.h"
#include "net/VisitorCookieSource.h"

#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace {

// The rows of single-mode jobs in the batch database: never brought back as rows.
const std::string SingleList = "single";

// An end without a file: the reason travels as a Failed outcome with an empty path and size 0, in
// the same shape that EndRow sends for a row.
DownloadSession::PageEnd PageFailed(const std::string &pageUrl, std::string reason)
{
    return {pageUrl, {TransferResult::Outcome::Failed, std::move(reason)}, {}, 0};
}

std::string UnreadablePageReason(const std::string &url)
{
    return "Unable get html from " + url;
}

} // namespace

DownloadSession::DownloadSession(HttpEngine &engine, SessionPrompts &prompts, const VisitorCookieSource &cookies,
                                 QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_prompts(prompts)
    , m_cookies(cookies)
    , m_firstBrowser(engine)
    , m_secondBrowser(engine)
    , m_batch(engine)
    , m_single(engine, BatchDownloads::Kind::Single)
    , m_renewFirst(engine)
    , m_renewSecond(engine)
{
    // Row looks an id up in both collections, so the two must not give out the same one.
    m_single.ShareIdsWith(m_batch);
    // A stream's container names its file: asked from the event loop, never from inside
    // the transfer's report, and the answer finds the row by its id. In the batch a name
    // another row writes gives way to a free one.
    connect(&m_batch, &BatchDownloads::nameNeeded, this, [this](RowId id, const std::string &path) {
        QMetaObject::invokeMethod(
            this,
            [this, id, path] {
                const std::string name = ExtractFileName(path);
                // The folder is what precedes the name, separator included: for /v/clip.mp4 with
                // the name clip.mp4, 8 of the 11 characters go and /v/ is left.
                const std::string folder = path.substr(0, path.size() - name.size());
                NameRow(m_batch, id, MediaTargetPath(folder, BatchFileName(m_batch, folder, name)));
            },
            Qt::QueuedConnection);
    });
    // The single transfer keeps the path it asked for; NameRow only has to settle whether a file
    // already there may be replaced.
    connect(&m_single, &BatchDownloads::nameNeeded, this, [this](RowId id, const std::string &path) {
        QMetaObject::invokeMethod(this, [this, id, path] { NameRow(m_single, id, path); }, Qt::QueuedConnection);
    });
    for (BatchDownloads *rows : {&m_batch, &m_single}) {
        connect(rows, &BatchDownloads::rowAdded, this, &DownloadSession::rowAdded);
        connect(rows, &BatchDownloads::rowRemoved, this, &DownloadSession::rowRemoved);
        connect(rows, &BatchDownloads::rowChanged, this, &DownloadSession::rowChanged);
        connect(rows, &BatchDownloads::rowProgressed, this, &DownloadSession::rowProgressed);
    }
    connect(&m_batch, &BatchDownloads::rowMoved, this, &DownloadSession::rowMoved);
    // The two ends differ: EndRow also ends the row's page with pageEnded and holds downloadEnded
    // back while the batch still runs, whereas EndSingleRow sends downloadEnded at once and no
    // pageEnded.
    connect(&m_batch, &BatchDownloads::transferEnded, this, &DownloadSession::EndRow);
    connect(&m_single, &BatchDownloads::transferEnded, this, &DownloadSession::EndSingleRow);
    connect(&m_batch, &BatchDownloads::addressExpired, this,
            [this](RowId id, const std::string &pageUrl, TVideoQuality quality) {
                m_renewals.push_back({id, pageUrl, quality});
                // One renewal at a time, as the two renewal browsers serve a single run. While a
                // run is kept, a new request only joins the queue, and the RenewNext that
                // EndRenewal posts reaches it in its turn.
                if (!m_renewRun)
                    RenewNext();
            });
}

DownloadSession::~DownloadSession() = default;

void DownloadSession::SetRetryUnit(std::chrono::milliseconds unit)
{
    m_single.SetRetryUnit(unit);
    m_batch.SetRetryUnit(unit);
}

void DownloadSession::SetStallSeconds(int seconds)
{
    m_single.SetStallSeconds(seconds);
    m_batch.SetStallSeconds(seconds);
}

void DownloadSession::SetPageTimeout(int seconds)
{
    // A browser reads its timeout when it starts a load, so a page already loading keeps the old
    // value.
    for (CurlBrowser *browser : {&m_firstBrowser, &m_secondBrowser, &m_renewFirst, &m_renewSecond})
        browser->SetResponseTimeout(seconds);
}

void DownloadSession::SetLimitRate(std::int64_t bytesPerSecond)
{
    // The limit is set on the engine, which the browsers and both row collections share, and not
    // on the rows one by one.
    m_engine.Rate().SetLimit(bytesPerSecond);
}

void DownloadSession::SetLocaleLanguage(const std::string &language)
{
    m_single.SetLocaleLanguage(language);
    m_batch.SetLocaleLanguage(language);
}

void DownloadSession::SetLiveFromNow(bool fromNow)
{
    m_single.SetLiveFromNow(fromNow);
    m_batch.SetLiveFromNow(fromNow);
}

void DownloadSession::SetSoundAsMp3(bool mp3)
{
    m_single.SetSoundAsMp3(mp3);
    m_batch.SetSoundAsMp3(mp3);
}

void DownloadSession::SetSection(const std::optional<TimeSection> &section)
{
    // Kept here as well, because the session itself puts the section into file names (Sectioned)
    // and into the identities of saved items (SavedIdentityOf).
    m_section = section;
    m_single.SetSection(section);
    m_batch.SetSection(section);
}

void DownloadSession::SetEmbedMetadata(bool embed)
{
    m_single.SetEmbedMetadata(embed);
    m_batch.SetEmbedMetadata(embed);
}

void DownloadSession::SetSubtitles(const SubtitleChoice &choice, bool beside)
{
    m_single.SetSubtitles(choice, beside);
    m_batch.SetSubtitles(choice, beside);
}

void DownloadSession::KeepBatchIn(BatchStore &store, std::string list)
{
    // Until this is called m_saved is null: no earlier file is recognised, SavedFiles is empty and
    // finished files go unrecorded.
    m_saved = std::make_unique<SavedItems>(store);
    m_batch.KeepIn(store, std::move(list));
    m_single.KeepIn(store, SingleList);
}

std::optional<DownloadRow> DownloadSession::Row(RowId id) const
{
    if (std::optional<DownloadRow> row = m_batch.Row(id))
        return row;
    return m_single.Row(id);
}

DownloadSession::AddressCheck DownloadSession::CheckAddress(const std::string &typed)
{
    if (typed.empty())
        return AddressCheck::Empty;
    return IsSupportedVideoUrl(typed) || IsGenericPageUrl(typed) ? AddressCheck::Taken : AddressCheck::NotAVideo;
}

std::optional<std::string> DownloadSession::WebAddress(std::string_view given)
{
    std::string address(TrimControls(given));
    if (CheckAddress(address) != AddressCheck::Taken)
        return std::nullopt;
    return address;
}

// Three answers: no value when the folder stands or was made, an empty string when the user
// declined, and otherwise the reason it could not be made. A caller must therefore tell an empty
// string from no value.
std::optional<std::string> DownloadSession::PrepareFolder(const std::string &folder)
{
    if (OutputFolderExists(folder))
        return std::nullopt;
    if (!m_prompts.ConfirmCreateFolder(folder))
        return std::string();
    return CreateOutputFolder(folder);
}

// With PagesOnce, the addresses A, A and a refused one give one entry in urls but three in given:
// the repeat still names its page, and the refused one has an empty page. With AsGiven nothing is
// checked or dropped, so all three land in urls.
DownloadJob DownloadSession::MakeJob(const std::vector<std::string> &addresses, Addresses taken, TDownloadMode mode,
                                     bool downloadChosen, std::string outputFolder)
{
    // StartSingle and QueueItem send this cookie with the rows they add later, so it is asked for
    // before the job can start.
    TakeVisitorCookie();
    DownloadJob job;
    job.mode = mode;
    job.downloadChosen = downloadChosen;
    job.outputFolder = std::move(outputFolder);
    std::unordered_set<std::string> pages;
    for (const std::string &address : addresses) {
        std::string url = NormalizeVideoUrl(address);
        if (taken == Addresses::PagesOnce && CheckAddress(url) != AddressCheck::Taken) {
            job.given.push_back({address, {}});
            continue;
        }
        if (taken == Addresses::AsGiven || pages.insert(url).second)
            job.urls.push_back(url);
        // The move comes last, after pages and urls have taken their copies.
        job.given.push_back({address, std::move(url)});
    }
    return job;
}

// Taken once per run; until the system has one, every job asks again.
void DownloadSession::TakeVisitorCookie()
{
    if (m_visitorCookie.empty())
        m_visitorCookie = CaptureVisitorCookie(m_cookies.CookiesFor(YouTubeOrigin));
}

void DownloadSession::RestoreBatch(const std::vector<StoredRow> &rows)
{
    // Restore hands the cookie to each row, so it is fetched before the loop, and not at all when
    // there is nothing to restore.
    if (!rows.empty())
        TakeVisitorCookie();
    for (const StoredRow &row : rows)
        m_batch.Restore(row, m_visitorCookie);
}

// Turns pages of the job into waiting batch rows where an earlier run already found the media
// address, so those pages need no resolving. A page stays in the job when its kept row has no
// media address or belongs to another folder.
void DownloadSession::TakeUpKeptRows(DownloadJob &job, const std::vector<StoredRow> &rows)
{
    // The folders are compared as plain text, so the job's folder needs the trailing separator
    // that the kept rows carry: /v has to become /v/ to match.
    const std::string folder = IncludeTrailingPathDelimiter(job.outputFolder);
    std::vector<StoredRow> restored;
    for (const StoredRow &row : rows) {
        const auto page = std::find(job.urls.begin(), job.urls.end(), row.pageUrl);
        if (row.folder != folder || row.mediaUrl.empty() || page == job.urls.end())
            continue;
        // Given again, so tried again, even after a failure.
        StoredRow waiting = row;
        waiting.state = StoredRow::State::Waiting;
        restored.push_back(std::move(waiting));
        // Taken out of the job so that it is not resolved a second time. A further kept row of the
        // same page then finds no match, unless the job names the page twice.
        job.urls.erase(page);
    }
    RestoreBatch(restored);
}

void DownloadSession::RenewNext()
{
    ReleaseLater(m_renewRun); // it may still be reporting its end
    if (m_renewals.empty())
        return;
    // The entry stays at the front while its run works, since the handlers read the row and page
    // from there; EndRenewal removes it.
    const Renewal &renewal = m_renewals.front();
    // Copied because the run calls the lambda later, when this reference may no longer be valid.
    const TVideoQuality quality = renewal.quality;
    // Resolved as a batch job of one page with downloading chosen, so that success arrives as a
    // QueueItem with a fresh address. The picture follows the quality the row was added with and
    // not the session's present one.
    m_renewRun = std::make_unique<ResolutionRun>(std::vector<std::string>{renewal.pageUrl}, m_renewFirst, m_renewSecond,
                                                 m_clock,
                                                 ResolutionRun::Routing{TDownloadMode::Batch, true, [quality] { return PictureQuality(quality); }});
    connect(m_renewRun.get(), &ResolutionRun::pageDispatched, this, &DownloadSession::OnRenewalDispatched);
    connect(m_renewRun.get(), &ResolutionRun::ageGateReached, this, [this] { EndRenewal(std::string(AgeGateMessage)); });
    connect(m_renewRun.get(), &ResolutionRun::closeRequested, this,
            [this] { EndRenewal("Unable get html from " + m_renewals.front().pageUrl); });
    // After a dispatch EndRenewal has already cut the run's signals, so this is reached only when
    // the run completes without having handed the page on.
    connect(m_renewRun.get(), &ResolutionRun::listCompleted, this,
            [this] { EndRenewal("Unable get html from " + m_renewals.front().pageUrl); });
    m_renewRun->Start();
}

void DownloadSession::OnRenewalDispatched(const DispatchAction &action)
{
    if (m_renewals.empty())
        return;
    if (action.kind == DispatchAction::Kind::QueueItem) {
        // Renew has to come first: EndRenewal calls FailRenewal after a success too, and that call
        // must find the row already going on.
        m_batch.Renew(m_renewals.front().id, action.item.Url);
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
    const RowId id = m_renewals.front().id;
    m_renewals.pop_front();
    // Cut off before the abort, because the queue's front is now the next renewal, and a late
    // signal of this run would end that one instead.
    m_renewRun->disconnect(this);
    m_renewRun->Abort();
    m_batch.FailRenewal(id, failure);
    // Queued, as this is running inside a signal of the very run that RenewNext releases.
    QMetaObject::invokeMethod(this, &DownloadSession::RenewNext, Qt::QueuedConnection);
}

void DownloadSession::StartJob(DownloadJob job)
{
    m_resolverThread.reset();
    m_job = std::move(job);
    m_jobStopped = false;
    m_listedPages.clear();
    m_listedItems.clear();
    m_offeredLists.clear();
    m_waitsForPicks = false;
    // Left out when the user picks, since a picked item is downloaded even if it was saved before.
    if (m_job.lists && !m_job.lists->userPicks)
        SkipSavedPages();
    // None given, or all of them saved before: the job completes without a run, and listCompleted
    // goes out before StartJob returns.
    if (m_job.urls.empty()) {
        emit listCompleted();
        return;
    }
    StartRun(m_job.urls, m_job.lists.has_value());
}

// A page an earlier run saved into the job's folder, while its file stands, is not
// loaded again: it ends as a list of one item saved before.
void DownloadSession::SkipSavedPages()
{
    std::vector<std::string> pages;
    for (std::string &page : m_job.urls) {
        // The page's address doubles as its identity, the same one RecordSaved uses for a page
        // that came from no list.
        const VideoListItem item{page, false, {}, {}, page};
        if (std::string saved = SavedFileOf(item, m_job.outputFolder); !saved.empty())
            emit listTaken({page, {}, {item}, {std::move(saved)}, {}});
        else
            pages.push_back(std::move(page));
    }
    m_job.urls = std::move(pages);
}

// findsLists: the pages given; the pages a list leads to are taken as pages.
void DownloadSession::StartRun(std::vector<std::string> pages, bool findsLists)
{
    m_runPages = std::move(pages);
    // Counts the pages of this run already handed on, so m_runPages[m_dispatched] is the page the
    // run is at. SkipStuckPage and EndUndispatchedPages depend on it, so each page must raise it
    // exactly once.
    m_dispatched = 0;
    m_runFindsLists = findsLists;
    // The quality is the session's at each page, as the user may change it meanwhile; the
    // page's rules pick the picture that leads to the sound alone.
    ResolutionRun::Routing routing{m_job.mode, m_job.downloadChosen, [this] { return PictureQuality(m_quality); },
                                   findsLists};
    m_run = std::make_unique<ResolutionRun>(m_runPages, m_firstBrowser, m_secondBrowser, m_clock, std::move(routing));
    connect(m_run.get(), &ResolutionRun::addressShown, this, &DownloadSession::addressShown);
    connect(m_run.get(), &ResolutionRun::pageDispatched, this, &DownloadSession::OnDispatched);
    connect(m_run.get(), &ResolutionRun::listFound, this, &DownloadSession::OnListFound);
    connect(m_run.get(), &ResolutionRun::ageGateReached, this, [this] {
        if (m_job.skipsUnreadablePages)
            SkipStuckPage(std::string(AgeGateMessage));
        else
            emit ageGateReached();
    });
    connect(m_run.get(), &ResolutionRun::closeRequested, this, [this] {
        if (m_job.skipsUnreadablePages)
            SkipStuckPage({});
        else
            emit closeRequested();
    });
    connect(m_run.get(), &ResolutionRun::listCompleted, this, [this] {
        // The failed pages are told first, because StartNextRun may declare the whole job
        // complete.
        EndUndispatchedPages();
        StartNextRun({});
    });
    m_run->Start();
}

// After a run: the later pages of the same run, else the pages its lists led to, else
// the job's resolution is complete. From the event loop: the new run replaces the ended one.
void DownloadSession::StartNextRun(std::vector<std::string> later)
{
    // Worked out before later is refilled below: the rest of an interrupted run goes on looking
    // for lists, while pages that came from a list are taken as plain pages, so a list within a
    // list is not opened.
    const bool findsLists = !later.empty() && m_runFindsLists;
    if (later.empty())
        later = std::exchange(m_listedPages, {});
    // Nothing is left to resolve, but some list still awaits the user's choice. The job stays open
    // without listCompleted until TakeListItems calls back here.
    if (later.empty() && !m_offeredLists.empty() && !m_jobStopped) {
        m_waitsForPicks = true;
        return;
    }
    if (later.empty() || m_jobStopped) {
        emit listCompleted();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, later = std::move(later), findsLists]() mutable {
            // Checked again, as StopJob may have been called between the posting and this turn of
            // the event loop.
            if (!m_jobStopped)
                StartRun(std::move(later), findsLists);
        },
        Qt::QueuedConnection);
}

void DownloadSession::OnListFound(const std::string &pageUrl, const VideoList &list)
{
    // A list counts as one page handed on, even an empty one, which keeps m_dispatched in step
    // with the run.
    ++m_dispatched;
    if (list.items.empty()) {
        emit pageEnded(PageFailed(pageUrl, list.failure));
        return;
    }
    const ListChoice choice = m_job.lists.value_or(ListChoice{});
    ListTaken taken{pageUrl, list.title, {}, {}, list.cut ? std::string(ListCutNote) : std::string()};
    const std::string folder = ListFolder(list.title);
    // The two vectors grow together: savedFiles[n] belongs to items[n] and is empty when that item
    // was not saved before. TakeItems relies on the equal length.
    for (const std::size_t at : ChosenItems(list.items, choice)) {
        taken.items.push_back(list.items[at]);
        taken.savedFiles.push_back(SavedFileOf(list.items[at], folder));
    }
    if (choice.userPicks) {
        // Stored before the signal, so a listener may answer with TakeListItems from inside it.
        // Nothing of the list is queued until that answer comes.
        m_offeredLists[pageUrl] = taken;
        emit listOffered(taken);
        return;
    }
    // Told before any item can end.
    emit listTaken(taken);
    if (!choice.listOnly)
        TakeItems(taken);
}

void DownloadSession::TakeListItems(const std::string &pageUrl, const std::vector<std::size_t> &chosen)
{
    const auto offered = m_offeredLists.find(pageUrl);
    // An unknown page, a second answer for the same list or a stopped job changes nothing.
    if (offered == m_offeredLists.end() || m_jobStopped)
        return;
    const ListTaken all = std::move(offered->second);
    m_offeredLists.erase(offered);
    ListTaken taken{all.pageUrl, all.title, {}, {}, all.note};
    for (const std::size_t at : chosen) {
        // Positions past the end are passed over: of three items, a choice of 0, 2 and 5 takes the
        // first and the third.
        if (at < all.items.size()) {
            taken.items.push_back(all.items[at]);
            taken.savedFiles.push_back({}); // picked: saved again even when it was before
        }
    }
    emit listTaken(taken);
    TakeItems(taken);
    // Resolution had run dry and was waiting for this choice, so it is set going again; with
    // further lists still open, StartNextRun goes back to waiting. If a run is still at work, the
    // flag is false and the new pages are picked up when that run ends.
    if (std::exchange(m_waitsForPicks, false))
        StartNextRun({});
}

// The items taken become rows or pages of the job, but for those saved before.
void DownloadSession::TakeItems(const ListTaken &taken)
{
    const std::string folder = ListFolder(taken.title);
    const bool anyTaken = std::any_of(taken.savedFiles.begin(), taken.savedFiles.end(),
                                      [](const std::string &saved) { return saved.empty(); });
    // The folder is made only when some item will be written to it, so a list saved in full before
    // leaves no empty folder. A value here is the reason it could not be made, and each unsaved
    // item then fails with it.
    const std::optional<std::string> unmade =
        anyTaken && !OutputFolderExists(folder) ? CreateOutputFolder(folder) : std::nullopt;
    for (std::size_t at = 0; at < taken.items.size(); ++at) {
        const VideoListItem &item = taken.items[at];
        if (!taken.savedFiles[at].empty())
            continue;
        if (unmade) {
            emit pageEnded(PageFailed(item.address, *unmade));
            continue;
        }
        // Entered before QueueItem, which asks FolderOf for the item's folder; without the entry
        // the file would go to the job's own folder. RecordSaved later takes the identity from
        // here too.
        m_listedItems[item.address] = {item.identity, folder};
        // A media item has its file's address already and becomes a row now, with that address
        // standing in as its page so the entry above is found again. Other items are pages and
        // wait for the next run.
        if (item.media)
            QueueItem({item.address, TitledMediaFileName(item.title, item.address), PageRoad::AnyPage}, m_job, item.address);
        else
            m_listedPages.push_back(item.address);
    }
}

// The file an earlier run saved of the item into the folder, while it stands.
std::string DownloadSession::SavedFileOf(const VideoListItem &item, const std::string &folder) const
{
    // RecordSaved takes its folder from a full path, separator included, so the lookup needs the
    // same ending. An empty answer means that nothing was saved, or that no store is kept.
    const std::string inside = IncludeTrailingPathDelimiter(folder);
    const std::optional<SavedItem> saved = m_saved ? m_saved->SavedFile(inside, SavedIdentityOf(item.identity)) : std::nullopt;
    return saved ? MediaTargetPath(inside, saved->fileName) : std::string();
}

// Where a list's items are saved: a folder named after the list when the user has lists
// in folders of their own and the title leaves a name, else the job's folder.
std::string DownloadSession::ListFolder(const std::string &title) const
{
    const std::string name = m_listFolders ? ListFolderName(title) : std::string();
    return name.empty() ? m_job.outputFolder : MediaTargetPath(m_job.outputFolder, name);
}

// The reference points into m_listedItems or the job, so it is good only while neither is changed.
const std::string &DownloadSession::FolderOf(const std::string &pageUrl, const DownloadJob &job) const
{
    const auto listed = m_listedItems.find(pageUrl);
    return listed != m_listedItems.end() ? listed->second.folder : job.outputFolder;
}

void DownloadSession::RecordSaved(const DownloadRow &ended, std::int64_t size)
{
    // A row added without a page has no identity by which a later job could find it.
    if (!m_saved || ended.pageUrl.empty())
        return;
    // An item of a list by its identity; any other page by its address.
    const auto listed = m_listedItems.find(ended.pageUrl);
    const std::string &identity = listed != m_listedItems.end() ? listed->second.identity : ended.pageUrl;
    const std::string fileName = ExtractFileName(ended.path);
    const std::string folder = ended.path.substr(0, ended.path.size() - fileName.size());
    m_saved->Record(folder, {SavedIdentityOf(identity), ended.url, fileName, size, std::int64_t{std::time(nullptr)}});
}

// A section or the sound alone is saved as a record of its own, never as the whole video.
std::string DownloadSession::SavedIdentityOf(const std::string &identity) const
{
    return SavedIdentity(identity, m_section, m_quality == vqSoundOnly);
}

void DownloadSession::OnDispatched(const DispatchAction &action)
{
    // Counted first, so that while the signals of CarryOut run, m_runPages[m_dispatched] no longer
    // names this page.
    ++m_dispatched;
    CarryOut(action);
}

// The run ended at the page it was on: that page fails for the reason (empty: it could
// not be read), the later ones get a run of their own.
void DownloadSession::SkipStuckPage(const std::string &reason)
{
    // Every page was handed on already, so there is none to fail.
    if (m_dispatched >= m_runPages.size())
        return;
    const std::string stuck = m_runPages[m_dispatched];
    // With five pages and m_dispatched at 2, the page at index 2 fails and those at 3 and 4 make
    // up the next run.
    std::vector<std::string> later(m_runPages.begin() + std::ptrdiff_t(m_dispatched) + 1, m_runPages.end());
    // Marks the ended run as used up, so that EndUndispatchedPages would find nothing left to fail
    // a second time.
    m_dispatched = m_runPages.size();
    emit pageEnded(PageFailed(stuck, reason.empty() ? UnreadablePageReason(stuck) : reason));
    StartNextRun(std::move(later));
}

// Every page of the run was handed on, unless the rules failed on one; that page and the
// rest of the run were never carried out.
void DownloadSession::EndUndispatchedPages()
{
    // Pages left over after a stop did not fail, so no end is reported for them.
    if (m_jobStopped)
        return;
    for (std::size_t at = m_dispatched; at < m_runPages.size(); ++at)
        emit pageEnded(PageFailed(m_runPages[at], UnreadablePageReason(m_runPages[at])));
    m_dispatched = m_runPages.size();
}

void DownloadSession::StopJob()
{
    // Set before anything is stopped, since what follows may report back at once, and
    // StartNextRun, TakeListItems and EndUndispatchedPages go by this flag. Rows already in the
    // batch are not touched and go on downloading.
    m_jobStopped = true;
    if (m_single.Row(m_jobRow))
        m_single.Stop(m_jobRow);
    else if (m_resolverThread)
        m_resolverThread->Cancel();
    if (m_run)
        m_run->Abort();
}

void DownloadSession::CarryOut(const DispatchAction &action)
{
    // Told before the action is carried out, so listeners hear of the page ahead of any row or end
    // it leads to.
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
        if (m_job.lists && m_job.lists->listOnly) {
            // Only told: a page of one video is a list of one.
            emit listTaken({action.pageUrl, {}, {{action.item.Url, true, action.item.FileName, {}, action.pageUrl}}, {{}}, {}});
            return;
        }
        QueueItem(action.item, m_job, action.pageUrl, action.facts);
        return;
    case DispatchAction::Kind::PageFailed:
        // A page the rules failed is also shown as a failed row, unlike a stuck or undispatched
        // page, which gets pageEnded alone.
        m_batch.AddFailed(action.pageUrl, action.failure);
        emit pageEnded(PageFailed(action.pageUrl, action.failure));
        return;
    }
}

std::string DownloadSession::Sectioned(const std::string &fileName) const
{
    return m_section ? SectionFileName(fileName, *m_section) : fileName;
}

void DownloadSession::StartSingle(const DispatchAction &action)
{
    if (action.result.DownloadUrl.empty()) {
        emit singleUnresolved(action.failure);
        return;
    }
    emit singleOpening();
    // One copy serves both the file name and the transfer: MayWrite may stop to ask the user, and
    // m_quality can change meanwhile.
    const TVideoQuality quality = m_quality;
    const std::string fileName = MediaFileName(Sectioned(CleanFileName(action.result.FileName)), quality, action.road);
    const std::string target = MediaTargetPath(m_job.outputFolder, fileName);
    const Write write = MayWrite(target);
    if (write == Write::Keep) {
        emit singleDeclined();
        return;
    }
    // The id is kept for StopJob, which uses it to stop this transfer.
    m_jobRow = m_single.Add(fileName, action.result.DownloadUrl, target, MediaRequestCookie(action.road, m_visitorCookie),
                            quality, action.pageUrl, action.road, write == Write::Replace, m_job.browser, action.facts);
}

void DownloadSession::StartResolverThread(const std::string &pageUrl)
{
    // Kept in a member so that StopJob can cancel it; the next StartJob drops it. Its two answers
    // go straight out as the session's own signals.
    m_resolverThread = std::make_unique<TGetDownloadUrlThread>(pageUrl, m_cacheServer);
    connect(m_resolverThread.get(), &TGetDownloadUrlThread::failed, this, &DownloadSession::cacheLinkFailed);
    connect(m_resolverThread.get(), &TGetDownloadUrlThread::resolved, this, &DownloadSession::cacheLinkFound);
    m_resolverThread->start();
}

void DownloadSession::QueueItem(const TMy_Download &item, const DownloadJob &job, const std::string &pageUrl,
                                const PageFacts &facts)
{
    // The same video once; a different one whose name is taken gets a free one.
    if (const std::optional<std::string> same = m_batch.NameFetching(item.Url)) {
        emit pageEnded(PageFailed(pageUrl, "Already on the list as " + *same));
        return;
    }
    const TVideoQuality quality = m_quality;
    const std::string &folder = FolderOf(pageUrl, job);
    const std::string name = BatchFileName(m_batch, folder, MediaFileName(Sectioned(item.FileName), quality, item.Road));
    const std::string target = MediaTargetPath(folder, name);
    // BatchFileName has dealt with names that other rows are writing; a file already on the disk
    // is a separate matter, and the user is asked about it here.
    const Write write = MayWrite(target);
    if (write == Write::Keep) {
        emit pageEnded(PageFailed(pageUrl, KeptFileReason(target)));
        return;
    }
    m_batch.Add(name, item.Url, target, MediaRequestCookie(item.Road, m_visitorCookie), quality, pageUrl, item.Road,
                write == Write::Replace, job.browser, facts);
}

void DownloadSession::EndRow(const DownloadRow &ended, const TransferResult &result)
{
    // Held back while batch rows still run, so it marks the batch coming to rest; rowEnded and
    // pageEnded go out for this row either way.
    if (m_batch.RunningCount() == 0)
        emit downloadEnded(ended.name, result, ended.recordedLength);
    // Recorded before the two signals below, so a listener that calls SavedFiles can already find
    // the file, and pageEnded can carry its size.
    const std::int64_t size = Saved(ended, result);
    emit rowEnded(ended, result);
    emit pageEnded({ended.pageUrl, result, ended.path, size});
}

void DownloadSession::EndSingleRow(const DownloadRow &ended, const TransferResult &result)
{
    Saved(ended, result);
    emit downloadEnded(ended.name, result, ended.recordedLength);
    emit rowEnded(ended, result);
}

// A finished row's file goes into the record and is told; its size, 0 for any other.
std::int64_t DownloadSession::Saved(const DownloadRow &ended, const TransferResult &result)
{
    if (result.outcome != TransferResult::Outcome::Finished)
        return 0;
    // Read from the disk and not from the row's count of received bytes; QFileInfo answers 0 for a
    // file that is not there.
    const std::int64_t size = QFileInfo(ToWidgetText(ended.path)).size();
    RecordSaved(ended, size);
    emit fileSaved(ended.path, size);
    return size;
}

std::vector<SavedEntry> DownloadSession::SavedFiles() const
{
    return m_saved ? m_saved->Files() : std::vector<SavedEntry>();
}

void DownloadSession::ForgetSaved(const SavedEntry &entry)
{
    if (m_saved)
        m_saved->Forget(entry.folder, entry.item.identity);
}

void DownloadSession::NameRow(BatchDownloads &rows, RowId id, const std::string &target)
{
    // The row that asked for a name gets one of two answers: Decline with the reason, or GoOn with
    // the path and whether the file there may be replaced.
    if (const Write write = MayWrite(target); write == Write::Keep)
        rows.Decline(id, KeptFileReason(target));
    else
        rows.GoOn(id, target, write == Write::Replace);
}

// Only a file the user agreed to replace when asked is replaced; one that appears later
// never is.
DownloadSession::Write DownloadSession::MayWrite(const std::string &path)
{
    // A free path needs no question. New still differs from Replace, because callers pass on leave
    // to overwrite only for Replace.
    if (!QFileInfo::exists(ToWidgetText(path)))
        return Write::New;
    return m_prompts.ConfirmReplace(path) ? Write::Replace : Write::Keep;
}
