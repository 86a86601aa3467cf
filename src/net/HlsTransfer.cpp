/*
 * Turns a playlist into one file. Start fetches the playlist, once more if it was a master, and
 * BeginSegments then opens the file and fills a sliding window of fetches. Data and key arrivals
 * lead to Drain, which alone writes parts: it decrypts and writes the part at m_head, moves the
 * window on by one and has StartMore refill it. Success, failure and Stop all meet in End, which
 * keeps the first result and aborts the fetches; once they are quiet, Finalize runs from the event
 * loop and emits finished.
 */
#include "net/HlsTransfer.h"

#include "core/FileName.h"
#include "core/TickClock.h"
#include "net/AesCbcDecryptor.h"
#include "net/HlsKeys.h"
#include "net/HttpTransfer.h"
#include "net/LocalText.h"
#include "net/MediaFile.h"
#include "net/MediaRequest.h"
#include "net/ReleaseLater.h"
#include "net/RetryingFetch.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using Outcome = TransferResult::Outcome;

constexpr std::size_t PlaylistLimit = 16 * 1024 * 1024;

} // namespace

HlsTransfer::HlsTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_userAgent(SingleTransferAgent)
{
}

HlsTransfer::~HlsTransfer() = default;

void HlsTransfer::Configure(HttpTransfer &transfer, const std::string &url) const
{
    ConfigureMediaRequest(transfer, url, m_userAgent.c_str(), m_visitorCookie);
    transfer.SetInactivityTimeout(m_inactivityTimeout);
}

// The function holds only this and reads the agent, cookie and timeout when a fetch calls it, so a
// setting changed meanwhile counts from the next request on.
RetryingFetch::Setup HlsTransfer::RequestSetup()
{
    return [this](HttpTransfer &transfer, const std::string &url) { Configure(transfer, url); };
}

void HlsTransfer::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                        const ResumePoint &resume)
{
    if (m_running)
        return;
    m_visitorCookie = visitorCookie;
    m_targetPath = targetPath;
    m_resume = resume;
    m_ending.reset();
    m_followedMaster = false;
    m_playlist = {};
    m_slots.clear();
    m_head = 0;
    m_file.reset();
    m_headStart = 0;
    m_decryptor.reset();
    m_partsDone = 0;
    m_doneBytes = 0;
    m_progress = {};

    // A new key store for each run, so no key or pending key fetch of an earlier run carries over.
    // After End its unavailable is merely one more fetch that has come to rest.
    m_keys = std::make_unique<HlsKeys>(m_engine, RequestSetup(), Attempts);
    connect(m_keys.get(), &HlsKeys::arrived, this, &HlsTransfer::Drain);
    connect(m_keys.get(), &HlsKeys::unavailable, this, [this](const TransferResult &result) {
        if (m_ending)
            FinishWhenQuiet();
        else
            End(result);
    });
    m_running = true;
    FetchPlaylist(url);
}

void HlsTransfer::Stop()
{
    End({Outcome::Stopped, {}});
}

void HlsTransfer::FetchPlaylist(const std::string &url)
{
    // The master's fetch may still be reporting its end.
    ReleaseLater(m_playlistFetch);
    m_playlistFetch = std::make_unique<RetryingFetch>(m_engine, RequestSetup(), url, Attempts);
    m_playlistFetch->SetSizeLimit(PlaylistLimit);
    connect(m_playlistFetch.get(), &RetryingFetch::done, this, &HlsTransfer::OnPlaylistDone);
    m_playlistFetch->Start();
}

void HlsTransfer::OnPlaylistDone(const TransferResult &result)
{
    // The result was settled by End already; this report only says that one fetch fewer is
    // running.
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    if (result.outcome != Outcome::Finished) {
        End(result);
        return;
    }
    const std::string text = m_playlistFetch->TakeData();
    HlsPlaylist playlist = ParseHlsPlaylist(text, m_playlistFetch->FinalUrl());
    switch (playlist.kind) {
    case HlsPlaylist::Kind::Master:
        // One level only: a variant that is a master again would lead nowhere.
        if (m_followedMaster) {
            End({Outcome::Failed, "No stream in playlist"});
            return;
        }
        m_followedMaster = true;
        // The address lies in the local playlist, not in the old fetch, so it outlives the release
        // at the top of FetchPlaylist.
        FetchPlaylist(ChooseHlsVariant(playlist.variants, m_quality)->uri);
        return;
    case HlsPlaylist::Kind::Invalid:
        End({Outcome::Failed, playlist.failure});
        return;
    case HlsPlaylist::Kind::Media:
        m_playlist = std::move(playlist);
        // The target check may ask the user: not from inside the network's report.
        QMetaObject::invokeMethod(this, &HlsTransfer::BeginSegments, Qt::QueuedConnection);
        return;
    }
}

void HlsTransfer::BeginSegments()
{
    // This call was queued, so the transfer may have been stopped in between.
    if (m_ending)
        return;
    const std::string target = ChangeFileExt(m_targetPath, m_playlist.Extension());
    if (target != m_targetPath) {
        // The question is put only when the extension changes the path and a file already stands
        // at the new one. Without a check set, nothing is asked and the transfer goes on.
        const bool declined = m_targetCheck && QFileInfo::exists(ToWidgetText(target)) && !m_targetCheck(target);
        if (m_ending)
            return; // stopped while asking
        if (declined) {
            End({Outcome::Stopped, {}});
            return;
        }
        m_targetPath = target;
        emit targetChanged();
    }
    m_file = std::make_unique<MediaFile>(m_targetPath);
    TakeUpPart();
    m_progress.SetPartsDone(m_partsDone, static_cast<int>(m_playlist.parts.size()));
    StartMore();
    UpdateProgress();
    Drain(); // nothing may be left to fetch
}

// Whatever follows the last segment written whole is a segment cut short: it is dropped
// and fetched again.
void HlsTransfer::TakeUpPart()
{
    // Takes up an earlier run only if its count fits this playlist and the file accepts the size.
    // With 5 parts in 9000 bytes, m_head becomes 5 and fetching goes on with the sixth part. A
    // count equal to the number of parts is valid too: StartMore then starts nothing and Drain
    // ends the transfer as finished. Otherwise everything stays at zero and the stream starts from
    // its first part.
    const auto written = static_cast<std::size_t>(m_resume.partsWritten);
    if (written == 0 || written > m_playlist.parts.size() || !m_file->Resume(m_resume.partsBytes))
        return;
    m_head = written;
    m_headStart = m_resume.partsBytes;
    m_partsDone = m_resume.partsWritten;
    m_doneBytes = m_resume.partsBytes;
}

void HlsTransfer::StartMore()
{
    const std::vector<HlsPart> &parts = m_playlist.parts;
    // The slots cover consecutive parts from m_head on, so the next index is m_head plus their
    // count. With m_head at 4 and 6 slots, parts 4 to 9 are under way, and part 10 starts only
    // when part 4 has been written and has left the window.
    while (!m_ending && m_slots.size() < Window && m_head + m_slots.size() < parts.size()) {
        const std::size_t index = m_head + m_slots.size();
        const HlsPart &part = parts[index];
        auto fetch = std::make_unique<RetryingFetch>(m_engine, RequestSetup(), part.uri, Attempts);
        if (part.range)
            fetch->SetRange(*part.range);
        connect(fetch.get(), &RetryingFetch::dataArrived, this, [this, index] { OnPartData(index); });
        connect(fetch.get(), &RetryingFetch::restarted, this, [this, index] { OnPartRestarted(index); });
        connect(fetch.get(), &RetryingFetch::done, this,
                [this, index](const TransferResult &result) { OnPartDone(index, result); });
        if (part.encryption)
            m_keys->Get(part.encryption->keyUri); // on its way before the part's turn
        RetryingFetch &started = *fetch;
        // The slot is in place before Start, so a signal raised while starting already finds its
        // part through Slot or m_slots.
        m_slots.push_back(std::move(fetch));
        started.Start();
    }
}

// Null when the part is outside the window. With m_head at 4, part 7 is m_slots[3]; the first
// comparison keeps the unsigned subtraction from wrapping.
RetryingFetch *HlsTransfer::Slot(std::size_t part) const
{
    return part >= m_head && part - m_head < m_slots.size() ? m_slots[part - m_head].get() : nullptr;
}

void HlsTransfer::OnPartData(std::size_t part)
{
    // The head part goes straight on to the file; the others wait for their turn.
    if (part == m_head)
        Drain();
    UpdateProgress();
}

void HlsTransfer::OnPartRestarted(std::size_t part)
{
    // Only the head part has reached the file, so only it has something to undo. The file goes
    // back to where the part began, and the decryptor is dropped because CBC chains each block to
    // the one before; Drain makes a new one from the key and IV.
    if (part == m_head) {
        m_decryptor.reset();
        if (!m_file->TruncateTo(m_headStart))
            End({Outcome::Failed, m_file->FailureReason()});
    }
    UpdateProgress();
}

void HlsTransfer::OnPartDone(std::size_t part, const TransferResult &result)
{
    if (m_ending) {
        FinishWhenQuiet();
        return;
    }
    if (result.outcome != Outcome::Finished) {
        End({result.outcome, PartName(part) + ": " + result.reason});
        return;
    }
    ++m_partsDone;
    // The part is still in its slot here: Drain, which removes it, comes last in this method.
    m_doneBytes += Slot(part)->Received();
    const int count = static_cast<int>(m_playlist.parts.size());
    m_progress.SetPartsDone(m_partsDone, count);
    // Until the last part is in, the total is projected from the average part so far: 3 of 12
    // parts with 6,000,000 bytes give 24,000,000. The long double keeps the product from
    // overflowing before the division.
    if (m_partsDone == count)
        m_progress.SetTotal(m_doneBytes);
    else
        m_progress.SetEstimatedTotal(static_cast<qint64>(static_cast<long double>(m_doneBytes) * count / m_partsDone));
    UpdateProgress();
    Drain();
}

void HlsTransfer::Drain()
{
    // Goes round once for each part that is complete. Later parts may have finished while the head
    // was slow or waiting for its key, and they are then written in the same call.
    while (!m_ending && !m_slots.empty()) {
        RetryingFetch &head = *m_slots.front();
        const HlsPart &part = m_playlist.parts[m_head];
        if (part.encryption && !m_decryptor) {
            const AesCbcDecryptor::Block *key = m_keys->Get(part.encryption->keyUri);
            if (!key)
                return; // its arrival drains again
            m_decryptor = AesCbcDecryptor::Create(*key, part.encryption->iv);
            if (!m_decryptor) {
                End({Outcome::Failed, PartName(m_head) + ": cannot decrypt"});
                return;
            }
        }
        // A head still running gives what it has so far and stays in its slot; the next
        // dataArrived comes back here. One that has ended gives its rest, and the window moves on.
        const bool last = !head.IsRunning();
        if (!WriteHead(head.TakeData(), last) || !last)
            return;
        // The part may still be reporting its end.
        ReleaseLater(m_slots.front());
        m_slots.pop_front();
        ++m_head;
        // Head index and file size move together, since Checkpoint pairs them; the signal comes
        // after both. The decryptor goes too, because each encrypted part starts anew with its own
        // IV.
        m_headStart = m_file->Size();
        m_decryptor.reset();
        emit checkpointChanged();
        StartMore();
    }
    // The file test matters: before BeginSegments the playlist is empty, so m_head would equal its
    // zero parts and the transfer would seem finished.
    if (!m_ending && m_file && m_head == m_playlist.parts.size())
        End({Outcome::Finished, {}});
}

// Returns false once it has called End. Finish runs only with the last data, as the final block
// with its padding is known only then, and it may add to plain even when data is empty.
bool HlsTransfer::WriteHead(const std::string &data, bool last)
{
    std::string plain;
    if (m_decryptor) {
        if (!m_decryptor->Update(data.data(), data.size(), plain) || (last && !m_decryptor->Finish(plain))) {
            End({Outcome::Failed, PartName(m_head) + ": cannot decrypt"});
            return false;
        }
    }
    const std::string &out = m_decryptor ? plain : data;
    if (!out.empty() && !m_file->Write(out.data(), out.size())) {
        End({Outcome::Failed, m_file->FailureReason()});
        return false;
    }
    return true;
}

void HlsTransfer::UpdateProgress()
{
    qint64 received = m_doneBytes;
    // Slots that have ended are left out because OnPartDone has added their bytes to m_doneBytes;
    // counting them here too would show them twice.
    for (const auto &slot : m_slots)
        if (slot->IsRunning())
            received += slot->Received();
    m_progress.OnDocData(received, m_clock.TickCount());
    m_progressNotice.Request();
}

// Parts are counted from 0 inside and from 1 in messages: part 0 of 12 reads "Segment 1 of 12".
std::string HlsTransfer::PartName(std::size_t part) const
{
    return "Segment " + std::to_string(part + 1) + " of " + std::to_string(m_playlist.parts.size());
}

void HlsTransfer::End(const TransferResult &result)
{
    if (m_ending || !m_running)
        return;
    // Set before the aborts, so that a fetch reporting its end during them finds the transfer
    // ending and does not become a failure of its own. Later calls return above, which keeps the
    // first result.
    m_ending = result;
    if (m_playlistFetch)
        m_playlistFetch->Abort();
    for (const auto &slot : m_slots)
        slot->Abort();
    m_keys->Abort();
    FinishWhenQuiet();
}

// Every fetch has ended once aborted; finished follows from the event loop.
void HlsTransfer::FinishWhenQuiet()
{
    // Each aborted fetch may report here, yet Finalize must be queued only once. Queuing it also
    // keeps the slots from being destroyed inside a signal of their own fetch.
    if (m_finalizing)
        return;
    const bool busy = (m_playlistFetch && m_playlistFetch->IsRunning()) || m_keys->IsRunning() ||
                      std::any_of(m_slots.begin(), m_slots.end(), [](const auto &slot) { return slot->IsRunning(); });
    if (busy)
        return;
    m_finalizing = true;
    QMetaObject::invokeMethod(this, &HlsTransfer::Finalize, Qt::QueuedConnection);
}

void HlsTransfer::Finalize()
{
    m_finalizing = false;
    m_running = false;
    TransferResult result = *m_ending;
    // Only a finished stream is committed, and a commit that fails turns success into a failure.
    // The other outcomes just close the file.
    if (m_file && result.outcome == Outcome::Finished && !m_file->Commit())
        result = {Outcome::Failed, m_file->FailureReason()};
    if (m_file)
        m_file->Close();
    m_slots.clear();
    m_playlistFetch.reset();
    // Last, with the transfer no longer running and result a local copy, so a receiver may call
    // Start again at once.
    emit finished(result);
}
