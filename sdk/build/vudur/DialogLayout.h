// What the add-in's dialogs share: the objectName of a control known by a
// number ("id" and the number, so tests and the dialogs name it alike), and
// the fields-above-OK-and-Cancel layout of its small dialogs.
#ifndef SDK_BUILD_VUDUR_DIALOGLAYOUT_H
#define SDK_BUILD_VUDUR_DIALOGLAYOUT_H

#include <QString>

class QDialog;
class QLayout;
class QPushButton;

QString ControlName(int id);

// Lays out the dialog: its fields, then OK ("id1", the default button) and
// Cancel ("id2", which rejects) at the bottom right. Returns OK, for the
// dialog to connect.
QPushButton *LayOutWithOkCancel(QDialog *dialog, QLayout *fields);

#endif
