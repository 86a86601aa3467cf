#pragma once

#include "net/DownloadJob.h"
#include "net/DownloadSession.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>

class ResultLines;
class TerminalProgress;

// A job without a window, shown: one result line for each address given when its page
// has ended. Addresses that name the same page share its load and its file.
class TerminalRun final : public QObject
{
    Q_OBJECT

public:
    // progress: the live lines to clear before a result line, or none.
    TerminalRun(DownloadSession &session, ResultLines &results, TerminalProgress *progress, QObject *parent = nullptr);

    // job: made by the session, its kept rows already taken up.
    void Start(const DownloadJob &job);
    // Ctrl-C: the resolution and every transfer stop; the addresses not saved fail.
    void Interrupt();

signals:
    // 0 all saved, 1 any failed, 130 interrupted.
    void finished(int exitStatus);

private:
    struct Page
    {
        QStringList addresses; // as given
        bool ended = false;
    };

    void OnPageEnded(const DownloadSession::PageEnd &end);
    void OnListTaken(const DownloadSession::ListTaken &list);
    void SettleInterrupt();
    void Fail(Page &page, const QString &reason);
    void End(Page &page);
    void Finish();
    void ClearProgress();

    DownloadSession &m_session;
    ResultLines &m_results;
    TerminalProgress *m_progress;
    std::unordered_map<std::string, Page> m_pages; // by normalised address
    qsizetype m_listed = 0; // items told so far
    bool m_listOnly = false;
    int m_openPages = 0;
    bool m_anyFailed = false;
    bool m_interrupted = false;
    bool m_interruptSettled = false;
    bool m_finished = false;
};
