#include "net/MediaFile.h"

#include "net/LocalText.h"

#include <cstdio>
#include <unistd.h>

MediaFile::MediaFile(std::string path)
    : m_path(std::move(path))
    , m_file(ToWidgetText(PartPathOf(m_path)))
{
}

bool MediaFile::Write(const char *data, std::size_t size)
{
    if (!m_created) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return false;
        m_created = true;
    }
    if (!m_file.isOpen() || m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        return false;
    m_size += static_cast<qint64>(size);
    return true;
}

bool MediaFile::TruncateTo(qint64 size)
{
    if (size >= m_size)
        return true;
    if (!m_file.isOpen() || !m_file.resize(size) || !m_file.seek(size))
        return false;
    m_size = size;
    return true;
}

void MediaFile::Close()
{
    m_file.close();
}

bool MediaFile::Commit()
{
    if (!m_created)
        return true;
    // The name is given only to data that are on disk: a crash after it never leaves a
    // short file under the final name.
    const bool synced = m_file.isOpen() && ::fsync(m_file.handle()) == 0;
    m_file.close();
    return synced && std::rename(PartPathOf(m_path).c_str(), m_path.c_str()) == 0;
}
