// The window icon of an SDK tool, drawn rather than loaded so that the tool
// needs no file beside it: a coloured tile holding one letter.
#ifndef SDK_COMMON_TOOLICON_H
#define SDK_COMMON_TOOLICON_H

#include <QColor>
#include <QIcon>
#include <QString>

QIcon ToolIcon(const QString &letter, const QColor &tile);

#endif
