// The whole of an SDK dialog tool's main: the application with the tool's
// name and drawn icon, and its one dialog shown modally until it closes.
#ifndef SDK_COMMON_TOOLMAIN_H
#define SDK_COMMON_TOOLMAIN_H

#include "sdk/common/ToolIcon.h"

#include <QApplication>

template <class Dialog>
int RunToolDialog(int argc, char **argv, const QString &name, const QString &iconLetter, const QColor &iconTile)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setWindowIcon(ToolIcon(iconLetter, iconTile));
    Dialog dialog;
    dialog.exec();
    return 0;
}

#endif
