// The one window of Ferrox: a DM database and a table name picked or typed,
// the conversion run by Transfer with its progress on the bar, the outcome
// told in a message box.
#ifndef DMTOOL_DBF_MAINFORM_H
#define DMTOOL_DBF_MAINFORM_H

#include <QWidget>

class QByteArray;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *DMEdit;
    QPushButton *DMOpenBtn;
    QLabel *Label2;
    QLineEdit *DBFEdit;
    QPushButton *DBFOpenBtn;
    QProgressBar *RecordProgressBar;
    QPushButton *TransferBtn;
    QPushButton *AboutBtn;
    QPushButton *CloseBtn;

public slots:
    void DMOpenBtnClick();
    void DBFOpenBtnClick();
    void TransferBtnClick();
    void TransferProgress(long current, long total);
    void CloseBtnClick();

private:
    // One conversion with the progress bar following it.
    int Convert(const QByteArray &dmFile, const QByteArray &dbfFile);
};

#endif
