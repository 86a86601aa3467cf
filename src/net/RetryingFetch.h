#pragma once

#include "core/HlsPlaylist.h"
#include "net/TransferResult.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;
class HttpTransfer;

// One resource of a stream (a playlist, a key, a segment or a byte range of one),
// fetched again from the start when an attempt fails, up to a number of attempts. Its
// body waits here until taken; a body beyond the size limit fails the fetch at once.
//
// A server that answers a range request with the whole resource is cut down to the
// range, so the bytes taken are always the ones asked for.
class RetryingFetch final : public QObject
{
    Q_OBJECT

public:
    // Sets up a request for an address: agent, proxy, cookie, timeout.
    using Setup = std::function<void(HttpTransfer &transfer, const std::string &url)>;

    RetryingFetch(HttpEngine &engine, const Setup &setup, std::string url, int attempts, QObject *parent = nullptr);
    ~RetryingFetch() override;

    void SetRange(const HlsByteRange &range) { m_range = range; }
    // A bounded answer is a text read whole once it is here: it comes in slices.
    void SetSizeLimit(std::size_t bytes);

    void Start();
    // Ends the fetch: done(Stopped) follows, unless it has already ended otherwise.
    void Abort();
    bool IsRunning() const { return m_running; }
    const std::string &Url() const { return m_url; }
    // Body bytes of the current attempt, taken or not.
    qint64 Received() const { return m_received; }
    // Body bytes here, not yet taken.
    std::size_t Waiting() const { return m_data.size(); }
    // Takes in no more until let go (the server waits); a new attempt stays held.
    void Hold(bool held);
    // The bytes that arrived since the last call, in order.
    std::string TakeData();
    // The address the last answer came from, after redirects.
    const std::string &FinalUrl() const;
    // Header lines of the last answer, status line first.
    const std::vector<std::string> &AnswerHeader() const;

signals:
    // Bytes may have arrived since the last notice; at most once per turn of the event loop.
    void dataArrived();
    // An attempt failed and the next starts: bytes taken from the failed one are void.
    void restarted();
    // Finished with the whole body, Failed after the last attempt, or Stopped.
    void done(const TransferResult &result);

private:
    bool Keep(const char *data, std::size_t size);
    void BeginAttempt();
    void OnRequestDone(const TransferResult &result);

    std::string m_url;
    int m_attemptsLeft;
    std::optional<HlsByteRange> m_range;
    std::size_t m_limit = SIZE_MAX;
    std::unique_ptr<HttpTransfer> m_transfer;
    bool m_running = false;
    bool m_aborted = false;
    bool m_tooLarge = false;
    std::string m_data;
    std::uint64_t m_position = 0; // body bytes of the answer seen, kept or not
    qint64 m_received = 0;        // bytes kept
};
