#include "net/PlainFileExtras.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "net/DiskQueue.h"
#include "net/FileExtras.h"
#include "net/HttpEngine.h"
#include "net/LocalText.h"
#include "net/MediaFile.h"
#include "net/OutputFiles.h"
#include "net/StreamMux.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int Attempts = 3;
constexpr const char *KeptAsSaved = "Saved as downloaded, without what its page says of it: ";

} // namespace

std::string PlainFileExtras::ContainerOf(const std::string &path)
{
    const std::string name = ExtractFileName(path);
    const std::string extension = AsciiLower(name.substr(std::min(name.rfind('.'), name.size())));
    if (extension == ".mp4" || extension == ".m4v" || extension == ".mov")
        return "mp4";
    if (extension == ".mkv")
        return "matroska";
    if (extension == ".webm")
        return "webm";
    return {};
}

bool PlainFileExtras::Adds(const std::string &path, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks)
{
    if (ContainerOf(path).empty())
        return false;
    const MediaTags tags = FileExtras::TagsOf(facts);
    return !tags.title.empty() || !tags.date.empty() || !tags.description.empty() || !facts.coverUrl.empty()
        || !tracks.empty();
}

PlainFileExtras::PlainFileExtras(HttpEngine &engine, RetryingFetch::Setup setup, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_extras(std::make_unique<FileExtras>(engine, std::move(setup), Attempts))
{
    connect(m_extras.get(), &FileExtras::done, this, &PlainFileExtras::Join);
}

PlainFileExtras::~PlainFileExtras()
{
    m_stopped->store(true);
    m_mux.reset(); // waits for a join under way
    if (!m_joined.empty())
        QFile::remove(ToWidgetText(m_joined));
    m_extras->RemoveFiles();
}

void PlainFileExtras::Start(const std::string &path, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks)
{
    m_path = path;
    m_notes.clear();
    m_running = true;
    m_extras->Start(path, facts, tracks);
}

void PlainFileExtras::Stop()
{
    if (!m_running || m_stopped->exchange(true))
        return;
    if (m_extras->IsRunning())
        m_extras->Abort();
    else if (m_mux)
        m_mux->Cancel();
}

std::string PlainFileExtras::Notes() const
{
    std::string notes;
    for (const std::string &note : m_notes)
        notes += (notes.empty() ? "" : "; ") + note;
    return notes;
}

void PlainFileExtras::Join()
{
    m_notes = m_extras->Notes();
    if (m_stopped->load()) {
        End();
        return;
    }
    JoinExtras extras = m_extras->Extras();
    extras.container = ContainerOf(m_path);
    // Never the download's own .part: a run that goes on after a kill would take a
    // half-written copy for the start of the download.
    m_joined = MediaFile::PartPathOf(m_path + ".extras");
    m_mux = std::make_unique<StreamMux>();
    connect(m_mux.get(), &StreamMux::done, this, &PlainFileExtras::OnJoined);
    // Its picture and sound both come from the saved file; its length is what it is.
    m_mux->Start(m_path, m_path, m_joined, {}, std::move(extras));
}

void PlainFileExtras::OnJoined()
{
    const RemuxResult &result = m_mux->Result();
    m_extras->RemoveFiles();
    if (!result.joined) {
        if (!result.stopped)
            m_notes = {KeptAsSaved + result.failure};
        End();
        return;
    }
    m_notes.insert(m_notes.end(), result.notes.begin(), result.notes.end());
    // Flushed by the join already; named on the disk queue, after whatever waits there for the file.
    m_engine.Disk().Post(
        m_path,
        [joined = m_joined, path = m_path, stopped = m_stopped] {
            const int fd = OpenOutputFile(joined, false);
            return fd < 0 ? errno : FlushAndName(fd, joined, path, true, *stopped);
        },
        this, [this](int error) {
            if (error == 0)
                m_joined.clear(); // it is the saved file now
            else if (error != ECANCELED)
                m_notes = {KeptAsSaved + std::string(std::strerror(error))};
            End();
        });
}

// A new file that did not take the saved file's name goes.
void PlainFileExtras::End()
{
    if (!m_joined.empty())
        QFile::remove(ToWidgetText(std::exchange(m_joined, {})));
    m_running = false;
    emit done();
}
