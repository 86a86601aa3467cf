#pragma once

#include "core/BrowserJob.h"

#include <QObject>

#include <deque>

class DownloadSession;
class PromptService;
class TfrmMain;

// Jobs from the browser go into batch mode's list as Add URLs puts them there: the window
// switches to batch mode and runs its download window over the job's media addresses (the
// page's, when it found none), with the browser's cookies, referrer and user agent kept
// on that job alone. A job that comes while another window of the program is modal waits
// until it closes.
class BrowserJobIntake final : public QObject
{
    Q_OBJECT

public:
    BrowserJobIntake(TfrmMain &window, DownloadSession &session, PromptService &prompts, QObject *parent = nullptr);

    void Take(BrowserJob job);

private:
    void RunPending();

    TfrmMain &m_window;
    DownloadSession &m_session;
    PromptService &m_prompts;
    std::deque<BrowserJob> m_pending;
};
