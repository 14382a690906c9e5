// The build dialog: the project's handheld applications in a check list,
// grey or colour icons, and the buttons that build, rebuild or clean the
// checked ones. It works on its own copy of the application list, made when
// it is created; the Options dialog (a double-click on an application) and
// the makefile writer change that copy. Build, Rebuild and Clean write the
// checked applications' makefiles, then close the dialog with their own
// result; the caller reads which applications are ready from
// SelectedNames() and SelectedDirectories(). Shown again, it keeps its
// checks, icon choice and tool paths. A control known by a number has "id"
// and the number as its objectName. Window thread only.
#ifndef SDK_BUILD_VUDUR_BUILDDIALOG_H
#define SDK_BUILD_VUDUR_BUILDDIALOG_H

#include "sdk/build/vudur/ApplicationRecord.h"
#include "sdk/build/vudur/Makefile.h"
#include "sdk/build/vudur/ToolPaths.h"

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QRadioButton;

// The dialog's results besides QDialog::Rejected (Cancel, or closed).
enum BuildDialogResult { BUILD_RESULT = 1019, REBUILD_RESULT = 1020, CLEAN_RESULT = 1021 };

class BuildDialog : public QDialog {
    Q_OBJECT
public:
    // Loads the tool paths from the registry; nothing is checked, Gray is.
    explicit BuildDialog(ApplicationList applications, QWidget *parent = nullptr);

    const ApplicationList &Applications() const { return m_applications; }
    const ToolPaths &Paths() const { return m_paths; }

    // The checked applications whose makefiles the last Build, Rebuild or
    // Clean wrote, in list order: their names and their folders.
    const std::vector<std::string> &SelectedNames() const { return m_selectedNames; }
    const std::vector<std::string> &SelectedDirectories() const { return m_selectedDirectories; }

public slots:
    // The selected application's Options; OK writes its makefile at once.
    // Nothing happens when no application is selected.
    void EditApplicationOptions();
    // Writes the makefile of every checked application and lists those
    // written. One that cannot be written is told and left out.
    void PrepareSelectedApplications();
    void BuildClick();
    void RebuildClick();
    void CleanClick();
    void SelectAllClick();
    void UnSelectClick();
    void SetupClick();

private:
    MakefileSettings CurrentMakefileSettings() const;
    // False, after telling why, when it was not written.
    bool WriteApplicationMakefile(int index);
    void CheckAll(bool checked);
    void PrepareAndClose(int result);

    ApplicationList m_applications;
    ToolPaths m_paths;
    std::vector<std::string> m_selectedNames;
    std::vector<std::string> m_selectedDirectories;
    QListWidget *m_list;
    QRadioButton *m_gray;
    QRadioButton *m_color;
};

#endif
