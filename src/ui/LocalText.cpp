/*
 * Converts between local 8-bit bytes and QString, passing the length because a string_view need
 * not be null-terminated.
 */
#include "ui/LocalText.h"

QString ToQString(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocalBytes(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}
