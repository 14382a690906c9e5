// The box shown, not modal, while a database loads, with its progress.
#ifndef DMTOOL_VIEWER_LOADINGFORM_H
#define DMTOOL_VIEWER_LOADINGFORM_H

#include <QDialog>

class QLabel;
class QProgressBar;

class TLoadingForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoadingForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QProgressBar *ProgressBar;
};

#endif
