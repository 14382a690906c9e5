// The layout the add-in's small dialogs share: their fields above OK and
// Cancel.
#ifndef SDK_BUILD_VUDUR_DIALOGLAYOUT_H
#define SDK_BUILD_VUDUR_DIALOGLAYOUT_H

class QDialog;
class QLayout;
class QPushButton;

// Lays out the dialog: its fields, then OK ("id1", the default button) and
// Cancel ("id2", which rejects) at the bottom right. Returns OK, for the
// dialog to connect.
QPushButton *LayOutWithOkCancel(QDialog *dialog, QLayout *fields);

#endif
