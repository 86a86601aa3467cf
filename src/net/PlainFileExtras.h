#pragma once

#include "core/PageFacts.h"
#include "core/SubtitleTrack.h"
#include "net/RetryingFetch.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class FileExtras;
class HttpEngine;
class StreamMux;

// A plain file saved from a page takes what the page says of its video: its tags, cover
// and the subtitle tracks chosen are joined with the file's picture and sound (copied)
// into a new file beside it, in the file's own container, which takes the saved file's
// name only once written whole and flushed. A file that cannot be made so leaves the saved
// one as it was, with a note; so does Stop.
class PlainFileExtras final : public QObject
{
    Q_OBJECT

public:
    // The container a saved file of this name is written again in ("mp4", "matroska",
    // "webm"); empty for one kept as it is.
    static std::string ContainerOf(const std::string &path);
    // Whether the page adds anything to the file: a title, date or description, a cover
    // or subtitle tracks, for a file whose container can be written again.
    static bool Adds(const std::string &path, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks);

    PlainFileExtras(HttpEngine &engine, RetryingFetch::Setup setup, QObject *parent = nullptr);
    ~PlainFileExtras() override;

    void Start(const std::string &path, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks);
    // The saved file stays as it is; done follows.
    void Stop();
    bool IsRunning() const { return m_running; }
    // After done: what the saved file is without; empty when it took everything.
    std::string Notes() const;

signals:
    void done();

private:
    void Join();
    void OnJoined();
    void End();

    HttpEngine &m_engine;
    std::unique_ptr<FileExtras> m_extras;
    std::unique_ptr<StreamMux> m_mux;
    std::string m_path;
    std::string m_joined; // the new file, until it takes the saved file's name
    bool m_running = false;
    // Shared with the naming on the disk queue, which may outlast this object.
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> m_notes;
};
