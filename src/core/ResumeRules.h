#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an answer's header lines (in arrival order, status line first) say about going
// on with a transfer that broke off, and how long to wait before trying again.

struct ContentRange
{
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total; // nothing for "*"
};

// "Content-Range: bytes first-last/total" of a 206 answer; nothing when absent or odd.
std::optional<ContentRange> ContentRangeOf(const std::vector<std::string> &headerLines);

// The length of the whole file the Content-Range names: "bytes 0-9/100", or "bytes */100"
// in a 416 answer.
std::optional<std::int64_t> CompleteLengthOf(const std::vector<std::string> &headerLines);

// The length the answer's Content-Length names (any case, as HTTP/2 writes it); nothing
// when there is none or it does not read as a length.
std::optional<std::int64_t> DeclaredLengthOf(const std::vector<std::string> &headerLines);
// Whether the answer names a length that does not read as one ("9223372036854775808",
// "12, 13"): such an answer cannot tell a whole file from a cut one.
bool HasUnreadableLength(const std::vector<std::string> &headerLines);

// Whether the answer offers byte ranges ("Accept-Ranges: bytes").
bool OffersRanges(const std::vector<std::string> &headerLines);

// What If-Range may carry to ask for the same version: a strong ETag, else the
// Last-Modified date; empty when neither (a weak ETag never stands for the bytes).
std::string ValidatorOf(const std::vector<std::string> &headerLines);

// Whether a media address answered as one that no longer leads to its file (403, 404,
// 410): a signed address past its time, for one. Its page may give a new one.
bool IsExpiredAnswer(int status);

// Whether a try that ended with this status is worth another: a drop or stall after an
// answer began (below 400), a stall before any answer, or a server that asks to come
// back later (429, 5xx); never a refusal or an error of the request.
bool IsRetryable(int status, bool timedOut);

// How often a file may start again because the server sent another version of it, before
// the server is given up on ("Server sent a different version").
inline constexpr int MaxVersions = 3;

// How many tries a broken-off transfer gets after its first, and the wait before each:
// 1, 2, 4, 8, 16 units, or what the server's Retry-After asks (seconds, or an HTTP date
// measured from now, the time in seconds since the epoch), at most 60.
inline constexpr int MaxRetries = 5;
int RetryWaitUnits(int retry, const std::vector<std::string> &headerLines, std::int64_t now);

// "Retrying (2 of 5)…", shown in place of the speed while a retry waits.
std::string RetryNote(int retry);
