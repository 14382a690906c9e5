// The objectName of a dialog control known by a number: "id" and the number,
// so tests and the dialogs name it alike.
#ifndef SDK_BUILD_VUDUR_CONTROLNAME_H
#define SDK_BUILD_VUDUR_CONTROLNAME_H

#include <QString>

inline QString ControlName(int id)
{
    return QString("id%1").arg(id);
}

#endif
