#include "net/MediaFile.h"

#include "net/LocalText.h"

MediaFile::MediaFile(const std::string &path)
    : m_file(ToWidgetText(path))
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
