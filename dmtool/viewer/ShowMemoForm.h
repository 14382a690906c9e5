// A window of read-only text in a fixed-pitch font, centred on the screen.
#ifndef DMTOOL_VIEWER_SHOWMEMOFORM_H
#define DMTOOL_VIEWER_SHOWMEMOFORM_H

#include <QDialog>

class QPlainTextEdit;

class TShowMemoForm : public QDialog {
    Q_OBJECT
public:
    explicit TShowMemoForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo;

protected:
    void showEvent(QShowEvent *event) override;
};

#endif
