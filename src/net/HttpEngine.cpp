#include "net/HttpEngine.h"

#include <QSocketNotifier>

#include <algorithm>

// The notifiers libcurl asked for on one socket. Notifiers are only ever disabled and
// deleted later: libcurl may drop a socket while its notifier is still signalling.
struct HttpEngine::SocketWatch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    int wanted = CURL_POLL_NONE;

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
    , cookies_(cookieFile)
    , multi_(curl_multi_init())
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpEngine::OnTimeout);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpEngine::SocketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpEngine::TimerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
}

HttpEngine::~HttpEngine()
{
    for (const auto &[easy, handler] : running_)
        curl_multi_remove_handle(multi_, easy);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
}

void HttpEngine::Add(CURL *easy, DoneHandler onDone)
{
    if (depth_ > 0) {
        pendingAdds_.emplace_back(easy, std::move(onDone));
        return;
    }
    running_[easy] = std::move(onDone);
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        pendingFinishes_.emplace_back(easy, CURLE_FAILED_INIT);
        QMetaObject::invokeMethod(this, &HttpEngine::RunDeferredWork, Qt::QueuedConnection);
    }
}

void HttpEngine::Finish(CURL *easy, CURLcode code)
{
    const auto pending = std::find_if(pendingAdds_.begin(), pendingAdds_.end(),
                                      [easy](const auto &entry) { return entry.first == easy; });
    if (pending != pendingAdds_.end()) {
        running_[easy] = std::move(pending->second);
        pendingAdds_.erase(pending);
    }
    if (!running_.contains(easy))
        return;
    if (depth_ > 0)
        pendingFinishes_.emplace_back(easy, code);
    else
        EndHandle(easy, code);
}

void HttpEngine::Remove(CURL *easy)
{
    Q_ASSERT_X(depth_ == 0, "HttpEngine::Remove", "called from inside a libcurl callback");
    std::erase_if(pendingAdds_, [easy](const auto &entry) { return entry.first == easy; });
    std::erase_if(pendingFinishes_, [easy](const auto &entry) { return entry.first == easy; });
    if (running_.erase(easy) > 0)
        curl_multi_remove_handle(multi_, easy);
}

int HttpEngine::SocketCallback(CURL *, curl_socket_t socket, int what, void *engine, void *)
{
    auto *self = static_cast<HttpEngine *>(engine);
    if (what == CURL_POLL_REMOVE) {
        self->watches_.erase(socket);
        return 0;
    }
    std::unique_ptr<SocketWatch> &watch = self->watches_[socket];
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
        self->timer_.stop();
    else
        self->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpEngine::OnSocketReady(curl_socket_t socket, int eventMask)
{
    if (depth_ > 0) {
        // A nested event loop inside a callback: quiet this socket until libcurl returns,
        // or the level-triggered notifier would spin.
        const auto watch = watches_.find(socket);
        if (watch != watches_.end()) {
            watch->second->read->setEnabled(false);
            watch->second->write->setEnabled(false);
        }
    }
    Act(socket, eventMask);
}

void HttpEngine::OnTimeout()
{
    Act(CURL_SOCKET_TIMEOUT, 0);
}

void HttpEngine::Act(curl_socket_t socket, int eventMask)
{
    if (depth_ > 0) {
        wokenInside_ = true;
        return;
    }
    int runningHandles = 0;
    ++depth_;
    curl_multi_socket_action(multi_, socket, eventMask, &runningHandles);
    --depth_;
    FinishDoneHandles();
    RunDeferredWork();
}

void HttpEngine::FinishDoneHandles()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE)
            EndHandle(message->easy_handle, message->data.result);
    }
}

void HttpEngine::EndHandle(CURL *easy, CURLcode code)
{
    const auto entry = running_.find(easy);
    if (entry == running_.end())
        return;
    DoneHandler handler = std::move(entry->second);
    running_.erase(entry);
    curl_multi_remove_handle(multi_, easy);
    handler(code);
}

void HttpEngine::RunDeferredWork()
{
    if (depth_ > 0)
        return;
    while (!pendingAdds_.empty()) {
        auto [easy, handler] = std::move(pendingAdds_.front());
        pendingAdds_.erase(pendingAdds_.begin());
        Add(easy, std::move(handler));
    }
    while (!pendingFinishes_.empty()) {
        const auto [easy, code] = pendingFinishes_.front();
        pendingFinishes_.erase(pendingFinishes_.begin());
        EndHandle(easy, code);
    }
    if (wokenInside_) {
        wokenInside_ = false;
        for (const auto &[socket, watch] : watches_)
            watch->Apply();
        timer_.start(0);
    }
}
