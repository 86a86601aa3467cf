#include "app/AddressInput.h"

#include <QIODevice>

namespace {

// The rest of a line that was too long, read in pieces and dropped.
void SkipRestOfLine(QIODevice &input)
{
    for (QByteArray piece = input.readLine(AddressInput::MaxLineBytes); !piece.isEmpty() && !piece.endsWith('\n');
         piece = input.readLine(AddressInput::MaxLineBytes)) {
    }
}

} // namespace

AddressInput ExpandAddresses(const QStringList &arguments, QIODevice &input)
{
    AddressInput result;
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("-")) {
            result.addresses.append(argument.trimmed());
            continue;
        }
        // readLine keeps a byte of its room for a terminating zero: this reads at most one
        // byte past the longest line, which tells a line too long.
        for (QByteArray line = input.readLine(AddressInput::MaxLineBytes + 2); !line.isEmpty();
             line = input.readLine(AddressInput::MaxLineBytes + 2)) {
            if (line.size() > AddressInput::MaxLineBytes && !line.endsWith('\n')) {
                ++result.tooLong;
                SkipRestOfLine(input);
                continue;
            }
            const QString address = QString::fromLocal8Bit(line).trimmed();
            if (!address.isEmpty() && !address.startsWith(QLatin1Char('#')))
                result.addresses.append(address);
        }
    }
    return result;
}
