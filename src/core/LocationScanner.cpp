#include "core/LocationScanner.h"

#include "core/AsciiText.h"

namespace {

constexpr std::string_view Header = "Location: ";
constexpr std::string_view LineEnd = "\r\n";

} // namespace

bool LocationScanner::Feed(std::string_view piece)
{
    if (m_complete || m_refused)
        return m_complete;
    const std::size_t receivedBefore = m_answerSize;
    m_answerSize += piece.size();
    piece = piece.substr(0, piece.find('\0'));

    // A line end may have been split between the last piece and this one.
    std::size_t lineSearchFrom = m_text.empty() ? 0 : m_text.size() - 1;
    m_text.append(piece);
    if (!m_headerFound) {
        const auto header = m_text.find(Header);
        if (header == std::string::npos) {
            // Keep no more than a header's start could need, however long the answer.
            if (m_text.size() >= Header.size())
                m_text.erase(0, m_text.size() - (Header.size() - 1));
            if (m_answerSize > AnswerCap)
                Refuse();
            return false;
        }
        m_text.erase(0, header + Header.size());
        m_headerFound = true;
        lineSearchFrom = 0;
    }

    const auto lineEnd = m_text.find(LineEnd, lineSearchFrom);
    if (lineEnd == std::string::npos) {
        // A '\r' at the end may be the first half of the line end.
        const std::size_t valueSoFar = m_text.size() - (m_text.ends_with('\r') ? 1 : 0);
        if (valueSoFar > ValueCap || m_answerSize > AnswerCap)
            Refuse();
        return false;
    }
    // Whatever follows the line end lies in this piece and was never needed.
    const std::size_t afterLineEnd = m_text.size() - (lineEnd + LineEnd.size());
    if (lineEnd > ValueCap || receivedBefore + piece.size() - afterLineEnd > AnswerCap) {
        Refuse();
        return false;
    }
    m_text.resize(lineEnd);
    if (HasControlCharacter(m_text))
        m_text.clear();
    m_complete = true;
    return true;
}

void LocationScanner::Refuse()
{
    m_refused = true;
    m_text.clear();
    m_text.shrink_to_fit();
}
