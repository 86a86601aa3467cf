/*
 * Drives libcurl's multi interface from the Qt event loop. libcurl names the sockets and the
 * timeout it waits for through SocketCallback and TimerCallback; when one fires, Act lets libcurl
 * work and then reports the handles that are done. m_depth is above zero while libcurl is on the
 * stack: Add and Finish then only queue their work, which RunDeferredWork carries out once libcurl
 * has returned. m_running holds the handler of each handle under way, and a handle ends by being
 * taken out of it.
 */
#include "net/HttpEngine.h"

#include "net/NetLog.h"
#include "net/SystemProxy.h"

#include <QSocketNotifier>

#include <algorithm>

// The notifiers libcurl asked for on one socket. Notifiers are only ever disabled and
// deleted later: libcurl may drop a socket while its notifier is still signalling.
struct HttpEngine::SocketWatch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    int wanted = CURL_POLL_NONE;

    // CURL_POLL_INOUT enables both notifiers, CURL_POLL_NONE neither.
    void Apply() const
    {
        read->setEnabled(wanted == CURL_POLL_IN || wanted == CURL_POLL_INOUT);
        write->setEnabled(wanted == CURL_POLL_OUT || wanted == CURL_POLL_INOUT);
    }

    ~SocketWatch()
    {
        for (QSocketNotifier *notifier : {read, write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
};

HttpEngine::HttpEngine(const std::string &cookieFile, QObject *parent)
    : QObject(parent)
    , m_cookies(cookieFile)
    , m_tlsShare(curl_share_init())
    , m_proxySource(&SystemProxy)
    , m_multi(curl_multi_init())
{
    if (m_tlsShare && curl_share_setopt(m_tlsShare.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        qCWarning(lcNet) << "TLS sessions are not shared between requests";
        m_tlsShare.reset();
    }
    // A network that inspects TLS with an authority of its own names it the way OpenSSL's
    // own tools and curl take it.
    m_caFile = qEnvironmentVariable("SSL_CERT_FILE").toStdString();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpEngine::OnTimeout);
    CURLM *multi = m_multi.get();
    // Without its callbacks the engine could not move a single handle: each request then
    // fails when it is added, with libcurl's reason.
    if (multi == nullptr || curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpEngine::SocketCallback) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpEngine::TimerCallback) != CURLM_OK
        || curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this) != CURLM_OK) {
        qCWarning(lcNet) << "the multi handle could not be set up";
        m_multi.reset();
        return;
    }
    // No connection caps: an unknown option on an old libcurl leaves its default.
    for (const CURLMoption option : {CURLMOPT_MAX_HOST_CONNECTIONS, CURLMOPT_MAX_TOTAL_CONNECTIONS}) {
        if (const CURLMcode code = curl_multi_setopt(multi, option, 0L); code != CURLM_OK)
            qCWarning(lcNet) << "connection cap left as it was:" << curl_multi_strerror(code);
    }
}

HttpEngine::~HttpEngine()
{
    if (!m_multi)
        return;
    // The handles are only detached, and their done handlers are not called. This comes while the
    // callbacks are still set and m_watches is whole; they are cleared afterwards so that closing
    // the multi handle cannot call into a half-destroyed engine.
    for (const auto &[easy, handler] : m_running)
        curl_multi_remove_handle(m_multi.get(), easy);
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, nullptr);
}

// onDone is never called from within Add. A handle that cannot be added is queued as a finish and
// reported later, so the caller can complete its own setup first.
void HttpEngine::Add(CURL *easy, DoneHandler onDone)
{
    if (m_depth > 0) {
        m_pendingAdds.emplace_back(easy, std::move(onDone));
        return;
    }
    m_running[easy] = std::move(onDone);
    if (const CURLMcode code = m_multi ? curl_multi_add_handle(m_multi.get(), easy) : CURLM_BAD_HANDLE; code != CURLM_OK) {
        qCWarning(lcNet) << "handle not added:" << curl_multi_strerror(code);
        m_pendingFinishes.emplace_back(easy, CURLE_FAILED_INIT);
        QMetaObject::invokeMethod(this, &HttpEngine::RunDeferredWork, Qt::QueuedConnection);
    }
}

// Ends a handle early with the caller's code. If its Add is still queued, it moves to m_running
// without ever reaching libcurl, so that EndHandle finds the handler. A handle the engine does not
// know is ignored.
void HttpEngine::Finish(CURL *easy, CURLcode code)
{
    const auto pending = std::find_if(m_pendingAdds.begin(), m_pendingAdds.end(),
                                      [easy](const auto &entry) { return entry.first == easy; });
    if (pending != m_pendingAdds.end()) {
        m_running[easy] = std::move(pending->second);
        m_pendingAdds.erase(pending);
    }
    if (!m_running.contains(easy))
        return;
    if (m_depth > 0)
        m_pendingFinishes.emplace_back(easy, code);
    else
        EndHandle(easy, code);
}

// Forgets a handle without calling its handler. Both queues are cleared as well, or
// RunDeferredWork would later use a handle the caller may have freed.
void HttpEngine::Remove(CURL *easy)
{
    Q_ASSERT_X(m_depth == 0, "HttpEngine::Remove", "called from inside a libcurl callback");
    std::erase_if(m_pendingAdds, [easy](const auto &entry) { return entry.first == easy; });
    std::erase_if(m_pendingFinishes, [easy](const auto &entry) { return entry.first == easy; });
    if (m_running.erase(easy) > 0)
        RemoveFromMulti(easy);
}

int HttpEngine::SocketCallback(CURL *, curl_socket_t socket, int what, void *engine, void *)
{
    auto *self = static_cast<HttpEngine *>(engine);
    if (what == CURL_POLL_REMOVE) {
        self->m_watches.erase(socket);
        return 0;
    }
    // operator[] makes an empty entry for a new socket, and the notifiers are created once for it;
    // later calls only change which of them are enabled.
    std::unique_ptr<SocketWatch> &watch = self->m_watches[socket];
    if (!watch) {
        watch = std::make_unique<SocketWatch>();
        watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, self);
        watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, self);
        connect(watch->read, &QSocketNotifier::activated, self,
                [self, socket] { self->OnSocketReady(socket, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, self,
                [self, socket] { self->OnSocketReady(socket, CURL_CSELECT_OUT); });
    }
    watch->wanted = what;
    watch->Apply();
    return 0;
}

int HttpEngine::TimerCallback(CURLM *, long timeoutMs, void *engine)
{
    // Only arm the timer here: libcurl must not be re-entered from its own callback.
    auto *self = static_cast<HttpEngine *>(engine);
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpEngine::OnSocketReady(curl_socket_t socket, int eventMask)
{
    if (m_depth > 0) {
        // A nested event loop inside a callback: quiet this socket until libcurl returns,
        // or the level-triggered notifier would spin.
        const auto watch = m_watches.find(socket);
        if (watch != m_watches.end()) {
            watch->second->read->setEnabled(false);
            watch->second->write->setEnabled(false);
        }
    }
    // Inside a callback Act only notes the wake; RunDeferredWork later sets the quieted notifiers
    // back to what libcurl wants.
    Act(socket, eventMask);
}

void HttpEngine::OnTimeout()
{
    // CURL_SOCKET_TIMEOUT tells libcurl that its timer ran out, not that a socket is ready.
    Act(CURL_SOCKET_TIMEOUT, 0);
}

void HttpEngine::Act(curl_socket_t socket, int eventMask)
{
    if (m_depth > 0) {
        m_wokenInside = true;
        return;
    }
    int runningHandles = 0;
    // Raised only around the libcurl call. The handlers run below with m_depth back down, so they
    // may add and remove handles directly.
    ++m_depth;
    const CURLMcode code = curl_multi_socket_action(m_multi.get(), socket, eventMask, &runningHandles);
    --m_depth;
    if (code == CURLM_BAD_SOCKET) {
        m_watches.erase(socket); // a socket libcurl has let go of must not keep waking us
    } else if (code != CURLM_OK) {
        qCWarning(lcNet) << "the multi handle failed, its transfers end:" << curl_multi_strerror(code);
        FailRunningHandles(code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
    }
    FinishDoneHandles();
    RunDeferredWork();
}

void HttpEngine::FailRunningHandles(CURLcode code)
{
    // The multi handle cannot be trusted to move them on: each ends now, with a reason,
    // rather than waiting for ever.
    std::vector<CURL *> running;
    for (const auto &[easy, handler] : m_running)
        running.push_back(easy);
    // Goes through a copy because handlers may change m_running. A handle that one of them has
    // removed meanwhile is skipped by EndHandle.
    for (CURL *easy : running)
        EndHandle(easy, code);
}

void HttpEngine::FinishDoneHandles()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi.get(), &left)) {
        // Handle and result are passed by value: removing the handle from the multi handle
        // invalidates the message.
        if (message->msg == CURLMSG_DONE)
            EndHandle(message->easy_handle, message->data.result);
    }
}

void HttpEngine::EndHandle(CURL *easy, CURLcode code)
{
    const auto entry = m_running.find(easy);
    if (entry == m_running.end())
        return;
    // The handler is moved out and the handle fully let go before the call, so the handler may add
    // the same handle again or free it. A second end for the same handle finds no entry and does
    // nothing.
    DoneHandler handler = std::move(entry->second);
    m_running.erase(entry);
    RemoveFromMulti(easy);
    handler(code);
}

void HttpEngine::RemoveFromMulti(CURL *easy)
{
    if (const CURLMcode code = curl_multi_remove_handle(m_multi.get(), easy); code != CURLM_OK)
        qCWarning(lcNet) << "handle not removed:" << curl_multi_strerror(code);
}

void HttpEngine::RunDeferredWork()
{
    if (m_depth > 0)
        return;
    // Adds come before finishes, because an add that fails puts its handle in the second queue,
    // which is then emptied in the same pass. Each entry is taken out before it is acted on, since
    // a handler may change either queue.
    while (!m_pendingAdds.empty()) {
        auto [easy, handler] = std::move(m_pendingAdds.front());
        m_pendingAdds.erase(m_pendingAdds.begin());
        Add(easy, std::move(handler));
    }
    while (!m_pendingFinishes.empty()) {
        const auto [easy, code] = m_pendingFinishes.front();
        m_pendingFinishes.erase(m_pendingFinishes.begin());
        EndHandle(easy, code);
    }
    // A wake came while libcurl was busy. Sockets that are still ready signal again once their
    // notifiers are back on, but a missed timeout would not, so the timer is fired at once.
    if (m_wokenInside) {
        m_wokenInside = false;
        for (const auto &[socket, watch] : m_watches)
            watch->Apply();
        m_timer.start(0);
    }
}
