/*
 * Draws each cell as usual, then a line along its right and bottom edges.
 */
#include "dmtool/viewer/GridLines.h"

#include <QPainter>

void GridLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The painter is shared with the cells that follow, so the line's pen must not stay set.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    const QRect &cell = option.rect;
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

QSize GridLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An 18-pixel row becomes 20.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2);
}
