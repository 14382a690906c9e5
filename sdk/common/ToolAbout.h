// The About box of the SDK's dialog tools: the program's icon beside a few
// centred lines (the first names the program and its version), and OK.
#ifndef SDK_COMMON_TOOLABOUT_H
#define SDK_COMMON_TOOLABOUT_H

#include <QDialog>
#include <QStringList>

class ToolAbout : public QDialog {
    Q_OBJECT
public:
    ToolAbout(QWidget *owner, const QString &caption, const QStringList &lines);
};

// Shows the box modally over its owner.
void ShowToolAbout(QWidget *owner, const QString &caption, const QStringList &lines);

#endif
