#pragma once

#include "net/DownloadJob.h"
#include "net/DownloadSession.h"
#include "net/StoredRow.h"

#include <QObject>
#include <QStringList>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ResultLines;
class TerminalProgress;
class TerminalPrompts;

// A job without a window: every address through the session's batch road, and one
// result line for each when it ends. Addresses that name the same page share its load
// and its file.
class TerminalRun final : public QObject
{
    Q_OBJECT

public:
    // job: the folder, quality and cookie the pages are saved with; the addresses are
    // given to Start. progress: the live lines to clear before a result line, or none.
    TerminalRun(DownloadSession &session, const TerminalPrompts &prompts, ResultLines &results,
                TerminalProgress *progress, DownloadJob job, QObject *parent = nullptr);

    // kept: the rows an earlier run without a window left unfinished; those of the given
    // addresses in this folder go on from their .part files, their pages not loaded again.
    void Start(const QStringList &addresses, const std::vector<StoredRow> &kept = {});
    // Ctrl-C: the resolution and every transfer stop; the addresses not saved fail.
    void Interrupt();

signals:
    // 0 all saved, 1 any failed, 130 interrupted.
    void finished(int exitStatus);

private:
    struct Page
    {
        std::string url;     // normalised
        QStringList addresses; // as given
        bool ended = false;
    };

    void StartJob(std::vector<std::size_t> pages);
    // The pages with a kept row go on from it; returns the others.
    std::vector<std::size_t> Restore(std::vector<std::size_t> pages, const std::vector<StoredRow> &kept);
    void OnDispatched();
    void OnPageEnded(const DownloadSession::PageEnd &end);
    // The resolution ended at the page it was on: that page fails for the reason (empty:
    // it could not be read), the later ones get a run of their own.
    void SkipStuckPage(const std::string &reason);
    void OnListCompleted();
    void SettleInterrupt();
    void Fail(Page &page, const QString &reason);
    void End(Page &page);
    void Finish();
    void ClearProgress();

    DownloadSession &m_session;
    const TerminalPrompts &m_prompts;
    ResultLines &m_results;
    TerminalProgress *m_progress;
    DownloadJob m_job;
    std::vector<Page> m_pages;
    std::unordered_map<std::string, std::size_t> m_pageOf; // by normalised address
    std::vector<std::size_t> m_jobPages; // the current run's pages, in order
    std::size_t m_dispatched = 0;        // of those
    int m_openPages = 0;
    bool m_anyFailed = false;
    bool m_interrupted = false;
    bool m_interruptSettled = false;
    bool m_finished = false;
};
