// The module picker TPickForm of backup and restore: six check boxes, one
// per module in bit order, and a line that says what will happen to whose
// data and where. Its texts are built in (Simplified Chinese).
//
// The caller sets RestoreMode, UserName and BackupPath, runs it modally and
// reads ModuleMask: the bits of the ticked modules after OK, 0 after Cancel,
// Escape or the window's close. OK with nothing ticked tells the person to
// tick one and leaves the picker open. User-interface thread only.
#ifndef PIM_MAIN_PICKD_H
#define PIM_MAIN_PICKD_H

#include <QDialog>
#include <QString>
#include <array>
#include <initializer_list>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;

class TPickForm : public QDialog {
    Q_OBJECT
public:
    explicit TPickForm(QWidget *parent = nullptr);

    unsigned ModuleMask = 0;
    bool RestoreMode = false;
    std::string UserName;  // as the user list stores it (code page 936)
    QString BackupPath;

    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QCheckBox *CheckBox3;
    QCheckBox *CheckBox4;
    QCheckBox *CheckBox5;
    QCheckBox *CheckBox6;
    QGroupBox *GroupBox2;
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button2;

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    // Escape and the window's close end the picker as Cancel does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QCheckBox *, 6> m_boxes{};
};

// format with each "%s" replaced, in one pass, by the next of values (a
// value's own "%s" stays as it is); a "%s" beyond the values stays too.
QString FillFormat(const QString &format, std::initializer_list<QString> values);

#endif
