// The About box: the program's name and version; a double-click on it shows
// the build instead, and back.
#ifndef DMTOOL_VIEWER_ABOUTFORM_H
#define DMTOOL_VIEWER_ABOUTFORM_H

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *CloseBtn;

public slots:
    void Label1DblClick();
    void CloseBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
