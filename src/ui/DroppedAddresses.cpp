#include "ui/DroppedAddresses.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A list of addresses is small; anything larger is no such list.
constexpr qint64 MostFileBytes = 1024 * 1024;

QStringList Lines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QStringLiteral("URL="), Qt::CaseInsensitive))
            line.remove(0, 4);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QStringList FileLines(const QString &path)
{
    // Only a plain file: a pipe or a device would hold the window up or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MostFileBytes)
        return {};
    return Lines(QString::fromUtf8(file.read(MostFileBytes)));
}

} // namespace

QStringList DroppedAddresses(const QMimeData &data)
{
    if (!data.hasUrls())
        return data.hasText() ? Lines(data.text()) : QStringList();
    QStringList addresses;
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            addresses += FileLines(url.toLocalFile());
        else
            addresses.append(url.toString(QUrl::FullyEncoded));
    }
    return addresses;
}
