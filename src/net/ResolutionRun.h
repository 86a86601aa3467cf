#pragma once

#include "core/DownloadOptions.h"
#include "core/ExtractionRules.h"
#include "core/PageDispatch.h"
#include "core/VideoList.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Browser;
class TickClock;

// Loads each page address in turn and runs the site rules (or, for an address of no known
// site, the generic rules) over snapshots of the page until a media address is found, the
// polling window runs out or the run is stopped. A direct media link needs no page: it
// is dispatched as it is.
// Asynchronous: a pass runs when a browser reports news or a short timer fires; the rules
// run only over a page that has grown or finished loading since they last saw it, spaced
// by their own cost. Its signals are emitted from the event loop, never inside a pass, so
// their slots may open windows.
class ResolutionRun final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint32_t PollLimitMs = 30000;
    static constexpr int PollIntervalMs = 50;
    // After a pass of the rules, the next one waits this many times as long as it took.
    static constexpr int PassSpacing = 40;

    // Where the pages' results go; the quality is read on every pass.
    struct Routing
    {
        TDownloadMode mode = TDownloadMode::Single;
        bool downloadChosen = true; // download the file rather than report its cache link
        std::function<TVideoQuality()> quality;
        // A page of any other site that lists several videos, or a feed, is a list; so
        // is a page without a video of its own that names its feed.
        bool findsLists = false;
    };

    ResolutionRun(std::vector<std::string> urls, Browser &first, Browser &second, const TickClock &clock,
                  Routing routing, QObject *parent = nullptr);

    void Start();
    // The window was told to close: the run ends at its next check.
    void Abort();

    bool IsRunning() const { return m_phase != Phase::Ended; }
    Browser &ActiveBrowser() const { return *m_active; }

signals:
    void addressShown(const QString &pageUrl);
    // A page's attempts are over: its consumer carries the action out.
    void pageDispatched(const DispatchAction &action);
    // In place of pageDispatched: the page is a list (or names its feed, the one item).
    void listFound(const std::string &pageUrl, const VideoList &list);
    void ageGateReached();  // show the age-gate message, then stop the window
    void closeRequested();  // a second snapshot failure within one attempt
    void listCompleted();   // every page handled (or an error ended the work)

private:
    enum class Phase { Idle, Readiness, Polling, Ended };

    void Wake();
    void Step();
    void BeginPage();
    void BeginAttempt();
    void Navigate();
    void Pass();
    void SwitchBrowser();
    void EndAttempt();
    bool DispatchPage();
    RuleOutcome RunRuleSets(const std::string &page);
    RuleOutcome RunGenericRules(const std::string &page);
    void End();
    void CompleteList();
    template <typename Emit>
    void Tell(Emit emitSignal);

    const std::vector<std::string> m_urls;
    Browser &m_first;
    Browser &m_second;
    Browser *m_active;
    const TickClock &m_clock;
    Routing m_routing;
    QTimer m_pollTimer;

    Phase m_phase = Phase::Idle;
    bool m_abort = false;
    bool m_stepping = false;
    std::size_t m_page = 0;
    int m_attempt = 1;
    int m_switches = 0;
    std::uint32_t m_pollStart = 0;
    struct PageView
    {
        std::size_t size = 0;
        bool loadEnded = false;
        bool operator==(const PageView &) const = default;
    };
    std::optional<PageView> m_passedView; // what the rules last saw of this navigation
    std::chrono::steady_clock::time_point m_nextPassAllowed;
    ResultSlots m_slots;
    PageFacts m_facts; // of the page the media address was found on
    std::optional<VideoList> m_list; // the current page's, once it is known to be one
    // The feed the current page names as its own, loaded in its place when the page has no
    // video; followed once, so feeds that name each other end.
    std::string m_feed;
    bool m_loadsFeed = false;
    std::string m_loadFailure; // why the current attempt's page did not load at all
    int m_answerStatus = 0;    // the status of its final answer, for any other site's page
};
