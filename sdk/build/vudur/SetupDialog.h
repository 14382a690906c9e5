// The Setup dialog: the four tool paths, each with a "..." button that picks
// a folder. OK refuses a path that make or the shell would not take as one
// plain word, else stores the four in the registry; the caller reads the
// accepted paths from Paths(). A control known by a number has "id" and the
// number as its objectName.
#ifndef SDK_BUILD_VUDUR_SETUPDIALOG_H
#define SDK_BUILD_VUDUR_SETUPDIALOG_H

#include "sdk/build/vudur/ToolPaths.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialog(const ToolPaths &paths, QWidget *parent = nullptr);

    // The paths shown at the start, or those taken by OK.
    const ToolPaths &Paths() const { return m_paths; }

public slots:
    // A "..." button: the picked folder goes into that field alone.
    void BrowseFolder(int index);
    void OKClick();

private:
    ToolPaths m_paths;
    QLineEdit *m_edits[TOOL_PATH_COUNT];
};

#endif
