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

// Writes the file anew with these bytes; false when it cannot.
inline bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
