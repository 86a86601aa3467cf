#pragma once

#include "net/AesCbcDecryptor.h"
#include "net/RetryingFetch.h"
#include "net/TransferResult.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>

class HttpEngine;

// The AES-128 keys of a stream, fetched once per address and kept for the transfer.
class HlsKeys final : public QObject
{
    Q_OBJECT

public:
    HlsKeys(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent = nullptr);
    ~HlsKeys() override;

    // The key once it has arrived; nothing while it is still on its way (arrived
    // follows), and its fetch starts on the first call.
    const AesCbcDecryptor::Block *Get(const std::string &url);
    void Abort();
    bool IsRunning() const;

signals:
    void arrived();
    // A key that cannot be had: Failed with the reason, or Stopped after Abort.
    void unavailable(const TransferResult &result);

private:
    struct Entry
    {
        std::unique_ptr<RetryingFetch> fetch; // while it runs
        std::optional<AesCbcDecryptor::Block> key;
    };

    void OnDone(const std::string &url, const TransferResult &result);

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    std::map<std::string, Entry> m_entries;
};
