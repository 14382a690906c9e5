// The host's window: File (Open Project, Exit) and Tools (the add-ins'
// commands) menus, the add-in toolbar AddInToolBar, the editable build
// configuration box ConfigurationBox and the read-only OutputWindow. It owns
// the application object the add-ins talk to and the add-ins themselves;
// closing it tells the add-ins and unloads them.
#ifndef SDK_BUILD_DEVHOST_DEVHOSTWINDOW_H
#define SDK_BUILD_DEVHOST_DEVHOSTWINDOW_H

#include "sdk/build/devhost/AddInHost.h"
#include "sdk/build/devhost/DevHostApplication.h"

#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QToolBar;

class DevHostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DevHostWindow(QWidget *parent = nullptr);
    ~DevHostWindow() override;

    DevHostApplication &Application() { return application_; }
    AddInHost &AddIns() { return addIns_; }

    // Loads the add-ins (AddInHost::LoadAddIns).
    void LoadAddIns(const std::vector<std::string> &named);
    // Makes the project file the active project, its first configuration
    // the active one; false, after a message, when it cannot be read.
    bool OpenProject(const QString &path);
    // Picks the configuration of that name, or types it into the box.
    void SelectConfiguration(const QString &name);
    // Tells the add-ins the host ends, closes the project and unloads them;
    // once.
    void ShutDown();

public slots:
    void OpenProjectClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void AddCommandAction(const QString &name);
    void RemoveCommandAction(const QString &name);
    void AddToolBarButton(const QString &name);
    void SetModeless(bool enabled);
    void AppendOutput(const QString &line);

private:
    void RunCommand(const std::string &name);

    DevHostApplication application_;
    AddInHost addIns_;
    QMenu *toolsMenu_;
    QToolBar *addInToolBar_;
    QComboBox *configurationBox_;
    QPlainTextEdit *output_;
    std::map<std::string, QAction *> actions_;
    bool shutDown_ = false;
};

#endif
