#include "net/CurlBrowser.h"

#include "core/MediaAnswer.h"
#include "core/PageRoad.h"
#include "net/HttpTransfer.h"
#include "net/ReleaseLater.h"

#include <cstring>

namespace {

// For the sites' pages the loader stands in for Internet Explorer and introduces itself
// like it.
constexpr const char *BrowserUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";

} // namespace

CurlBrowser::CurlBrowser(HttpEngine &engine, QObject *parent)
    : Browser(parent)
    , m_engine(engine)
{
}

CurlBrowser::~CurlBrowser() = default;

void CurlBrowser::Navigate(const std::string &url)
{
    DropLoad();
    ClearPage();
    m_location = url;

    m_load = std::make_unique<HttpTransfer>(m_engine);
    m_load->SetUrl(url);
    const bool today = RoadOf(url) == PageRoad::AnyPage;
    m_load->SetUserAgent(today ? TodaysBrowserAgent : BrowserUserAgent);
    m_load->SetKeepAlive(today);
    m_load->SetAccept(ClassicAccept);
    m_load->SetSinkErrorBodies(true);
    m_load->SetInactivityTimeout(m_responseTimeout);
    m_load->SetBodySink([this](const char *data, std::size_t size) { return TakePageData(data, size); });
    connect(m_load.get(), &HttpTransfer::progressed, this, &CurlBrowser::OnResponseBegun);
    connect(m_load.get(), &HttpTransfer::requestDone, this, &CurlBrowser::OnLoadDone);
    SetReadyState(ReadyState::Loading);
    m_load->Start();
}

const std::string &CurlBrowser::SnapshotHtml() const
{
    static const std::string failure(SnapshotFailureMarker);
    return m_failedWithoutPage ? failure : m_page;
}

std::string CurlBrowser::LocationURL() const
{
    return m_load ? m_load->EffectiveUrl() : m_location;
}

std::vector<std::string> CurlBrowser::AnswerHeaders() const
{
    return m_load ? m_load->RcvdHeader() : m_answerHeaders;
}

void CurlBrowser::Blank()
{
    DropLoad();
    ClearPage();
    m_location = "about:blank";
    SetReadyState(ReadyState::Complete);
    m_changeNotice.Request();
}

void CurlBrowser::DropLoad()
{
    // Cut the old load off first, so none of its late events reach the new page.
    if (!m_load)
        return;
    disconnect(m_load.get(), nullptr, this, nullptr);
    m_load->Abort();
    ReleaseLater(m_load);
}

void CurlBrowser::ClearPage()
{
    m_page.clear();
    m_pageCut = false;
    m_failedWithoutPage = false;
    m_loadError.clear();
    m_answerHeaders.clear();
}

bool CurlBrowser::TakePageData(const char *data, std::size_t size)
{
    // A media file is no page: reading it into memory would only waste it.
    if (m_page.empty() && IsMediaAnswer(m_load->RcvdHeader()))
        return false;
    if (m_pageCut)
        return true;
    const auto *zero = static_cast<const char *>(std::memchr(data, 0, size));
    std::size_t take = zero ? static_cast<std::size_t>(zero - data) : size;
    m_pageCut = zero != nullptr;
    if (take > SnapshotCap - m_page.size()) {
        take = SnapshotCap - m_page.size();
        m_pageCut = true;
    }
    m_page.append(data, take);
    return true;
}

void CurlBrowser::OnResponseBegun()
{
    if (m_readyState < ReadyState::Interactive)
        SetReadyState(ReadyState::Interactive);
    m_changeNotice.Request();
}

void CurlBrowser::OnLoadDone(const TransferResult &result)
{
    m_location = m_load->EffectiveUrl();
    m_answerHeaders = m_load->RcvdHeader();
    // An HTTP error answer is a page, and a media answer was ended here on purpose. A load
    // without any answer failed as a whole; one whose answer broke off before any page
    // text fails the snapshot.
    const bool failed = result.outcome == TransferResult::Outcome::Failed;
    if (failed && m_load->StatusCode() == 0)
        m_loadError = result.reason;
    else
        m_failedWithoutPage =
            failed && m_page.empty() && m_load->StatusCode() < 400 && !IsMediaAnswer(m_answerHeaders);
    ReleaseLater(m_load);
    SetReadyState(ReadyState::Complete);
}

void CurlBrowser::SetReadyState(::ReadyState state)
{
    if (m_readyState == state)
        return;
    m_readyState = state;
    m_changeNotice.Request();
}
