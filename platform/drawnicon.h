// A program's icon drawn in code rather than loaded from a resource, so the
// program needs no file beside it: the picture is drawn once for each of the
// usual icon sizes (16, 32 and 48 pixels) on a transparent square, with
// antialiasing on.
#ifndef PLATFORM_DRAWNICON_H
#define PLATFORM_DRAWNICON_H

#include <QIcon>
#include <functional>

class QPainter;

QIcon DrawnIcon(const std::function<void(QPainter &painter, int side)> &draw);

#endif
