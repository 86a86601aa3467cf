#pragma once

#include <QByteArray>

// A YouTube watch page as the rules read it: the title, and the media file's address on
// media.example.
inline QByteArray WatchPage(const QByteArray &title, const QByteArray &mediaFile)
{
    return "<html><head><title>YouTube - " + title + "</title></head><body>\n"
           "<script>img.src = 'http:\\/\\/media.example\\/" + mediaFile + "';</script>\n"
           "<script>var IS_HD_AVAILABLE = false;</script></body></html>";
}
