// A sheet of text turning into a database: the wizard's own pictures.
#include "dmtool/builder/wizardart.h"

#include "platform/drawnicon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A database drum with its top at top, width w and body height h.
void DrawDrum(QPainter &painter, qreal x, qreal top, qreal w, qreal h, const QColor &color)
{
    // The lid is an ellipse a quarter as high as the drum is wide. Half of it stands above the
    // body and half below, so the whole drum is h + w / 4 high.
    const qreal lid = w / 4;
    QPainterPath body;
    body.moveTo(x, top + lid / 2);
    body.lineTo(x, top + h + lid / 2);
    // Qt counts angles counter-clockwise, so this runs from the left edge through the lowest point
    // to the right edge. The second arc sweeps back by -180 along the front of the lid, closing
    // the outline.
    body.arcTo(x, top + h, w, lid, 180, 180);
    body.lineTo(x + w, top + lid / 2);
    body.arcTo(x, top, w, lid, 0, -180);
    painter.setPen(QPen(color.darker(160), 1.5));
    painter.setBrush(color);
    painter.drawPath(body);
    // The lid is drawn after the body so that its lighter ellipse covers the upper edge.
    painter.setBrush(color.lighter(130));
    painter.drawEllipse(QRectF(x, top, w, lid));
}

} // namespace

QPixmap WizardBitmap()
{
    QPixmap picture(110, 300);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    sky.setColorAt(1, QColor(0x2e, 0x8b, 0x8b));
    // A new QPixmap has undefined contents, so the gradient must fill all of it before anything
    // else is drawn.
    painter.fillRect(picture.rect(), sky);

    // The text sheet: a page with lines and column marks.
    QRectF sheet(22, 30, 66, 84);
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(sheet);
    painter.setPen(QPen(QColor(0x50, 0x60, 0x80), 2));
    // The seven rows lie at y 42 to 102, inside the sheet's 30 to 114; each has three strokes,
    // standing for columns.
    for (int line = 0; line < 7; ++line) {
        qreal y = sheet.top() + 12 + line * 10;
        painter.drawLine(QPointF(sheet.left() + 8, y), QPointF(sheet.left() + 24, y));
        painter.drawLine(QPointF(sheet.left() + 30, y), QPointF(sheet.left() + 42, y));
        painter.drawLine(QPointF(sheet.left() + 48, y), QPointF(sheet.right() - 8, y));
    }

    // The arrow down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf0, 0xc0, 0x40));
    // Sheet, arrow and drum share the centre line x = 55, and the arrow spans y 130 to 170 between
    // the sheet's end at 114 and the drum's top at 185.
    const QPointF arrow[] = {{47, 130}, {63, 130}, {63, 150}, {73, 150}, {55, 170}, {37, 150}, {47, 150}};
    painter.drawPolygon(arrow, 7);

    DrawDrum(painter, 25, 185, 60, 70, QColor(0x6c, 0xa0, 0xdc));
    return picture;
}

QIcon WizardIcon()
{
    return DrawnIcon([](QPainter &painter, int size) {
        // All measures are fractions of size. At 32 the drum is 24 wide with 4 free on either
        // side, and reaches from about 2.6 down to about 28.4.
        qreal w = size * 0.75;
        DrawDrum(painter, (size - w) / 2, size * 0.08, w, size * 0.62, QColor(0x6c, 0xa0, 0xdc));
    });
}
