#pragma once

#include "net/Browser.h"
#include "net/CoalescedNotice.h"
#include "net/TransferResult.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
    // A load that connects but gets no answer for this long fails.
    static constexpr int ResponseTimeoutSeconds = 30;

    explicit CurlBrowser(HttpEngine &engine, QObject *parent = nullptr);
    ~CurlBrowser() override;

    void Navigate(const std::string &url) override;
    ::ReadyState ReadyState() const override { return m_readyState; }
    const std::string &SnapshotHtml() const override;
    std::string LocationURL() const override;
    std::vector<std::string> AnswerHeaders() const override;
    std::string LoadError() const override { return m_loadError; }
    void Blank() override;
    void SetResponseTimeout(int seconds) { m_responseTimeout = seconds; }

private:
    void DropLoad();
    void ClearPage();
    bool TakePageData(const char *data, std::size_t size);
    void OnResponseBegun();
    void OnLoadDone(const TransferResult &result);
    void SetReadyState(::ReadyState state);

    HttpEngine &m_engine;
    std::unique_ptr<HttpTransfer> m_load;
    ::ReadyState m_readyState = ReadyState::Uninitialized;
    std::string m_page;
    std::string m_location;                 // of the ended load
    std::vector<std::string> m_answerHeaders; // of the ended load
    bool m_pageCut = false; // a zero byte or the cap ended the text
    bool m_failedWithoutPage = false; // an answer came, but no page text with it
    std::string m_loadError;
    int m_responseTimeout = ResponseTimeoutSeconds;
    // One notice per turn, never from inside Navigate or Blank, so its receivers may
    // navigate or blank again freely.
    CoalescedNotice m_changeNotice{*this, [this] { emit changed(); }};
};
