#pragma once

#include <QString>

#include <string>
#include <string_view>

// The program's byte strings meet widgets only here: local 8-bit encoding both ways.
QString ToQString(std::string_view text);
std::string ToLocalBytes(const QString &text);
