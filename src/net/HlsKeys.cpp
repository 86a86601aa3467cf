/*
 * Fetches each key address once and hands out the key as soon as it is there. Get looks the
 * address up in m_entries and either returns the stored key or starts a fetch, whose end comes
 * back to OnDone. That stores the key and emits arrived, upon which the caller asks Get again, or
 * emits unavailable with the reason.
 */
#include "net/HlsKeys.h"

#include "net/ReleaseLater.h"

#include <algorithm>

namespace {

constexpr std::size_t KeySize = 16;
constexpr std::size_t KeyAnswerLimit = 1024;

} // namespace

HlsKeys::HlsKeys(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_attempts(attempts)
{
}

HlsKeys::~HlsKeys() = default;

// The pointer stays good as long as this object lives: entries are never erased, and a std::map
// does not move them when others are added.
const AesCbcDecryptor::Block *HlsKeys::Get(const std::string &url)
{
    Entry &entry = m_entries[url];
    if (entry.key)
        return &*entry.key;
    if (!entry.fetch) {
        entry.fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, url, m_attempts);
        entry.fetch->SetSizeLimit(KeyAnswerLimit);
        connect(entry.fetch.get(), &RetryingFetch::done, this,
                [this, url](const TransferResult &result) { OnDone(url, result); });
        entry.fetch->Start();
    }
    return nullptr;
}

void HlsKeys::Abort()
{
    for (auto &[url, entry] : m_entries)
        if (entry.fetch)
            entry.fetch->Abort();
}

bool HlsKeys::IsRunning() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const auto &entry) { return entry.second.fetch && entry.second.fetch->IsRunning(); });
}

void HlsKeys::OnDone(const std::string &url, const TransferResult &result)
{
    Entry &entry = m_entries[url];
    const std::string body = entry.fetch->TakeData();
    // The fetch is still reporting: it goes once it has returned.
    ReleaseLater(entry.fetch);
    // The fetch is let go before any result is reported, so after a failure the entry is empty
    // again and a later Get starts a new fetch.
    if (result.outcome == TransferResult::Outcome::Stopped) {
        emit unavailable(result);
        return;
    }
    if (result.outcome == TransferResult::Outcome::Failed) {
        emit unavailable({TransferResult::Outcome::Failed, "Encryption key: " + result.reason});
        return;
    }
    // Checked before the copy below, which would run past the end of the 16-byte block with a
    // longer answer.
    if (body.size() != KeySize) {
        emit unavailable({TransferResult::Outcome::Failed, "Bad encryption key"});
        return;
    }
    AesCbcDecryptor::Block key{};
    std::copy(body.begin(), body.end(), key.begin());
    entry.key = key;
    emit arrived();
}
