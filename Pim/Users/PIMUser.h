// The users dialog TUsers: it lists, adds, deletes and picks users of the
// user list (Pim/Users/UserList.h); SelectUser runs it for the desktop and
// the sync program. The list is opened for each action and closed again
// before the user is asked anything.
#ifndef PIM_USERS_PIMUSER_H
#define PIM_USERS_PIMUSER_H

#include "Pim/Users/PIMString.h"
#include "Pim/Users/UserList.h"

#include <QDialog>
#include <string>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

class TUsers : public QDialog {
    Q_OBJECT
public:
    explicit TUsers(QWidget *parent = nullptr);

    // The user selected when the list is shown, and the one chosen by OK
    // (stored form, code page 936).
    std::string UserName;
    std::string UserFolder;
    bool Chosen = false;

    QLabel *UserLabel;
    QListWidget *UserListBox;
    QPushButton *OKButton;
    QPushButton *NewButton;
    QPushButton *DeleteButton;
    QAction *ShowUsers;
    QAction *New;
    QAction *Delete;
    QAction *OK;
    QAction *Action1;

public slots:
    void FormShow();
    void ShowUsersExecute();
    void OKExecute();
    void NewExecute();
    void DeleteExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void KeepSelection();
    // Shows the list afresh with name selected, after the file was found
    // changed by another program since it was shown.
    void ShowListAgain(const std::string &name);

    PIMSTRING Strings;
};

// Lets the user pick a user, preset with name and folder. Both buffers are
// zeroed; when a user was chosen they receive its name and folder and the
// result is true.
bool SelectUser(char name[USER_NAME_SIZE], char folder[USER_PATH_SIZE]);

#endif
