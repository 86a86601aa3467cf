/*
 * Builds and parses a line-based request that carries addresses and jobs, and the one-line refusal
 * that can answer it. Read accepts the bytes in pieces of any size and passes each whole line to
 * TakeLine, which collects entries until the show line completes the message. Breaking a limit or
 * sending an unknown line ends in Refuse; once complete or refused, further bytes are ignored.
 */
#include "core/HandOverMessage.h"

#include "core/WebAddress.h"

#include <utility>

namespace {

constexpr std::string_view OpenPrefix = "open ";
constexpr std::string_view JobPrefix = "job ";
constexpr std::string_view ShowLine = "show-instance\n";
constexpr std::string_view RefusalPrefix = "refused ";

} // namespace

std::string HandOverMessage::Request(const std::vector<std::string> &addresses, const std::vector<std::string> &jobs)
{
    std::string request;
    for (const std::string &address : addresses)
        request.append(OpenPrefix).append(PercentEncoded(address)).append(1, '\n');
    for (const std::string &job : jobs)
        request.append(JobPrefix).append(PercentEncoded(job)).append(1, '\n');
    return request.append(ShowLine);
}

std::string HandOverMessage::Refusal(std::string_view reason)
{
    return std::string(RefusalPrefix).append(reason).append(1, '\n');
}

std::optional<std::string> HandOverMessage::RefusalReason(std::string_view answer)
{
    if (!answer.starts_with(RefusalPrefix) || !answer.ends_with('\n'))
        return std::nullopt;
    // The two checks above guarantee at least the prefix and a newline, so the length cannot wrap:
    // "refused busy\n" has 13 bytes, less 8 and 1 leaves "busy".
    return std::string(answer.substr(RefusalPrefix.size(), answer.size() - RefusalPrefix.size() - 1));
}

HandOverMessage::HandOverMessage(std::size_t maxBytes, std::size_t maxAddresses)
    : m_maxBytes(maxBytes),
      m_maxAddresses(maxAddresses)
{
}

HandOverMessage::State HandOverMessage::Read(std::string_view bytes)
{
    while (m_state == State::Reading && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        // Checked before anything is kept, so no more than the cap is ever held.
        if (length > m_maxBytes - m_taken) {
            Refuse(TooLong);
            break;
        }
        // Counts newlines too and never passes m_maxBytes, which keeps the subtraction in the
        // check above from wrapping.
        m_taken += length;
        const std::string_view piece = bytes.substr(0, length);
        bytes.remove_prefix(length);
        if (end == std::string_view::npos) {
            m_line.append(piece);
        } else if (m_line.empty()) {
            TakeLine(piece);
        } else {
            m_line.append(piece);
            // Emptied before parsing so the next line starts fresh; the local copy keeps
            // TakeLine's view valid even when Refuse resets m_line.
            const std::string line = std::exchange(m_line, {});
            TakeLine(line);
        }
    }
    return m_state;
}

void HandOverMessage::TakeLine(std::string_view line)
{
    if (line == ShowLine) {
        m_state = State::Complete;
    } else if (line.starts_with(JobPrefix)) {
        if (m_jobs.size() >= MaxJobs) {
            Refuse(TooManyJobs);
            return;
        }
        line.remove_prefix(JobPrefix.size());
        // Read passes only lines that end in a newline, so this drops just that.
        line.remove_suffix(1);
        m_jobs.push_back(PercentDecoded(line));
    } else if (!line.starts_with(OpenPrefix)) {
        Refuse(NotARequest);
    } else if (m_addresses.size() >= m_maxAddresses) {
        Refuse(TooManyAddresses);
    } else {
        line.remove_prefix(OpenPrefix.size());
        line.remove_suffix(1);
        m_addresses.push_back(PercentDecoded(line));
    }
}

void HandOverMessage::Refuse(std::string_view reason)
{
    m_state = State::Refused;
    m_reason = reason;
    // Assigning new objects, unlike clear(), also lets go of the memory held so far.
    m_line = std::string();
    m_addresses = std::vector<std::string>();
    m_jobs = std::vector<std::string>();
}
