// Grid lines between the cells of a list in report style, which Qt's item
// views do not draw themselves.
#ifndef DMTOOL_VIEWER_GRIDLINES_H
#define DMTOOL_VIEWER_GRIDLINES_H

#include <QStyledItemDelegate>

class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Rows a little taller, so the lines never cover the bottom of a letter.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif
