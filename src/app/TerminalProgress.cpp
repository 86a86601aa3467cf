#include "app/TerminalProgress.h"

#include "core/TransferProgress.h"
#include "net/DownloadSession.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

struct TerminalSize
{
    int columns = 80;
    int rows = 24;
};

TerminalSize SizeOf(std::FILE *stream)
{
    TerminalSize size;
    winsize window = {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
    }
    return size;
}

// The first count characters of a UTF-8 text, never cutting one in two.
std::string Cut(const std::string &text, int count)
{
    int characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue; // inside a character
        if (characters++ == count)
            return text.substr(0, at);
    }
    return text;
}

int CharacterCount(const std::string &text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// "name   45%  1,234 KB of 2,345 KB  120.0 KB/S  00:00:12 left", width characters at most
// ("name  Recording 00:01:23  1,234 KB  120.0 KB/S" for a recording);
// "Retrying (2 of 5)…" in place of the speed while a retry waits.
std::string LineOf(const DownloadRow &row, int width)
{
    // A recording has no percent: how long it is stands there.
    std::string figures = !row.recordedText.empty() ? "  " + row.recordedText
                          : row.percent             ? "  " + std::to_string(*row.percent) + "%"
                                                    : std::string("  --%");
    figures += "  " + KBytesText(row.received);
    if (!row.totalText.empty())
        figures += " of " + row.totalText;
    // A retry's note stands where the speed would.
    if (const std::string &speed = row.note.empty() ? row.speedText : row.note; !speed.empty())
        figures += "  " + speed;
    if (!row.remainingText.empty())
        figures += "  " + row.remainingText + " left";
    const int nameWidth = std::max(8, width - CharacterCount(figures));
    std::string name = Cut(row.name, nameWidth);
    name.append(std::size_t(std::max(0, nameWidth - CharacterCount(name))), ' ');
    return Cut(name + figures, width);
}

} // namespace

TerminalProgress::TerminalProgress(const DownloadSession &session, std::FILE *stream, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_stream(stream)
    , m_redraw([this] { Redraw(); })
{
    const auto request = [this] { m_redraw.Request(); };
    connect(&session, &DownloadSession::rowProgressed, this, request);
    connect(&session, &DownloadSession::rowAdded, this, request);
    connect(&session, &DownloadSession::rowRemoved, this, request);
    connect(&session, &DownloadSession::rowChanged, this, request);
}

void TerminalProgress::Clear()
{
    Erase();
    std::fflush(m_stream);
    m_redraw.Request();
}

void TerminalProgress::Erase()
{
    // Up to the first line drawn, then away with everything below.
    if (m_shownLines > 0)
        std::fprintf(m_stream, "\033[%dA\033[J", m_shownLines);
    m_shownLines = 0;
}

void TerminalProgress::Redraw()
{
    const TerminalSize size = SizeOf(m_stream);
    std::vector<DownloadRow> running = m_session.Rows();
    std::erase_if(running, [](const DownloadRow &row) { return row.state != DownloadRow::State::Running; });
    // Lines that scrolled off the screen could not be drawn over again.
    const int room = std::max(1, size.rows - 1);
    const int shown = static_cast<int>(running.size()) > room ? room - 1 : static_cast<int>(running.size());
    Erase();
    std::string text;
    for (int line = 0; line < shown; ++line)
        text += LineOf(running[std::size_t(line)], size.columns - 1) + '\n';
    m_shownLines = shown;
    if (shown < static_cast<int>(running.size())) {
        text += "... " + std::to_string(running.size() - std::size_t(shown)) + " more running\n";
        ++m_shownLines;
    }
    std::fputs(text.c_str(), m_stream);
    std::fflush(m_stream);
}
