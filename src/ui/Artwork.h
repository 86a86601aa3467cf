#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Draws one of the program's pictures (":/images/<name>.svg") at the given size, sharp on
// high-density screens too.
QPixmap ArtworkPixmap(const QString &resourcePath, QSize size);
