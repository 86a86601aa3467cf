#pragma once

#include <QStringList>

class QIODevice;

// The addresses of a run without a window, trimmed, each "-" replaced by the lines of
// input (standard input), where blank lines and lines starting with "#" are skipped. A
// line longer than any address (MaxLineBytes) is skipped as it is read, never held whole.
struct AddressInput
{
    static constexpr qint64 MaxLineBytes = 64 * 1024;

    QStringList addresses;
    int tooLong = 0; // lines skipped for their length
};

AddressInput ExpandAddresses(const QStringList &arguments, QIODevice &input);
