/*
 * Draws the tray icon: the symbol font's display glyph in white over a dark translucent outline,
 * centred and scaled to fill a square image. icon() bundles several such sizes into one QIcon.
 */
#include "shell/StatusIcon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "shell/SymbolGlyphs.h"

namespace dovra {

QImage StatusIcon::render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QFont font(SymbolGlyphs::fontFamily());
    font.setPixelSize(100);
    QPainterPath glyph;
    glyph.addText(0, 0, font, SymbolGlyphs::glyph(QStringLiteral("display")));
    const QRectF bounds = glyph.boundingRect();
    // A missing glyph gives a fully transparent image.
    if (bounds.isEmpty()) return image;

    // The outline needs room inside the square; it is thicker, relatively, on small icons.
    const qreal halo = qMax(1.5, size / 12.0);
    // For size 24, halo is 2 and room 19, so the glyph's longer side is scaled to 19 pixels.
    const qreal room = size - 2 * halo - 1;
    const qreal scale = room / qMax(bounds.width(), bounds.height());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    QPainterPathStroker stroker;
    // The stroke is drawn in glyph units, so its width is divided by scale; it extends halo pixels
    // on each side.
    stroker.setWidth(2 * halo / scale);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    // Uniting with the glyph fills the inside, so the dark layer has no hole under the white.
    painter.fillPath(stroker.createStroke(glyph).united(glyph), QColor(0, 0, 0, 190));
    painter.fillPath(glyph, QColor(250, 250, 250));
    return image;
}

QIcon StatusIcon::icon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(render(size)));
    return icon;
}

}  // namespace dovra
