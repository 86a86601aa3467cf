#pragma once

#include <QString>

#include <string>
#include <string_view>

// Byte strings meet widgets only here, in the local 8-bit encoding.
inline QString ToWidgetText(std::string_view bytes)
{
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

inline std::string ToBytes(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}
