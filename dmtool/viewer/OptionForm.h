// The options: whether the next load shows absent values as "NULL".
#ifndef DMTOOL_VIEWER_OPTIONFORM_H
#define DMTOOL_VIEWER_OPTIONFORM_H

#include <QDialog>

class QCheckBox;
class QPushButton;
class TMainForm;

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionForm(TMainForm *mainForm);

    QCheckBox *ShowNullCB;
    QPushButton *OKBtn;

public slots:
    void ShowNullCBClick();
    void OKBtnClick();

private:
    TMainForm *m_mainForm;
};

#endif
