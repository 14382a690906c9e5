// The viewer's main window: every record of one DM database as a row of the
// record list, in storage order or in the order of an index file beside it;
// the index files that belong to the database; a database chosen by the open
// dialog or dropped from a file manager. It only reads: no file is changed,
// and none is held open between actions.
#ifndef DMTOOL_VIEWER_MAINFORM_H
#define DMTOOL_VIEWER_MAINFORM_H

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeView;
class TAboutForm;
class TDetailForm;
class TFileDropTarget;
class TLoadingForm;
class TOptionForm;
class TShowMemoForm;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);

    void SetShowNull(bool showNull);
    // Reads the database (with the chosen index, if any) into a new record
    // list; on failure tells so and keeps the list it had.
    void LoadDatabase();
    // Lists the index files beside the database that were made for it.
    void ListIndexFiles();
    void CreateRecordList();

    QString DMPathname;  // the database shown; empty until one is chosen
    QString FilePath;    // its folder, ending with "/"
    QString DMFileName;  // its file name
    QString NDXPathname; // the chosen index file; empty: storage order
    bool ShowNull = false;

    TFileDropTarget *FileDropTarget;
    QFrame *Panel1;
    QSplitter *Splitter1;
    QFrame *Panel2;
    QLabel *Label1;
    QPushButton *OpenBtn;
    QPushButton *ReloadBtn;
    QPushButton *DetailBtn;
    QPushButton *AboutBtn;
    QPushButton *OptionBtn;
    QPushButton *CloseBtn;
    QComboBox *NDXCB;
    QTreeView *RecordList = nullptr;

    TAboutForm *AboutForm;
    TLoadingForm *LoadingForm;
    TShowMemoForm *ShowMemoForm;
    TDetailForm *DetailForm;
    TOptionForm *OptionForm;

public slots:
    void OpenBtnClick();
    void ReloadBtnClick();
    void DetailBtnClick();
    void AboutBtnClick();
    void OptionBtnClick();
    void CloseBtnClick();
    void NDXCBChange();
    void FileDropTargetDropFiles(QObject *Sender, const QStringList &FileList, int X, int Y);

private:
    // Another database is shown from now on, in storage order.
    void ChooseDatabase(const QString &path);
    void NDXCBEditingFinished();
};

#endif
