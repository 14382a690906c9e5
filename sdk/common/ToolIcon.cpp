/*
 * Paints a rounded tile with a bold white letter, scaling both to whatever side length is asked
 * for.
 */
#include "sdk/common/ToolIcon.h"

#include "platform/drawnicon.h"

#include <QFont>
#include <QPainter>

QIcon ToolIcon(const QString &letter, const QColor &tile)
{
    return DrawnIcon([&](QPainter &painter, int side) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
        QFont font = painter.font();
        font.setBold(true);
        // A side of 32 gives a letter of 24 pixels.
        font.setPixelSize(side * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, letter);
    });
}
