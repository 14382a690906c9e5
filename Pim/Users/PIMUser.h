// The user list Users.dm in the data folder: one row per desktop user with
// the user's name and data folder (both code page 936, as the handheld's
// texts are). The dialog TUsers lists, adds, deletes and picks users;
// SelectUser runs it for the desktop and the sync program. Every use of the
// list opens it with a fresh temporary index Users.ndx on the name and
// closes it again before the user is asked anything.
#ifndef PIM_USERS_PIMUSER_H
#define PIM_USERS_PIMUSER_H

#include "Pim/Users/PIMString.h"
#include "dm/dm.h"

#include <QDialog>
#include <cstddef>
#include <string>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

inline constexpr char USERS_DM_NAME[] = "Users.dm";
inline constexpr char USERS_NDX_NAME[] = "Users.ndx";

enum UserField : WORD { USER_NAME_FIELD = 0, USER_PATH_FIELD = 1 };

// Field sizes with the terminating NUL, which is stored too.
inline constexpr std::size_t USER_NAME_SIZE = 20;
inline constexpr std::size_t USER_PATH_SIZE = 24;
inline constexpr std::size_t kUserNameMax = USER_NAME_SIZE - 1;

inline constexpr DMField UserDMField[] = {
    {"Name", DM_FIELD_TYPE_CHAR, USER_NAME_SIZE},
    {"Path", DM_FIELD_TYPE_CHAR, USER_PATH_SIZE},
};

// Starts the engine, creates Users.dm when missing, builds Users.ndx afresh
// and opens the list with it. A failure is reported as the failed check
// "lDMFunRet >= 0" and gives nullptr, with the engine use ended again.
DMCS *OpenUserList();
// Closes the list, deletes Users.ndx and ends the engine use.
void CloseUserList(DMCS *list);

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
