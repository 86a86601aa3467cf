#include "net/CurlBrowser.h"

#include "net/HttpTransfer.h"

#include <cstring>

namespace {

// The page loader stands in for Internet Explorer and introduces itself like it.
constexpr const char *BrowserUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
constexpr const char *BrowserAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

} // namespace

CurlBrowser::CurlBrowser(HttpEngine &engine, QObject *parent)
    : Browser(parent)
    , engine_(engine)
{
}

CurlBrowser::~CurlBrowser()
{
    delete load_.data();
}

void CurlBrowser::Navigate(const std::string &url)
{
    DropLoad();
    page_.clear();
    pageCut_ = false;
    failedWithoutPage_ = false;

    load_ = new HttpTransfer(engine_, this);
    load_->SetUrl(url);
    load_->SetUserAgent(BrowserUserAgent);
    load_->SetAccept(BrowserAccept);
    load_->SetProxy(proxyHost_, proxyPort_);
    load_->SetSinkErrorBodies(true);
    load_->SetBodySink([this](const char *data, std::size_t size) { return TakePageData(data, size); });
    connect(load_, &HttpTransfer::headerLine, this, &CurlBrowser::OnResponseBegun);
    connect(load_, &HttpTransfer::docData, this, &CurlBrowser::OnResponseBegun);
    connect(load_, &HttpTransfer::requestDone, this, &CurlBrowser::OnLoadDone);
    SetReadyState(1);
    load_->Start();
}

std::string CurlBrowser::SnapshotHtml() const
{
    return failedWithoutPage_ ? std::string(SnapshotFailureMarker) : page_;
}

void CurlBrowser::Blank()
{
    DropLoad();
    page_.clear();
    pageCut_ = false;
    failedWithoutPage_ = false;
    SetReadyState(4);
    NotifyChanged();
}

void CurlBrowser::SetProxy(const std::string &host, int port)
{
    proxyHost_ = host;
    proxyPort_ = port;
}

void CurlBrowser::DropLoad()
{
    // Cut the old load off first, so none of its late events reach the new page.
    HttpTransfer *old = load_.data();
    load_ = nullptr;
    if (!old)
        return;
    disconnect(old, nullptr, this, nullptr);
    old->Abort();
    old->deleteLater();
}

bool CurlBrowser::TakePageData(const char *data, std::size_t size)
{
    if (pageCut_)
        return true;
    const auto *zero = static_cast<const char *>(std::memchr(data, 0, size));
    std::size_t take = zero ? static_cast<std::size_t>(zero - data) : size;
    pageCut_ = zero != nullptr;
    if (take > SnapshotCap - page_.size()) {
        take = SnapshotCap - page_.size();
        pageCut_ = true;
    }
    page_.append(data, take);
    return true;
}

void CurlBrowser::OnResponseBegun()
{
    if (readyState_ < 3)
        SetReadyState(3);
    NotifyChanged();
}

void CurlBrowser::OnLoadDone(const TransferResult &result)
{
    // An HTTP error answer is a page; only a load that never got one fails the snapshot.
    failedWithoutPage_ = result.outcome == TransferResult::Outcome::Failed && page_.empty()
        && load_->StatusCode() < 400;
    load_->deleteLater();
    load_ = nullptr;
    SetReadyState(4);
}

void CurlBrowser::SetReadyState(int state)
{
    if (readyState_ == state)
        return;
    readyState_ = state;
    NotifyChanged();
}

void CurlBrowser::NotifyChanged()
{
    // One signal per turn of the event loop, never from inside a libcurl callback, so its
    // slots may navigate, blank or start transfers freely.
    if (changePending_)
        return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            changePending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
