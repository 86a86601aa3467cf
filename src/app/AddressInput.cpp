#include "app/AddressInput.h"

#include <QIODevice>

QStringList ExpandAddresses(const QStringList &arguments, QIODevice &input)
{
    QStringList addresses;
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("-")) {
            addresses.append(argument.trimmed());
            continue;
        }
        const QString text = QString::fromLocal8Bit(input.readAll());
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QString address = line.trimmed();
            if (!address.isEmpty() && !address.startsWith(QLatin1Char('#')))
                addresses.append(address);
        }
    }
    return addresses;
}
