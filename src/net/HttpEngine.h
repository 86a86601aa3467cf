#pragma once

#include "core/ProxySettings.h"
#include "net/CookieStore.h"
#include "net/CurlHandles.h"
#include "net/DiskQueue.h"
#include "net/HostConnections.h"
#include "net/SharedRate.h"

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;

// One libcurl multi handle driven by the Qt event loop: a read and a write socket
// notifier per socket and one single-shot timer, so transfers need no threads and every
// network event arrives like any other event. libcurl caps no host and no total; the
// media transfers keep to the per-host budget of Hosts().
//
// libcurl must never be called from inside its own callbacks. Handles added, or ended
// with Finish, while libcurl is calling out are dealt with as soon as it has returned.
class HttpEngine final : public QObject
{
    Q_OBJECT
public:
    // Called once when a handle has ended, after it left the multi handle.
    using DoneHandler = std::function<void(CURLcode)>;
    using ProxySource = std::function<ProxySettings()>;

    // cookieFile: the Netscape cookies.txt of the program; empty keeps cookies in memory.
    explicit HttpEngine(const std::string &cookieFile, QObject *parent = nullptr);
    ~HttpEngine() override;

    CookieStore &Cookies() { return m_cookies; }
    // The media transfers' connections per host, shared by all of them.
    HostConnections &Hosts() { return m_hosts; }
    // The speed limit of all media transfers together.
    SharedRate &Rate() { return m_rate; }
    // The flushes, records and final names of every media file, off the event loop.
    DiskQueue &Disk() { return m_disk; }
    // TLS sessions for requests without the cookie store, so a new connection to a host
    // resumes its session rather than making a new one.
    CURLSH *TlsShare() const { return m_tlsShare.get(); }
    // Certificate authorities to trust instead of the system's; SSL_CERT_FILE's by
    // default, and empty keeps the system's. Verification stays on either way.
    void SetCaFile(std::string path) { m_caFile = std::move(path); }
    const std::string &CaFile() const { return m_caFile; }

    // The proxies of every request, asked at the start of each: the system's unless set
    // otherwise. Settings without proxies connect directly.
    void SetProxySource(ProxySource source) { m_proxySource = std::move(source); }
    ProxySettings Proxies() const { return m_proxySource(); }

    // Starts driving the handle. The handler runs from the event loop, never inside Add.
    void Add(CURL *easy, DoneHandler onDone);
    // Ends a running handle now (or right after libcurl returns) with the given code.
    void Finish(CURL *easy, CURLcode code);
    // Drops a handle without calling its handler. Not from inside a libcurl callback.
    void Remove(CURL *easy);

private:
    struct SocketWatch;

    static int SocketCallback(CURL *easy, curl_socket_t socket, int what, void *engine, void *watch);
    static int TimerCallback(CURLM *multi, long timeoutMs, void *engine);

    void Watch(curl_socket_t socket, int what, SocketWatch *watch);
    void OnSocketReady(curl_socket_t socket, int eventMask);
    void OnTimeout();
    void Act(curl_socket_t socket, int eventMask);
    void FinishDoneHandles();
    void FailRunningHandles(CURLcode code);
    void EndHandle(CURL *easy, CURLcode code);
    void RemoveFromMulti(CURL *easy);
    void RunDeferredWork();

    CookieStore m_cookies;
    HostConnections m_hosts;
    SharedRate m_rate;
    DiskQueue m_disk;
    CurlShare m_tlsShare;
    std::string m_caFile;
    ProxySource m_proxySource;
    CurlMulti m_multi;
    QTimer m_timer;
    std::map<CURL *, DoneHandler> m_running;
    std::map<curl_socket_t, std::unique_ptr<SocketWatch>> m_watches;
    int m_depth = 0; // > 0 while libcurl is working (and may be calling out)
    std::vector<std::pair<CURL *, DoneHandler>> m_pendingAdds;
    std::vector<std::pair<CURL *, CURLcode>> m_pendingFinishes;
    bool m_wokenInside = false; // a socket or the timer fired while libcurl was busy
};
