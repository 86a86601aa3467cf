#pragma once

#include <QStringList>

class QIODevice;

// The addresses of a run without a window, trimmed, each "-" replaced by the lines of
// input (standard input), where blank lines and lines starting with "#" are skipped.
QStringList ExpandAddresses(const QStringList &arguments, QIODevice &input);
