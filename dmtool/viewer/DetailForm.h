// The Detail window: the field table of the database the main window shows,
// and its two exports, the "C Structure" text and the DMI file. Each export
// opens the database afresh.
#ifndef DMTOOL_VIEWER_DETAILFORM_H
#define DMTOOL_VIEWER_DETAILFORM_H

#include "dmtool/viewer/FieldTable.h"

#include <QDialog>
#include <QString>
#include <vector>

class QFrame;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class TShowMemoForm;

class TDetailForm : public QDialog {
    Q_OBJECT
public:
    TDetailForm(TShowMemoForm *showMemoForm, QWidget *parent = nullptr);

    // The database whose fields the form shows; never empty.
    void SetPathname(const QString &path);
    // One row per field: number, name, type name, maximum length.
    void ListFields(const std::vector<FieldInfo> &fields);

    QString DMPathname;

    QTreeWidget *ListView;
    QFrame *Panel2;
    QGroupBox *GroupBox1;
    QPushButton *ExportCStructureBtn;
    QPushButton *ExportDMIBtn;
    QGroupBox *GroupBox2;
    QPushButton *CloseBtn;

public slots:
    void ExportCStructureBtnClick();
    void ExportDMIBtnClick();
    void CloseBtnClick();
    void FormClose();

private:
    TShowMemoForm *m_showMemoForm;
};

#endif
