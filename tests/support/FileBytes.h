#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What the file holds; "<missing>" when it cannot be read, which no test file holds.
inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
