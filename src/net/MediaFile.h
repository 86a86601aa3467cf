#pragma once

#include <QFile>

#include <string>

// The target file of a media transfer. It is created (truncating an existing file) only
// when the first body byte of a successful answer arrives, so an error answer never
// replaces a file; once created it keeps whatever was received.
class MediaFile final
{
public:
    explicit MediaFile(const std::string &path);

    bool Write(const char *data, std::size_t size);
    // Bytes written so far.
    qint64 Size() const { return m_size; }
    // Drops what was written after the first size bytes, so a part can be written anew.
    bool TruncateTo(qint64 size);
    void Close();

private:
    QFile m_file;
    bool m_created = false;
    qint64 m_size = 0;
};
