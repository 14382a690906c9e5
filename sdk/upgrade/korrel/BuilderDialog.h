// Korrel's one dialog: the inputs of an upgrade image (an OS image, an
// optional replacement desktop, the application executables in the order
// they were added, an output file and a ROM size in megabytes), a detail log
// and a progress bar. Every input is written to the profile (section
// "Korrel") the moment it changes and read back at the next start; the
// inputs can also be saved and opened as project files (.krp), after which
// the caption names the project. Controls known by a number are named
// id<number>.
#ifndef SDK_UPGRADE_KORREL_BUILDERDIALOG_H
#define SDK_UPGRADE_KORREL_BUILDERDIALOG_H

#include "platform/profile.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
struct KorrelProject;

class BuilderDialog : public QDialog {
    Q_OBJECT
public:
    explicit BuilderDialog(QWidget *parent = nullptr);

    // BUILD needs an OS image, an output, a ROM size, an application and,
    // with Replace Desktop checked, a desktop; "-" a selected row; "--" a row.
    void RefreshButtons();
    // ZLKCOUNT and the keys 0 to n - 1, the last first; keys beyond the
    // count stay in the file.
    void SaveApplicationList();

public slots:
    // Builds the upgrade image from the inputs, with the log in the Detail
    // box and the applications counted on the progress bar.
    void OnBuild();
    void OnPickOs();
    void OnPickDesktop();
    void OnPickOutput();
    void OnAddApplications();
    void OnRemoveSelected();
    void OnRemoveAll();
    void OnReplaceDesktop();
    void OnClearDetail();
    void OnAbout();
    void ProjectFileOpen();
    void ProjectFileSave();
    void ProjectFileSaveAs();

private:
    void OnInitDialog();
    void SetToolTips();
    void TakeChosenPath(QLineEdit *edit, const QString &chosen);
    void AddApplication(const QString &path);
    KorrelProject Project() const;
    void ShowProject(const KorrelProject &project);
    void SetProjectPath(const QString &path);
    void WriteProject();
    void SaveReplaceDesktop();
    void LogLine(const std::string &line);

    Profile m_profile{"Korrel"};
    QString m_projectPath;
    QPushButton *m_build;
    QPushButton *m_exit;
    QPushButton *m_about;
    QLineEdit *m_os;
    QPushButton *m_pickOs;
    QLineEdit *m_desktop;
    QPushButton *m_pickDesktop;
    QCheckBox *m_replaceDesktop;
    QTreeWidget *m_applications;
    QPushButton *m_addApplications;
    QPushButton *m_removeSelected;
    QPushButton *m_removeAll;
    QLineEdit *m_output;
    QPushButton *m_pickOutput;
    QLineEdit *m_romSize;
    QPlainTextEdit *m_detail;
    QPushButton *m_clearDetail;
    QProgressBar *m_progress;
    QPushButton *m_open;
    QPushButton *m_save;
    QPushButton *m_saveAs;
};

#endif
