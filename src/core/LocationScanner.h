#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Finds the value of the "Location: " header (exact case, up to the next CRLF) in an
// answer that arrives in pieces, wherever the pieces split it. A hostile server cannot
// make it hold more than ValueCap bytes: an answer that runs past either cap before the
// value is complete is refused.
class LocationScanner final
{
public:
    static constexpr std::size_t ValueCap = 8 * 1024;
    static constexpr std::size_t AnswerCap = 64 * 1024;

    // Adds one received piece, cut at its first zero byte as a zero-filled receive buffer
    // would be. True once the value is complete; later pieces are ignored.
    bool Feed(std::string_view piece);

    bool Complete() const { return m_complete; }
    // The answer ran past a cap: no value will come, later pieces are ignored.
    bool Refused() const { return m_refused; }
    // The header's value once complete, otherwise empty. A value that holds a control
    // character is no address: it reads empty.
    std::string_view Location() const { return m_complete ? std::string_view(m_text) : std::string_view(); }

private:
    void Refuse();

    // Before the header: only a tail that may hold its start. After: the value so far.
    std::string m_text;
    std::size_t m_answerSize = 0;
    bool m_headerFound = false;
    bool m_complete = false;
    bool m_refused = false;
};
