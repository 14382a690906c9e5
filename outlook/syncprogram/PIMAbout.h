// The Outlook sync program's About box: its texts are built in (this
// program uses no language module), the maker's web page opens in the
// desktop's browser.
#ifndef OUTLOOK_SYNCPROGRAM_PIMABOUT_H
#define OUTLOOK_SYNCPROGRAM_PIMABOUT_H

#include <QDialog>

class QLabel;
class QPushButton;

class TPIMAbout : public QDialog {
    Q_OBJECT
public:
    explicit TPIMAbout(QWidget *parent = nullptr);

    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *URL;
    QPushButton *OKButton;

public slots:
    void URLClick();
};

#endif
