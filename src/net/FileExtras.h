#pragma once

#include "core/PageFacts.h"
#include "core/SubtitleTrack.h"
#include "net/Remux.h"
#include "net/RetryingFetch.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class HttpEngine;

// What a saved file takes from its page besides picture and sound: the page's texts as
// tags, cleaned and cut, and its cover picture and chosen subtitle tracks, fetched through
// the engine into files of ours beside the target, each bounded. What cannot be had is a
// note, never the end of the file.
class FileExtras final : public QObject
{
    Q_OBJECT

public:
    // The page's texts as the file's tags: title, date, description, the page's address
    // (comment) and the site (artist).
    static MediaTags TagsOf(const PageFacts &facts);

    FileExtras(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent = nullptr);
    ~FileExtras() override;

    // tracks: the WebVTT files to fetch whole; a TTML one is a note.
    void Start(const std::string &targetPath, const PageFacts &facts, const std::vector<SubtitleTrack> &tracks);
    // Ends the fetches; done follows.
    void Abort();
    bool IsRunning() const { return m_running; }
    // After done: what the join takes, its files in place until RemoveFiles.
    const JoinExtras &Extras() const { return m_extras; }
    const std::vector<std::string> &Notes() const { return m_notes; }
    void RemoveFiles();

signals:
    // From the event loop, once every fetch has ended.
    void done();

private:
    struct Wanted
    {
        std::string url;
        std::string path;    // where its bytes go
        SubtitleTrack track; // a subtitle track's; none for the cover
        bool cover = false;
        bool written = false; // its file is in place
        std::unique_ptr<RetryingFetch> fetch;
    };

    void Fetch(Wanted wanted, std::size_t limit);
    void OnFetched(std::size_t index, const TransferResult &result);
    void Take(Wanted &wanted, std::string bytes);
    void LeftOut(const Wanted &wanted, const std::string &reason);
    void EndWhenQuiet();

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    bool m_running = false;
    bool m_ending = false;
    std::vector<Wanted> m_wanted;
    std::vector<std::string> m_written;
    JoinExtras m_extras;
    std::vector<std::string> m_notes;
};
