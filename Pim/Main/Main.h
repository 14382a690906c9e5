// The desktop's main window TPIMForm: the current user and module, the
// users box, the menus and tool buttons, the six module frames it switches
// between (ModuleFrame.h), Pim.dat (PIMSettings.h) and the sync program's
// messages.
//
// The constructor finds the current user: the one Pim.dat names when the
// user list still lists that exact name, else the one picked in the users
// dialog. When the date limit is reached or no user is picked it sets
// Terminated and the program ends without showing the window. Later the
// window asks for the program's end by EndRequested (the date limit, met
// again when the schedule is chosen); ending that way writes nothing.
//
// Closing the window ends the current module and writes Pim.dat; while a
// sync runs the window then only minimises. User-interface thread only.
#ifndef PIM_MAIN_MAIN_H
#define PIM_MAIN_MAIN_H

#include "Pim/Main/ModuleFrames.h"
#include "Pim/Users/PIMString.h"

#include <QMainWindow>
#include <QMetaObject>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class MessageSubscription;
class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class WindowPresence;

class TPIMForm : public QMainWindow {
    Q_OBJECT
public:
    // frames: the factory of each module's frame (tests put their own in).
    explicit TPIMForm(const ModuleFrameTable &frames = ProgramModuleFrames(), QWidget *parent = nullptr);

    // Set by the constructor when the program is to end at once.
    bool Terminated = false;

    // The current user, as the user list stores the name and folder.
    std::string UserName;
    std::string UserFolder;
    // 1 to 6, or -1 while no module is shown.
    int16_t CurrentModule = -1;

    // The frame of a module number; nullptr outside 1 to 6.
    TModuleFrame *Frame(int module) const;

    // Controls, named as the window's layout names them.
    QToolBar *PIMToolBar;
    QToolButton *NewButton;
    QToolButton *OpenButton;
    QToolButton *DeleteButton;
    QToolButton *SyncBtn;
    QLabel *UsersLabel;
    QComboBox *UsersComboBox;
    QMenu *FileMenu;
    QMenu *EditMenu;
    QMenu *ViewMenu;
    QMenu *ToolMenu;
    QMenu *HelpMenu;
    // Menu items. New, Edit and Delete are the window's one record triple
    // (with the tool buttons and the Insert and Delete keys): they trigger
    // the current frame's actions and follow their enabled states.
    QAction *Import;
    QAction *Export;
    QAction *Exit;
    QAction *Delete;
    QAction *New;
    QAction *Edit;
    QAction *Users;
    QAction *Sync1;
    QAction *ZelkorHomePage;
    QAction *About;
    // Actions.
    QAction *SetUsersBox;
    QAction *EndShowAp;
    QAction *ChangeUser;
    QAction *DoEditUser;

signals:
    // The program is to end now, without closing the window.
    void EndRequested();

public slots:
    void FormShow();
    void SetUsersBoxExecute();
    void EndShowApExecute();
    void ChangeUserExecute();
    void DoEditUserExecute();
    void UsersComboBoxClick();
    void AboutClick();
    void ExitClick();
    void ZelkorHomePageClick();
    void Sync1Click();
    // Backup and restore of the current user's modules (Backup.h).
    void ExportClick();
    void ImportClick();

    // Runs the select action of a module number; nothing for another number.
    void SelectModule(int module);
    // Makes the user chosen in the users box current.
    void SwitchUser();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;  // FormClose
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void BuildToolPanel(QWidget *central);
    void BuildModules(const ModuleFrameTable &frames, QWidget *central);
    bool FindStartUser();
    void FitSize(int width, int height);

    // The select (SelNote ...) and enter (ApNote ...) actions of a module.
    void SelExecute(PIMModule module);
    void ApExecute(PIMModule module);
    void BindRecordActions(TModuleFrame *frame);
    bool EndProgramAtDateLimit();

    void UsersComboBoxActivated();
    void UsersComboBoxKeyDown(QKeyEvent *event);
    void FillUsersBox(const std::string &selected);
    // The name the users box shows; nothing on its last entry, which opens
    // the users dialog.
    std::optional<std::string> BoxUserName() const;
    void SwitchTo(const std::string &name);
    std::optional<std::filesystem::path> UserFolderOnDisk() const;
    void MakeUserFolder() const;

    void SyncStarted();
    void SyncStopped();
    void SyncOK();
    void RequestReload();
    void RunPendingReload();
    void ComeForward();

    PIMSTRING Strings;
    std::array<TModuleFrame *, 6> m_frames{};
    std::array<QAction *, 6> m_selActions{};
    std::array<QAction *, 6> m_apActions{};
    std::array<QAction *, 6> m_viewItems{};
    std::array<QToolButton *, 6> m_speedButtons{};
    TModuleFrame *m_enteredFrame = nullptr;
    std::vector<QMetaObject::Connection> m_recordLinks;
    bool m_reloadPending = false;
    bool m_shown = false;
    std::vector<MessageSubscription *> m_subscriptions;
    WindowPresence *m_presence = nullptr;
};

#endif
