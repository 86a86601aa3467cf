#pragma once

#include <QString>

#include <string>
#include <string_view>

// Byte strings become Qt text, and Qt text byte strings, only here: in the local 8-bit
// encoding, UTF-8 on Linux.
inline QString ToWidgetText(std::string_view bytes)
{
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

inline std::string ToBytes(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}
