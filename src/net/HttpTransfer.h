#pragma once

#include "net/CoalescedNotice.h"
#include "net/CurlHandles.h"
#include "net/TransferResult.h"

#include <QObject>

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;

// What the original clients accepted; both the page loader and the media requests send it.
inline constexpr const char *ClassicAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// One HTTP GET over a libcurl easy handle in the engine's multi handle. Follows up to 5
// redirects, shares the engine's cookie store, never decodes content and never holds a
// body in memory: each chunk of the final response's body goes to the body sink.
//
// This is the one place that leaves libcurl's callbacks: the body sink runs inside them
// and must not call back into the transfer; every signal is emitted from the event loop,
// so its slots may abort, delete the transfer or open windows.
class HttpTransfer final : public QObject
{
    Q_OBJECT
public:
    // The most body one turn of the event loop takes when the body comes in slices.
    static constexpr std::size_t TurnBudget = 1024 * 1024;

    // Returns false to fail the transfer ("Cannot write file").
    using BodySink = std::function<bool(const char *data, std::size_t size)>;

    explicit HttpTransfer(HttpEngine &engine, QObject *parent = nullptr);
    ~HttpTransfer() override;

    // Settings, read by Start.
    void SetUrl(std::string url) { m_url = std::move(url); }
    void SetUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
    void SetAccept(std::string accept) { m_accept = std::move(accept); }
    // Sent as the request's Cookie header when not empty; not passed on to other hosts.
    void SetCookieHeader(std::string cookie) { m_cookie = std::move(cookie); }
    // Sent as the Referer header when not empty.
    void SetReferer(std::string referer) { m_referer = std::move(referer); }
    // Fails the request after this many seconds without data; 0 waits without limit.
    void SetInactivityTimeout(int seconds) { m_inactivitySeconds = seconds; }
    // The sink sees the body of the final response only, and by default only when its
    // status is below 400: an error answer is not saved.
    void SetBodySink(BodySink sink) { m_sink = std::move(sink); }
    // Also hand the body of a final error answer (status 400 and up) to the sink.
    void SetSinkErrorBodies(bool sink) { m_sinkErrorBodies = sink; }
    void SetHttp10(bool http10) { m_http10 = http10; }
    // Names the kept connection in a Connection header, as a browser does over HTTP/1.1.
    void SetKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // At most TurnBudget bytes of body per turn of the event loop (libcurl pauses until the
    // next): libcurl reads on while the socket holds data, so a fast server would hold up
    // the window for all of a text kept in memory. A body written to a file goes unsliced.
    void SetBodyInSlices(bool sliced) { m_bodyInSlices = sliced; }
    // Off: the engine's cookie store neither sends nor takes cookies for this request, so
    // the cookie header set here is the only one.
    void SetUseCookieStore(bool use) { m_useCookieStore = use; }
    // Asks for length bytes from offset on (a Range header); length 0 asks for everything.
    void SetByteRange(std::uint64_t offset, std::uint64_t length);
    // Asks for the rest from offset on, of the version the validator names (If-Range):
    // a server that has another one answers with all of it.
    void SetResumeFrom(std::uint64_t offset, std::string validator);

    // Takes in no more of the body until let go: libcurl keeps the chunk at hand and the
    // server waits. Stays so across a new Start.
    void SetHeld(bool held);

    // Starts the request and returns at once; requestDone follows, once.
    void Start();
    // Ends the request: Stopped, unless it has already ended with another outcome.
    void Abort();

    bool IsRunning() const { return m_running; }
    const std::string &Url() const { return m_url; }
    int StatusCode() const { return m_statusCode; }
    // The address the current response came from: the last one a redirect led to.
    const std::string &EffectiveUrl() const { return m_effectiveUrl; }
    // Header lines of the current response in arrival order, status line first.
    const std::vector<std::string> &RcvdHeader() const { return m_rcvdHeader; }
    // Body bytes of the final response handed to the sink so far.
    qint64 RcvdCount() const { return m_rcvdCount; }
    // The final response's Content-Length, -1 when unknown.
    qint64 ContentLength() const { return m_contentLength; }
    // The address the answer finally came from, after redirects; set once the request ended.
    const std::string &FinalUrl() const { return m_finalUrl; }
    // The request ended because no byte came within the inactivity timeout.
    bool TimedOut() const { return m_timedOut; }

signals:
    // Header lines or body data arrived since the last notice; at most once per turn of
    // the event loop, and always before requestDone.
    void progressed();
    void requestDone(const TransferResult &result);

private:
    enum class BodyRoute { Discard, Sink, Reject };

    static std::size_t HeaderCallback(char *data, std::size_t size, std::size_t count, void *transfer);
    static std::size_t WriteCallback(char *data, std::size_t size, std::size_t count, void *transfer);

    bool OnHeaderLine(std::string line);
    bool OnBody(const char *data, std::size_t size);
    bool KeepForLater(std::size_t size);
    void ResumeAfterTurn();
    void LetGo();
    void BeginResponse(const std::string &statusLine);
    void EndOfHeaders();
    CURLcode Configure();
    void OnDone(CURLcode code);
    TransferResult ResultFor(CURLcode code) const;
    std::string StatusReason() const;
    std::string PartialReason() const;
    // A fault of the proxy, named by its host and port; nothing for any other fault.
    std::optional<std::string> ProxyReason(CURLcode code) const;
    void ReleaseHandle();
    void Complete(const TransferResult &result);

    HttpEngine &m_engine;
    std::string m_url;
    std::string m_proxyShown; // host:port of the request's proxy, empty when direct
    std::string m_userAgent;
    std::string m_accept = "*/*";
    std::string m_cookie;
    std::string m_referer;
    int m_inactivitySeconds = 0;
    BodySink m_sink;
    bool m_sinkErrorBodies = false;
    bool m_http10 = false;
    bool m_keepAlive = false;
    bool m_bodyInSlices = false;
    bool m_useCookieStore = true;
    std::string m_range; // "first-last" or "first-", empty for the whole resource
    std::string m_ifRange;

    CurlEasy m_easy;
    CurlList m_headers;
    bool m_running = false;
    bool m_completing = false; // requestDone is on its way
    CoalescedNotice m_progressNotice{*this, [this] {
        m_turnBytes = 0;
        emit progressed();
    }};
    std::size_t m_turnBytes = 0; // body taken since the last notice: in this turn
    bool m_abortRequested = false;
    bool m_sinkFailed = false;
    bool m_held = false;
    bool m_paused = false; // libcurl holds a chunk back for us

    int m_statusCode = 0;
    std::string m_statusLine;
    std::string m_effectiveUrl;
    bool m_headersEnded = false;
    std::array<char, CURL_ERROR_SIZE> m_errorText{};
    bool m_hasLocation = false;
    BodyRoute m_route = BodyRoute::Discard;
    std::vector<std::string> m_rcvdHeader;
    qint64 m_rcvdCount = 0;
    qint64 m_contentLength = -1;
    std::string m_finalUrl;
    bool m_timedOut = false;
};
