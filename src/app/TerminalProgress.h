#pragma once

#include "net/PacedNotice.h"

#include <QObject>

#include <cstdio>

class DownloadSession;

// On a terminal, one live line per running batch transfer (file name, percentage, size,
// speed, remaining time), redrawn in place at display pace from the rows' counts.
class TerminalProgress final : public QObject
{
    Q_OBJECT

public:
    // stream: the terminal's standard error.
    TerminalProgress(const DownloadSession &session, std::FILE *stream, QObject *parent = nullptr);

    // Takes the lines away, so another text can be written where they stood; they come
    // back at the next redraw.
    void Clear();

private:
    void Redraw();
    void Erase();

    const DownloadSession &m_session;
    std::FILE *m_stream;
    PacedNotice m_redraw;
    int m_shownLines = 0;
};
