// The About box of the desktop and the cable sync program. Its texts come
// from the language module; the version shown is the application's version
// (QCoreApplication::applicationVersion), which each program sets at start.
#ifndef PIM_USERS_ABOUTPIM_H
#define PIM_USERS_ABOUTPIM_H

#include "Pim/Users/PIMString.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QFrame *AboutPanel;
    QLabel *AboutIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *URL;
    QPushButton *OKButton;

public slots:
    void FormShow();
    void URLClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PIMSTRING Strings;
};

// Shows the About box modally.
void ShowAbout();

#endif
