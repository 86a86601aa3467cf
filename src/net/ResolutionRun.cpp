#include "net/ResolutionRun.h"

#include "core/AsciiText.h"
#include "core/GenericPageRules.h"
#include "core/MediaAnswer.h"
#include "core/PageFacts.h"
#include "core/SiteConstants.h"
#include "core/TickClock.h"
#include "core/VideoUrl.h"
#include "net/Browser.h"
#include "net/LocalText.h"
#include "net/NetLog.h"

ResolutionRun::ResolutionRun(std::vector<std::string> urls, Browser &first, Browser &second, const TickClock &clock,
                             Routing routing, QObject *parent)
    : QObject(parent)
    , m_urls(std::move(urls))
    , m_first(first)
    , m_second(second)
    , m_active(&first)
    , m_clock(clock)
    , m_routing(std::move(routing))
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ResolutionRun::Wake);
    connect(&m_first, &Browser::changed, this, &ResolutionRun::Wake);
    connect(&m_second, &Browser::changed, this, &ResolutionRun::Wake);
}

// Posted in the order the run decided them; dropped if the run is gone by then.
template <typename Emit>
void ResolutionRun::Tell(Emit emitSignal)
{
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

void ResolutionRun::Start()
{
    m_pollTimer.start();
    BeginPage();
}

void ResolutionRun::Abort()
{
    m_abort = true;
    Wake();
}

void ResolutionRun::Wake()
{
    // A nested event loop (a message box shown by a consumer) must not re-enter a pass.
    if (m_stepping || m_phase == Phase::Ended || m_phase == Phase::Idle)
        return;
    m_stepping = true;
    try {
        Step();
    } catch (const std::exception &error) {
        // The rules met something they could not handle: the list ends rather than the program.
        qCWarning(lcNet) << "resolution ended early:" << error.what();
        CompleteList();
    } catch (...) {
        qCWarning(lcNet) << "resolution ended early";
        CompleteList();
    }
    m_stepping = false;
}

void ResolutionRun::Step()
{
    if (m_abort) {
        End();
        return;
    }
    if (m_phase == Phase::Readiness) {
        if (m_active->ReadyState() < ReadyState::Interactive)
            return;
        m_pollStart = m_clock.TickCount();
        m_phase = Phase::Polling;
    }
    Pass();
}

void ResolutionRun::BeginPage()
{
    for (; m_page < m_urls.size(); ++m_page) {
        m_slots = {};
        m_facts = {};
        m_list.reset();
        m_feed.clear();
        m_loadsFeed = false;
        m_loadFailure.clear();
        m_answerStatus = 0;
        if (m_abort) {
            End();
            return;
        }
        const std::string &url = m_urls[m_page];
        emit addressShown(ToWidgetText(url));
        if (IsGenericPageUrl(url) && IsDirectMediaUrl(url)) {
            // The address is the media file itself: there is no page to load.
            m_slots = {url, MediaPathFileName(url)};
            if (DispatchPage())
                return;
            continue;
        }
        if (IsSupportedVideoUrl(url) || IsGenericPageUrl(url)) {
            m_attempt = 1;
            BeginAttempt();
            return;
        }
    }
    CompleteList();
}

void ResolutionRun::BeginAttempt()
{
    m_switches = 0;
    m_loadFailure.clear();
    m_answerStatus = 0;
    Navigate();
}

void ResolutionRun::Navigate()
{
    m_active->Navigate(m_loadsFeed ? m_feed : m_urls[m_page]);
    m_passedView.reset();
    m_nextPassAllowed = {};
    m_phase = Phase::Readiness;
    QMetaObject::invokeMethod(this, &ResolutionRun::Wake, Qt::QueuedConnection);
}

void ResolutionRun::Pass()
{
    // Unsigned difference: the tick counter may wrap inside the window.
    if (m_clock.TickCount() - m_pollStart > PollLimitMs) {
        EndAttempt();
        return;
    }
    // A page that got no answer at all will not come by waiting.
    if (std::string error = m_active->LoadError(); !error.empty()) {
        m_loadFailure = std::move(error);
        EndAttempt();
        return;
    }
    // The browser's own text, not a copy; the rules see nothing new in a page that has
    // neither grown nor finished loading since they last looked at it.
    const std::string &page = m_active->SnapshotHtml();
    const PageView view{page.size(), m_active->ReadyState() == ReadyState::Complete};
    if (m_passedView == view)
        return;
    // A pass over a long page takes a while: the next one waits a multiple of that time,
    // so the rules never take more than a small share of a core however large the page.
    const auto passStart = std::chrono::steady_clock::now();
    if (passStart < m_nextPassAllowed)
        return; // the poll timer comes back
    m_passedView = view;
    if (page == SnapshotFailureMarker) {
        SwitchBrowser();
        return;
    }
    const RuleOutcome outcome = RunRuleSets(page);
    m_nextPassAllowed = passStart + (std::chrono::steady_clock::now() - passStart) * PassSpacing;
    switch (outcome) {
    case RuleOutcome::AnotherPass:
        return;
    case RuleOutcome::EndOfAttempt:
        EndAttempt();
        return;
    case RuleOutcome::AgeGate:
        End();
        Tell([this] { emit ageGateReached(); });
        return;
    case RuleOutcome::GoOn:
        if (!m_slots.DownloadUrl.empty()) {
            // A media file answered in the page's place has nothing to say of itself.
            if (!IsMediaAnswer(m_active->AnswerHeaders()))
                m_facts = ReadPageFacts(m_active->LocationURL(), page);
            EndAttempt();
        }
        return;
    }
}

void ResolutionRun::SwitchBrowser()
{
    if (m_switches > 0) {
        End();
        Tell([this] { emit closeRequested(); });
        return;
    }
    m_active->Blank();
    m_active = &m_second;
    ++m_switches;
    Navigate();
}

// The rule sets whose site the page address names, in order, until one decides; the
// generic rules for an address of no known site.
RuleOutcome ResolutionRun::RunRuleSets(const std::string &page)
{
    const std::string &pageUrl = m_urls[m_page];
    if (IsGenericPageUrl(pageUrl))
        return RunGenericRules(page);
    const std::pair<std::string_view, std::function<RuleOutcome()>> ruleSets[] = {
        {YouTubeDomain, [&] { return ApplyYouTubeRules(pageUrl, page, m_routing.quality(), m_slots); }},
        {MetacafeDomain, [&] { return ApplyMetacafeRules(pageUrl, page, m_slots); }},
        {GoogleDomain, [&] { return ApplyGoogleVideoRules(pageUrl, page, m_slots, ClockSeededRandomByte); }},
    };
    for (const auto &[domain, apply] : ruleSets) {
        if (!ContainsNoCase(pageUrl, domain))
            continue;
        if (const RuleOutcome outcome = apply(); outcome != RuleOutcome::GoOn)
            return outcome;
    }
    return RuleOutcome::GoOn;
}

RuleOutcome ResolutionRun::RunGenericRules(const std::string &page)
{
    const std::vector<std::string> answer = m_active->AnswerHeaders();
    m_answerStatus = StatusCodeOf(answer);
    if (IsMediaAnswer(answer)) {
        m_slots = MediaAnswerResult(m_urls[m_page], m_active->LocationURL(), answer);
        return RuleOutcome::GoOn;
    }
    const bool complete = m_active->ReadyState() == ReadyState::Complete;
    if (!m_routing.findsLists)
        return ApplyGenericPageRules(m_active->LocationURL(), page, complete, m_routing.quality(), m_slots);
    VideoList list = FindVideoList(page, m_active->LocationURL(), m_routing.quality());
    // Taken whole: a list is read once its page has loaded.
    if (!list.items.empty() || !list.failure.empty()) {
        if (complete)
            m_list = std::move(list);
        return complete ? RuleOutcome::EndOfAttempt : RuleOutcome::AnotherPass;
    }
    const RuleOutcome outcome = ApplyGenericPageRules(m_active->LocationURL(), page, complete, m_routing.quality(), m_slots);
    // A page with no video of its own that names its feed leads to the feed.
    if (complete && m_slots.DownloadUrl.empty() && outcome == RuleOutcome::EndOfAttempt && !m_loadsFeed)
        m_feed = std::move(list.feedAddress);
    return outcome;
}

void ResolutionRun::EndAttempt()
{
    m_active->Blank();
    if (!m_list && !m_feed.empty() && !m_loadsFeed) {
        m_loadsFeed = true;
        BeginAttempt();
        return;
    }
    if (m_list) {
        ++m_page;
        Tell([this, pageUrl = m_urls[m_page - 1], list = std::move(*m_list)] { emit listFound(pageUrl, list); });
        m_list.reset();
        BeginPage();
        return;
    }
    if (m_slots.DownloadUrl.empty() && m_attempt == 1) {
        m_attempt = 2;
        BeginAttempt();
        return;
    }
    if (DispatchPage())
        return;
    ++m_page;
    BeginPage();
}

// Hands the page's result to its consumer; true when that ends the run.
bool ResolutionRun::DispatchPage()
{
    m_phase = Phase::Idle;
    DispatchAction action =
        DispatchPageResult(m_routing.mode, m_routing.downloadChosen, m_urls[m_page], m_slots, m_loadFailure, m_answerStatus);
    action.facts = m_facts;
    Tell([this, action] { emit pageDispatched(action); });
    if (!EndsRun(action.kind))
        return false;
    End();
    return true;
}

void ResolutionRun::End()
{
    m_phase = Phase::Ended;
    m_pollTimer.stop();
}

void ResolutionRun::CompleteList()
{
    End();
    Tell([this] { emit listCompleted(); });
}
