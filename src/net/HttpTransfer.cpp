#include "net/HttpTransfer.h"

#include "core/AsciiText.h"
#include "net/HttpEngine.h"

#include <charconv>
#include <new>

namespace {

constexpr long ReceiveBufferSize = 512 * 1024;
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

std::string ReasonForCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Host not found";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Proxy not found";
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
    case CURLE_URL_MALFORMAT:
        return "Bad address";
    case CURLE_WRITE_ERROR:
        return "Cannot write file";
    default:
        return curl_easy_strerror(code);
    }
}

} // namespace

HttpTransfer::HttpTransfer(HttpEngine &engine, QObject *parent)
    : QObject(parent)
    , engine_(engine)
{
}

HttpTransfer::~HttpTransfer()
{
    if (running_)
        engine_.Remove(easy_);
    ReleaseHandle();
}

void HttpTransfer::SetProxy(std::string host, int port)
{
    proxyHost_ = std::move(host);
    proxyPort_ = port;
}

void HttpTransfer::Start()
{
    Q_ASSERT_X(!running_, "HttpTransfer::Start", "the transfer is already running");
    if (running_)
        return;
    ++generation_;
    abortRequested_ = false;
    sinkFailed_ = false;
    statusCode_ = 0;
    statusLine_.clear();
    hasLocation_ = false;
    route_ = BodyRoute::Discard;
    rcvdHeader_.clear();
    rcvdCount_ = 0;
    contentLength_ = -1;

    easy_ = curl_easy_init();
    if (!easy_)
        throw std::bad_alloc();
    Configure();
    running_ = true;
    engine_.Add(easy_, [this](CURLcode code) { OnDone(code); });
}

void HttpTransfer::Configure()
{
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, WebProtocols);
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, WebProtocols);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    if (useCookieStore_) {
        curl_easy_setopt(easy_, CURLOPT_SHARE, engine_.Cookies().Share());
        curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on
    }
    if (http10_)
        curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    if (!userAgent_.empty())
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, userAgent_.c_str());

    if (!accept_.empty())
        headers_ = curl_slist_append(headers_, ("Accept: " + accept_).c_str());
    // A line break would let the text add headers of its own.
    if (!cookie_.empty() && cookie_.find_first_of("\r\n") == std::string::npos)
        headers_ = curl_slist_append(headers_, ("Cookie: " + cookie_).c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);

    // Always set, so libcurl never takes a proxy from the environment on its own.
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxyHost_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROXYPORT, static_cast<long>(proxyPort_));
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");

    if (inactivitySeconds_ > 0) {
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(inactivitySeconds_));
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(inactivitySeconds_));
    }

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
}

void HttpTransfer::Abort()
{
    if (!running_) {
        Complete({TransferResult::Outcome::Stopped, {}});
        return;
    }
    if (abortRequested_)
        return;
    // The callbacks refuse further data from now on; the handle itself is ended from the
    // event loop, where libcurl is sure not to be calling out.
    abortRequested_ = true;
    const unsigned run = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            if (running_ && generation_ == run)
                engine_.Finish(easy_, CURLE_ABORTED_BY_CALLBACK);
        },
        Qt::QueuedConnection);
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
    return static_cast<HttpTransfer *>(transfer)->OnBody(data, size * count) ? size * count : 0;
}

bool HttpTransfer::OnHeaderLine(std::string line)
{
    if (abortRequested_)
        return false;
    if (line.starts_with("HTTP/")) {
        BeginResponse(line);
    } else if (line.empty()) {
        EndOfHeaders();
        return true;
    } else {
        std::string_view value;
        if (HeaderValue(line, "Location", value))
            hasLocation_ = true;
        else if (HeaderValue(line, "Content-Length", value))
            contentLength_ = ParseLength(value);
    }
    const QByteArray signalled(line.data(), static_cast<qsizetype>(line.size()));
    rcvdHeader_.push_back(std::move(line));
    emit headerLine(signalled);
    return !abortRequested_;
}

void HttpTransfer::BeginResponse(const std::string &statusLine)
{
    rcvdHeader_.clear();
    statusLine_ = statusLine;
    hasLocation_ = false;
    contentLength_ = -1;
    route_ = BodyRoute::Discard;
    statusCode_ = 0;
    const std::size_t space = statusLine.find(' ');
    if (space != std::string::npos) {
        const char *digits = statusLine.data() + space + 1;
        std::from_chars(digits, statusLine.data() + statusLine.size(), statusCode_);
    }
}

void HttpTransfer::EndOfHeaders()
{
    // A redirect that libcurl follows carries no body worth keeping; neither does an
    // error answer unless the caller asked for it.
    if (statusCode_ >= 300 && statusCode_ < 400 && hasLocation_)
        route_ = BodyRoute::Discard;
    else if (statusCode_ >= 400 && !sinkErrorBodies_)
        route_ = BodyRoute::Reject;
    else
        route_ = BodyRoute::Sink;
}

bool HttpTransfer::OnBody(const char *data, std::size_t size)
{
    if (abortRequested_)
        return false;
    switch (route_) {
    case BodyRoute::Discard:
        return true;
    case BodyRoute::Reject:
        return false;
    case BodyRoute::Sink:
        break;
    }
    rcvdCount_ += static_cast<qint64>(size);
    if (sink_ && !sink_(data, size)) {
        sinkFailed_ = true;
        return false;
    }
    emit docData(static_cast<qint64>(size));
    return !abortRequested_;
}

void HttpTransfer::OnDone(CURLcode code)
{
    const TransferResult result = ResultFor(code);
    ReleaseHandle();
    Complete(result);
}

TransferResult HttpTransfer::ResultFor(CURLcode code) const
{
    using Outcome = TransferResult::Outcome;
    if (abortRequested_)
        return {Outcome::Stopped, {}};
    if (sinkFailed_)
        return {Outcome::Failed, "Cannot write file"};
    if (statusCode_ >= 400 && (code == CURLE_OK || route_ == BodyRoute::Reject))
        return {Outcome::Failed, StatusReason()};
    if (code == CURLE_PARTIAL_FILE)
        return {Outcome::Failed, PartialReason()};
    if (code != CURLE_OK)
        return {Outcome::Failed, ReasonForCode(code)};
    return {Outcome::Finished, {}};
}

std::string HttpTransfer::StatusReason() const
{
    // "HTTP/1.1 404 Not Found" reads "HTTP 404 Not Found".
    const std::size_t space = statusLine_.find(' ');
    return "HTTP " + std::string(TrimControls(std::string_view(statusLine_).substr(space + 1)));
}

std::string HttpTransfer::PartialReason() const
{
    curl_off_t expected = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (expected < 0)
        return "Transfer closed early";
    return "Transfer closed with " + std::to_string(expected - received) + " bytes remaining";
}

void HttpTransfer::ReleaseHandle()
{
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    curl_slist_free_all(headers_);
    headers_ = nullptr;
}

void HttpTransfer::Complete(const TransferResult &result)
{
    running_ = false;
    emit requestDone(result);
}
