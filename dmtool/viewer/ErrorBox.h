// The viewer's one kind of message: a box captioned "ERROR" with the warning
// icon, such as "Error when open " followed by the path that failed.
#ifndef DMTOOL_VIEWER_ERRORBOX_H
#define DMTOOL_VIEWER_ERRORBOX_H

#include <QString>

class QWidget;

void ShowError(QWidget *owner, const QString &text);

#endif
