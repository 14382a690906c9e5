/*
 * Draws the panel's pictures with QPainter on transparent pixmaps, so no image files are needed.
 * SyncPicture picks the drawing function by number and draws afresh at each call; nothing is
 * cached.
 */
#include "sync/SyncPictures.h"

#include <QPainter>

namespace {

const QColor kInk(40, 40, 40);
const QColor kScreen(150, 190, 150);
const QColor kCase(210, 210, 200);
const QColor kPacket(30, 90, 200);

QPixmap Blank(int width, int height)
{
    QPixmap pixmap(width, height);
    // A new QPixmap has undefined pixels, so it is filled before anything is painted.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap DrawPC()
{
    QPixmap pixmap = Blank(40, 40);
    QPainter p(&pixmap);
    p.setPen(kInk);
    p.setBrush(kCase);
    p.drawRect(4, 3, 32, 24);   // monitor
    p.setBrush(kScreen);
    p.drawRect(8, 7, 24, 16);
    p.setBrush(kCase);
    p.drawRect(16, 27, 8, 4);   // stand
    p.drawRect(6, 31, 28, 6);   // keyboard
    return pixmap;
}

QPixmap DrawHandheld()
{
    QPixmap pixmap = Blank(40, 40);
    QPainter p(&pixmap);
    p.setPen(kInk);
    p.setBrush(kCase);
    p.drawRoundedRect(10, 2, 20, 36, 3, 3);
    p.setBrush(kScreen);
    p.drawRect(13, 6, 14, 16);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPoint(14 + 6 * i, 30), 2, 2);
    return pixmap;
}

// Frame n (0 to 4): a trail of records with the leading one at step n.
QPixmap DrawFrame(int n)
{
    QPixmap pixmap = Blank(100, 40);
    QPainter p(&pixmap);
    p.setPen(QPen(kInk, 1, Qt::DotLine));
    p.drawLine(4, 20, 96, 20);
    p.setPen(kInk);
    for (int i = 0; i < PICTURE_FRAMES; ++i) {
        // The leading square is solid, those behind it paler, those ahead white: n = 2 gives two
        // pale, one solid, two white.
        p.setBrush(i == n ? kPacket : (i < n ? kPacket.lighter(170) : Qt::white));
        // Five squares at 18-pixel steps run from x = 8 to 92, inside the width of 100.
        p.drawRect(8 + 18 * i, 14, 12, 12);
    }
    return pixmap;
}

} // namespace

QPixmap SyncPicture(int id)
{
    if (id == PICTURE_PC)
        return DrawPC();
    if (id == PICTURE_HANDHELD)
        return DrawHandheld();
    // 1001 to 1005 become frames 0 to 4; 1006 falls through to the null pixmap.
    if (id >= PICTURE_FIRST_FRAME && id < PICTURE_FIRST_FRAME + PICTURE_FRAMES)
        return DrawFrame(id - PICTURE_FIRST_FRAME);
    return {};
}
