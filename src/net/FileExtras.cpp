/*
 * Turns a page's texts into tags and fetches its cover and subtitle tracks side by side into files
 * next to the target. Start fills m_wanted and gives each entry a fetch; each fetch's end goes
 * through OnFetched, which writes the file or notes a failure, then asks EndWhenQuiet whether
 * others still run. Once none does, the written files are gathered into m_extras and done is
 * emitted. Read the extras after done, and call RemoveFiles only when their files are no longer
 * needed.
 */
#include "net/FileExtras.h"

#include "core/SubtitleChoice.h"
#include "core/TagText.h"
#include "core/WebVttJoin.h"
#include "net/LocalText.h"
#include "net/OutputFiles.h"
#include "net/ReleaseLater.h"

#include <QFile>

#include <algorithm>
#include <utility>

using Outcome = TransferResult::Outcome;

MediaTags FileExtras::TagsOf(const PageFacts &facts)
{
    MediaTags tags;
    tags.title = TagText(facts.title, MaxTitleTagBytes);
    tags.date = TagDate(facts.date);
    tags.description = TagText(facts.description, MaxDescriptionTagBytes);
    tags.comment = TagText(facts.pageUrl, MaxDescriptionTagBytes);
    tags.artist = TagText(facts.site, MaxTitleTagBytes);
    return tags;
}

FileExtras::FileExtras(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_attempts(attempts)
{
}

FileExtras::~FileExtras() = default;

void FileExtras::Start(const std::string &targetPath, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks)
{
    for (Wanted &wanted : m_wanted)
        ReleaseLater(wanted.fetch);
    // m_written is not cleared, so RemoveFiles still deletes what an earlier Start wrote.
    m_wanted.clear();
    m_notes.clear();
    m_extras = {};
    m_extras.tags = TagsOf(facts);
    m_running = true;
    m_ending = false;
    if (!facts.coverUrl.empty())
        m_wanted.push_back({facts.coverUrl, targetPath + ".cover", {}, true, false, nullptr});
    // The track's position keeps the paths apart: for "a.mp4" the second track goes to
    // "a.mp4.sub1.vtt", even when the first was TTML and only left a note.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].format == SubtitleTrack::Format::Ttml)
            m_notes.push_back(SubtitleLeftOutNote(tracks[i].language, tracks[i].name, "TTML is not converted"));
        else
            m_wanted.push_back({tracks[i].uri, targetPath + ".sub" + std::to_string(i) + ".vtt", tracks[i], false, false, nullptr});
    }
    // Fetches start only once m_wanted is full: their handlers find their entry by index, so it
    // must not be reordered while they run.
    for (std::size_t i = 0; i < m_wanted.size(); ++i) {
        Wanted &wanted = m_wanted[i];
        wanted.fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, wanted.url, m_attempts);
        wanted.fetch->SetSizeLimit(wanted.cover ? MaxCoverBytes : MaxSubtitleBytes);
        connect(wanted.fetch.get(), &RetryingFetch::done, this,
                [this, i](const TransferResult &result) { OnFetched(i, result); });
        wanted.fetch->Start();
    }
    // With nothing to fetch, this is what brings done.
    EndWhenQuiet();
}

void FileExtras::Abort()
{
    for (Wanted &wanted : m_wanted)
        wanted.fetch->Abort();
    EndWhenQuiet();
}

void FileExtras::OnFetched(std::size_t index, const TransferResult &result)
{
    // A stopped fetch leaves neither a file nor a note.
    Wanted &wanted = m_wanted[index];
    if (result.outcome == Outcome::Finished)
        Take(wanted, wanted.fetch->TakeData());
    else if (result.outcome == Outcome::Failed)
        LeftOut(wanted, result.reason);
    EndWhenQuiet();
}

// A subtitle track is read as WebVTT and bounded as a stream's is; the cover's kind is the
// join's to judge.
void FileExtras::Take(Wanted &wanted, std::string bytes)
{
    if (!wanted.cover) {
        const std::string parts[] = {std::move(bytes)};
        WebVttJoined joined = JoinWebVtt(parts);
        if (!joined.failure.empty()) {
            LeftOut(wanted, joined.failure);
            return;
        }
        bytes = std::move(joined.text);
    }
    if (!WriteNewFile(wanted.path, bytes)) {
        LeftOut(wanted, "cannot be written");
        return;
    }
    // Listed only after a successful write, so RemoveFiles never deletes a file that was not
    // written here.
    m_written.push_back(wanted.path);
    wanted.written = true;
}

void FileExtras::LeftOut(const Wanted &wanted, const std::string &reason)
{
    m_notes.push_back(wanted.cover ? "Saved without the cover: " + reason
                                   : SubtitleLeftOutNote(wanted.track.language, wanted.track.name, reason));
}

void FileExtras::EndWhenQuiet()
{
    const bool busy = std::any_of(m_wanted.begin(), m_wanted.end(),
                                  [](const Wanted &wanted) { return wanted.fetch->IsRunning(); });
    // m_ending keeps done to one per Start, though Abort and several fetches may each get here
    // with nothing running.
    if (busy || !m_running || m_ending)
        return;
    m_ending = true;
    // Queued, so a caller may still be inside Start or Abort without done reaching it there;
    // IsRunning stays true until then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_running = false;
            // The tracks in the order the page gives them, whichever arrived first.
            for (const Wanted &wanted : m_wanted) {
                if (!wanted.written)
                    continue;
                if (wanted.cover)
                    m_extras.tags.coverPath = wanted.path;
                else
                    m_extras.subtitles.push_back({wanted.path, wanted.track.language, wanted.track.name, false});
            }
            emit done();
        },
        Qt::QueuedConnection);
}

void FileExtras::RemoveFiles()
{
    // The list is emptied first, so a second call removes nothing.
    for (const std::string &path : std::exchange(m_written, {}))
        QFile::remove(ToWidgetText(path));
}
