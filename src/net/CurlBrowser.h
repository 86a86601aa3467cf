#pragma once

#include "net/Browser.h"
#include "net/TransferResult.h"

#include <QPointer>

#include <cstddef>
#include <string>

class HttpEngine;
class HttpTransfer;

// The page loader over the HTTP engine: a browser-like GET that follows redirects and
// shares the engine's cookie store. Error pages (a 404 with a body) are page text.
class CurlBrowser final : public Browser
{
    Q_OBJECT
public:
    // At most this much page text is kept; the rest is dropped as it arrives.
    static constexpr std::size_t SnapshotCap = 16 * 1024 * 1024;

    explicit CurlBrowser(HttpEngine &engine, QObject *parent = nullptr);
    ~CurlBrowser() override;

    void Navigate(const std::string &url) override;
    int ReadyState() const override { return readyState_; }
    std::string SnapshotHtml() const override;
    void Blank() override;
    void SetProxy(const std::string &host, int port) override;

private:
    void DropLoad();
    bool TakePageData(const char *data, std::size_t size);
    void OnResponseBegun();
    void OnLoadDone(const TransferResult &result);
    void SetReadyState(int state);
    void NotifyChanged();

    HttpEngine &engine_;
    QPointer<HttpTransfer> load_;
    std::string proxyHost_;
    int proxyPort_ = 0;
    int readyState_ = 0;
    std::string page_;
    bool pageCut_ = false; // a zero byte or the cap ended the text
    bool failedWithoutPage_ = false;
    bool changePending_ = false;
};
