/*
 * Renders an SVG picture into a transparent pixmap.
 */
#include "ui/Artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QPixmap ArtworkPixmap(const QString &resourcePath, QSize size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    // Set before painting, so the painter's coordinates are logical: 16x16 at ratio 2 fills 32x32
    // pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}
