#include "net/HttpTransfer.h"

#include "core/AsciiText.h"
#include "core/ProxySettings.h"
#include "net/HttpEngine.h"
#include "net/NetLog.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace {

constexpr long ReceiveBufferSize = 512 * 1024;

// Under a speed limit a chunk is a sixty-fourth of a second's worth: a chunk passes whole,
// so smaller ones keep each second close to the rate, and a part cut short at its end
// throws less of what the limit let through away.
long ReceiveBufferSizeUnder(std::int64_t limit)
{
    if (limit <= 0)
        return ReceiveBufferSize;
    const std::int64_t size = std::clamp<std::int64_t>(limit / 64, 16 * 1024, ReceiveBufferSize);
    return size; // at most ReceiveBufferSize, so it fits
}
constexpr long MaxRedirects = 5;
constexpr const char *WebProtocols = "http,https";

qint64 ParseLength(std::string_view text)
{
    text = TrimControls(text);
    qint64 value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

// The value of a "Name: value" line when the name matches, ignoring case.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view &value)
{
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithNoCase(line, name))
        return false;
    value = line.substr(name.size() + 1);
    return true;
}

// libcurl gives one code for several faults of an answer; its message tells them apart.
std::string ReasonForAnswerFault(std::string_view message)
{
    if (message.find("HTTP/0.9") != std::string_view::npos)
        return "Not an HTTP answer";
    if (message.find("HTTP version") != std::string_view::npos)
        return "Bad status line";
    return "Bad address";
}

std::string ReasonForCode(CURLcode code, std::string_view message, bool inHeaders)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Host not found";
    case CURLE_COULDNT_CONNECT:
        return "Connection refused";
    case CURLE_OPERATION_TIMEDOUT:
        return "Timed out";
    case CURLE_TOO_MANY_REDIRECTS:
        return "Too many redirects";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "Connection lost";
    case CURLE_GOT_NOTHING:
        return "Empty reply from server";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ReasonForAnswerFault(message);
    case CURLE_URL_MALFORMAT:
        return "Bad address";
    case CURLE_WEIRD_SERVER_REPLY:
        return "Bad answer from server";
    case CURLE_OUT_OF_MEMORY:
        // What libcurl reports for a header line over its limit.
        return inHeaders ? "Header too large" : curl_easy_strerror(code);
    case CURLE_WRITE_ERROR:
        return "Cannot write file";
    default:
        return curl_easy_strerror(code);
    }
}

} // namespace

HttpTransfer::HttpTransfer(HttpEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

HttpTransfer::~HttpTransfer()
{
    // An ended transfer may go after the engine: it has left the engine's lists already.
    if (m_running) {
        m_engine.Rate().Forget(this);
        m_engine.Remove(m_easy.get());
    }
}

void HttpTransfer::SetByteRange(std::uint64_t offset, std::uint64_t length)
{
    m_range = length == 0 ? std::string() : std::to_string(offset) + "-" + std::to_string(offset + length - 1);
}

void HttpTransfer::SetResumeFrom(std::uint64_t offset, std::string validator)
{
    m_range = std::to_string(offset) + "-";
    m_ifRange = std::move(validator);
}

void HttpTransfer::Start()
{
    Q_ASSERT_X(!m_running, "HttpTransfer::Start", "the transfer is already running");
    if (m_running || m_completing)
        return;
    m_abortRequested = false;
    m_sinkFailed = false;
    m_statusCode = 0;
    m_statusLine.clear();
    m_effectiveUrl = m_url;
    m_headersEnded = false;
    m_hasLocation = false;
    m_route = BodyRoute::Discard;
    m_rcvdHeader.clear();
    m_rcvdCount = 0;
    m_contentLength = -1;
    m_finalUrl.clear();
    m_timedOut = false;
    m_paused = false;
    m_turnBytes = 0;

    m_easy.reset(curl_easy_init());
    const CURLcode configured = m_easy ? Configure() : CURLE_OUT_OF_MEMORY;
    if (configured != CURLE_OK) {
        // Ends like any other failure: with its reason, from the event loop.
        qCWarning(lcNet) << "request not set up:" << curl_easy_strerror(configured);
        ReleaseHandle();
        Complete({TransferResult::Outcome::Failed, curl_easy_strerror(configured)});
        return;
    }
    m_running = true;
    m_engine.Add(m_easy.get(), [this](CURLcode code) { OnDone(code); });
}

// The first option libcurl refuses ends the setup.
CURLcode HttpTransfer::Configure()
{
    CURL *easy = m_easy.get();
    CURLcode failure = CURLE_OK;
    const auto set = [easy, &failure](CURLoption option, auto value) {
        if (failure == CURLE_OK)
            failure = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, m_url.c_str());
    set(CURLOPT_PROTOCOLS_STR, WebProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, WebProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, MaxRedirects);
    set(CURLOPT_BUFFERSIZE, ReceiveBufferSizeUnder(m_engine.Rate().Limit()));
    set(CURLOPT_NOSIGNAL, 1L);
    if (m_useCookieStore) {
        set(CURLOPT_SHARE, m_engine.Cookies().Share());
        set(CURLOPT_COOKIEFILE, ""); // switches the cookie engine on
    } else if (m_engine.TlsShare()) {
        set(CURLOPT_SHARE, m_engine.TlsShare());
    }
    // HTTP/2 where a TLS server offers it: the requests to one host then share one
    // connection.
    set(CURLOPT_HTTP_VERSION, static_cast<long>(m_http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_2TLS));
    if (!m_engine.CaFile().empty())
        set(CURLOPT_CAINFO, m_engine.CaFile().c_str());
    if (!m_userAgent.empty())
        set(CURLOPT_USERAGENT, m_userAgent.c_str());
    if (!m_range.empty())
        set(CURLOPT_RANGE, m_range.c_str());
    // A line break would let the text add headers of its own.
    if (!m_referer.empty() && m_referer.find_first_of("\r\n") == std::string::npos)
        set(CURLOPT_REFERER, m_referer.c_str());

    m_headers.reset();
    if (!m_accept.empty() && !AppendLine(m_headers, ("Accept: " + m_accept).c_str()))
        return CURLE_OUT_OF_MEMORY;
    // A line break would let the text add headers of its own.
    if (!m_cookie.empty() && m_cookie.find_first_of("\r\n") == std::string::npos
        && !AppendLine(m_headers, ("Cookie: " + m_cookie).c_str()))
        return CURLE_OUT_OF_MEMORY;
    if (!m_ifRange.empty() && m_ifRange.find_first_of("\r\n") == std::string::npos
        && !AppendLine(m_headers, ("If-Range: " + m_ifRange).c_str()))
        return CURLE_OUT_OF_MEMORY;
    if (m_keepAlive && !m_http10 && !AppendLine(m_headers, "Connection: keep-alive"))
        return CURLE_OUT_OF_MEMORY;
    set(CURLOPT_HTTPHEADER, m_headers.get());

    // Both always set, empty when unused, so libcurl never takes a proxy or its
    // exceptions from the environment on its own.
    const ProxySettings proxies = m_engine.Proxies();
    const std::optional<ProxyServer> proxy = ProxyFor(proxies, m_url);
    m_proxyShown = proxy ? proxy->Shown() : std::string();
    set(CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
    set(CURLOPT_NOPROXY, proxies.noProxy.c_str());

    if (m_inactivitySeconds > 0) {
        set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_inactivitySeconds));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_inactivitySeconds));
    }

    m_errorText[0] = '\0';
    set(CURLOPT_ERRORBUFFER, m_errorText.data());
    set(CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
    set(CURLOPT_WRITEDATA, this);
    return failure;
}

void HttpTransfer::Abort()
{
    if (m_completing)
        return;
    if (!m_running) {
        Complete({TransferResult::Outcome::Stopped, {}});
        return;
    }
    // The callbacks refuse further data from now on; the engine ends the handle once
    // libcurl is sure not to be calling out.
    m_abortRequested = true;
    m_engine.Finish(m_easy.get(), CURLE_ABORTED_BY_CALLBACK);
}

std::size_t HttpTransfer::HeaderCallback(char *data, std::size_t size, std::size_t count, void *transfer)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return static_cast<HttpTransfer *>(transfer)->OnHeaderLine(std::move(line)) ? size * count : 0;
}

std::size_t HttpTransfer::WriteCallback(char *data, std::size_t size, std::size_t count, void *transfer)
{
    auto &self = *static_cast<HttpTransfer *>(transfer);
    if (self.KeepForLater(size * count)) {
        self.m_paused = true;
        return CURL_WRITEFUNC_PAUSE; // the same chunk comes again once let go
    }
    return self.OnBody(data, size * count) ? size * count : 0;
}

// The body is held, this turn has had its slice, or the speed limit has no room for it.
bool HttpTransfer::KeepForLater(std::size_t size)
{
    if (m_route != BodyRoute::Sink || m_abortRequested)
        return false;
    if (m_held)
        return true;
    if (m_bodyInSlices && m_turnBytes >= TurnBudget) {
        QMetaObject::invokeMethod(this, &HttpTransfer::ResumeAfterTurn, Qt::QueuedConnection);
        return true;
    }
    if (!m_engine.Rate().Take(size, this, [this] { LetGo(); }))
        return true;
    m_turnBytes += size;
    return false;
}

void HttpTransfer::ResumeAfterTurn()
{
    m_turnBytes = 0;
    LetGo();
}

void HttpTransfer::SetHeld(bool held)
{
    m_held = held;
    if (!held)
        LetGo();
}

// Hands libcurl's kept chunk over unless the body is still held. From the event loop,
// never inside libcurl: the chunk may come at once.
void HttpTransfer::LetGo()
{
    if (m_held || !std::exchange(m_paused, false) || !m_running || !m_easy)
        return;
    // A transfer that cannot go on ends with libcurl's reason, never waits for ever.
    if (const CURLcode code = curl_easy_pause(m_easy.get(), CURLPAUSE_CONT); code != CURLE_OK) {
        // A chunk our own callback refused (a part cut short) ends it as it would inside libcurl.
        if (code != CURLE_WRITE_ERROR)
            qCWarning(lcNet) << "transfer could not go on:" << curl_easy_strerror(code);
        m_engine.Finish(m_easy.get(), code);
    }
}

bool HttpTransfer::OnHeaderLine(std::string line)
{
    if (m_abortRequested)
        return false;
    if (line.starts_with("HTTP/")) {
        BeginResponse(line);
    } else if (line.empty()) {
        EndOfHeaders();
        return true;
    } else {
        std::string_view value;
        if (HeaderValue(line, "Location", value))
            m_hasLocation = true;
        else if (HeaderValue(line, "Content-Length", value))
            m_contentLength = ParseLength(value);
    }
    m_rcvdHeader.push_back(std::move(line));
    m_progressNotice.Request();
    return true;
}

void HttpTransfer::BeginResponse(const std::string &statusLine)
{
    m_rcvdHeader.clear();
    m_statusLine = statusLine;
    if (const char *url = nullptr; curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        m_effectiveUrl = url;
    m_headersEnded = false;
    m_hasLocation = false;
    m_contentLength = -1;
    m_route = BodyRoute::Discard;
    m_statusCode = 0;
    const std::size_t space = statusLine.find(' ');
    if (space != std::string::npos) {
        const char *digits = statusLine.data() + space + 1;
        std::from_chars(digits, statusLine.data() + statusLine.size(), m_statusCode);
    }
}

void HttpTransfer::EndOfHeaders()
{
    m_headersEnded = true;
    // A redirect that libcurl follows carries no body worth keeping; neither does an
    // error answer unless the caller asked for it.
    if (m_statusCode >= 300 && m_statusCode < 400 && m_hasLocation)
        m_route = BodyRoute::Discard;
    else if (m_statusCode >= 400 && !m_sinkErrorBodies)
        m_route = BodyRoute::Reject;
    else
        m_route = BodyRoute::Sink;
}

bool HttpTransfer::OnBody(const char *data, std::size_t size)
{
    if (m_abortRequested)
        return false;
    switch (m_route) {
    case BodyRoute::Discard:
        return true;
    case BodyRoute::Reject:
        return false;
    case BodyRoute::Sink:
        break;
    }
    m_rcvdCount += static_cast<qint64>(size);
    if (m_sink && !m_sink(data, size)) {
        m_sinkFailed = true;
        return false;
    }
    m_progressNotice.Request();
    return true;
}

void HttpTransfer::OnDone(CURLcode code)
{
    m_timedOut = code == CURLE_OPERATION_TIMEDOUT;
    const TransferResult result = ResultFor(code);
    const char *finalUrl = nullptr;
    if (curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl)
        m_finalUrl = finalUrl;
    ReleaseHandle();
    Complete(result);
}

TransferResult HttpTransfer::ResultFor(CURLcode code) const
{
    using Outcome = TransferResult::Outcome;
    if (m_abortRequested)
        return {Outcome::Stopped, {}};
    if (m_sinkFailed)
        return {Outcome::Failed, "Cannot write file"};
    if (m_statusCode >= 400 && (code == CURLE_OK || m_route == BodyRoute::Reject))
        return {Outcome::Failed, StatusReason()};
    if (code == CURLE_PARTIAL_FILE)
        return {Outcome::Failed, PartialReason()};
    if (code != CURLE_OK)
        return {Outcome::Failed, ProxyReason(code).value_or(ReasonForCode(code, m_errorText.data(), !m_headersEnded))};
    return {Outcome::Finished, {}};
}

std::optional<std::string> HttpTransfer::ProxyReason(CURLcode code) const
{
    // Named by host and port only: the proxy's address may hold a password.
    if (m_proxyShown.empty())
        return std::nullopt;
    if (code == CURLE_COULDNT_RESOLVE_PROXY)
        return "Proxy " + m_proxyShown + ": not found";
    if (code == CURLE_PROXY)
        return "Proxy " + m_proxyShown + ": handshake failed";
    // Through a proxy, the connection made is the one to the proxy.
    if (code == CURLE_COULDNT_CONNECT)
        return "Proxy " + m_proxyShown + " refused the connection";
    return std::nullopt;
}

std::string HttpTransfer::StatusReason() const
{
    // "HTTP/1.1 404 Not Found" reads "HTTP 404 Not Found".
    const std::size_t space = m_statusLine.find(' ');
    return "HTTP " + std::string(TrimControls(std::string_view(m_statusLine).substr(space + 1)));
}

std::string HttpTransfer::PartialReason() const
{
    curl_off_t expected = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    curl_easy_getinfo(m_easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (expected < 0)
        return "Transfer closed early";
    return "Transfer closed with " + std::to_string(expected - received) + " bytes remaining";
}

void HttpTransfer::ReleaseHandle()
{
    m_easy.reset();
    m_headers.reset();
}

void HttpTransfer::Complete(const TransferResult &result)
{
    m_engine.Rate().Forget(this);
    m_running = false;
    m_completing = true;
    // Queued behind any progress notice already on its way.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            m_completing = false;
            emit requestDone(result);
        },
        Qt::QueuedConnection);
}
