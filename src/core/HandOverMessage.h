#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a later start sends the running instance, and its answer. A request is any number
// of "open <percent-encoded address>" lines and of "job <percent-encoded job>" lines (a
// job from the browser host, read no further here), then the show line, which alone is
// the bare show request; the answer is "shown", or "refused" with the reason. The reading side
// takes the bytes in whatever pieces they come and keeps no more than maxBytes of them:
// a request longer than that, with more than maxAddresses addresses or MaxJobs jobs, or
// with a line of another kind is refused, and nothing more is taken.
class HandOverMessage final
{
public:
    static constexpr std::size_t MaxBytes = 1024 * 1024;
    static constexpr std::size_t MaxAddresses = 10000;
    static constexpr std::size_t MaxJobs = 16;
    static constexpr std::string_view TooManyAddresses = "At most 10,000 addresses at a time";
    static constexpr std::string_view TooManyJobs = "At most 16 jobs at a time";
    static constexpr std::string_view TooLong = "At most 1 MiB of addresses at a time";
    static constexpr std::string_view NotARequest = "Not a request to show the program";
    static constexpr std::string_view Acceptance = "shown\n";

    enum class State { Reading, Complete, Refused };

    static std::string Request(const std::vector<std::string> &addresses, const std::vector<std::string> &jobs = {});
    static std::string Refusal(std::string_view reason);
    // The reason an answer line (its line break included) gives for a refusal; nothing
    // when it is no refusal.
    static std::optional<std::string> RefusalReason(std::string_view answer);

    explicit HandOverMessage(std::size_t maxBytes = MaxBytes, std::size_t maxAddresses = MaxAddresses);

    // Takes the next bytes of the request; once it is complete or refused, takes no more.
    State Read(std::string_view bytes);

    State Current() const { return m_state; }
    // The addresses read so far: all of them once the request is complete, none once it
    // is refused.
    const std::vector<std::string> &Addresses() const { return m_addresses; }
    // The jobs, as the addresses.
    const std::vector<std::string> &Jobs() const { return m_jobs; }
    // Why the request was refused; empty until it is.
    std::string_view Reason() const { return m_reason; }

private:
    void TakeLine(std::string_view line);
    void Refuse(std::string_view reason);

    std::size_t m_maxBytes;
    std::size_t m_maxAddresses;
    std::size_t m_taken = 0;
    std::string m_line;
    std::vector<std::string> m_addresses;
    std::vector<std::string> m_jobs;
    State m_state = State::Reading;
    std::string_view m_reason;
};
