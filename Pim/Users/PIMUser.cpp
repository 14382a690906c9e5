// The users dialog.
#include "Pim/Users/PIMUser.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Users/DeleteDirTree.h"
#include "Pim/Users/ModifyUsers.h"
#include "platform/assertion.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/userfolder.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Opens the list for one action. A list that cannot be used is reported as
// the check the users dialog has always named.
bool OpenList(UserList &list)
{
    return ZELKOR_CHECK_AS(list.Open(), "lDMFunRet >= 0");
}

// The row at the list position shown, when it is still the user shown:
// another program (the sync program adds users) may have changed the list
// since it was read.
std::optional<UserRow> ShownRow(UserList &list, int position, const std::string &shownName)
{
    // RowAt also makes this the current row of the list, and DeleteExecute relies on that when it
    // calls DeleteCurrent without seeking again.
    std::optional<UserRow> row = list.RowAt(position);
    // The comparison uses the stored bytes, not the text on screen, so two names that look the
    // same after a lossy conversion are still told apart. A row that cannot be read and a row of
    // another user give the same empty result.
    if (!row || row->name != shownName)
        return std::nullopt;
    return row;
}

// For display only: the conversion may lose characters, so the result must not be used to look a
// user up. The list items carry the stored bytes beside this text for that purpose.
QString Shown(const std::string &stored)
{
    return QString::fromStdString(Cp936ToUtf8Lossy(stored));
}

// A row whose folder may not become a path (or that names no user), and
// what became of the action.
QString BadFolderText(PIMSTRING &strings, const UserRow &row, int outcome)
{
    // The two-argument arg replaces %1 and %2 in one pass. With two chained calls, a folder name
    // that itself contains "%2" would be filled with the user's name.
    const QString why = row.name.empty() ? strings.Text(STR_NAMELESS_USER).arg(Shown(row.folder))
                                         : strings.Text(STR_BAD_USER_FOLDER).arg(Shown(row.folder), Shown(row.name));
    // The second line depends on the action: OKExecute passes STR_USER_NOT_OPENED, DeleteExecute
    // passes STR_USER_REMOVED_NO_FOLDER.
    return why + QLatin1Char('\n') + strings.Text(outcome);
}

// A button standing for an action: it triggers the action and follows its
// enabled state.
void BindButton(QPushButton *button, QAction *action)
{
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    // enabledChanged reports later changes only, so the present state is copied once here. From
    // then on the code switches the actions and never the buttons.
    button->setEnabled(action->isEnabled());
}

// The owner must also be given the action through addAction: being its parent only settles
// deletion, while a shortcut works only for an action added to a widget.
QAction *NewAction(QDialog *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    owner->addAction(action);
    return action;
}

} // namespace

// The window flags name no close button, which fits a dialog meant to be left through OK. Labels
// and buttons stay without text until FormShow, and the list stays empty until ShowUsers is
// triggered there.
TUsers::TUsers(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    UserLabel = new QLabel(this);
    UserLabel->setObjectName("UserLabel");
    UserListBox = new QListWidget(this);
    UserListBox->setObjectName("UserListBox");
    UserListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    UserLabel->setBuddy(UserListBox);
    OKButton = new QPushButton(this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    NewButton = new QPushButton(this);
    NewButton->setObjectName("NewButton");
    DeleteButton = new QPushButton(this);
    DeleteButton->setObjectName("DeleteButton");

    ShowUsers = NewAction(this, "ShowUsers");
    New = NewAction(this, "New");
    Delete = NewAction(this, "Delete");
    OK = NewAction(this, "OK");
    // Alt+F4 is taken here and does nothing: the dialog is left through OK.
    Action1 = NewAction(this, "Action1");
    Action1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(ShowUsers, &QAction::triggered, this, &TUsers::ShowUsersExecute);
    connect(New, &QAction::triggered, this, &TUsers::NewExecute);
    connect(Delete, &QAction::triggered, this, &TUsers::DeleteExecute);
    connect(OK, &QAction::triggered, this, &TUsers::OKExecute);
    BindButton(OKButton, OK);
    BindButton(NewButton, New);
    BindButton(DeleteButton, Delete);
    connect(UserListBox, &QListWidget::itemSelectionChanged, this, &TUsers::KeepSelection);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(NewButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch();
    auto *list = new QHBoxLayout;
    list->addWidget(UserListBox, 1);
    list->addLayout(buttons);
    auto *form = new QVBoxLayout(this);
    form->addWidget(UserLabel);
    form->addLayout(list);
}

void TUsers::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for those would read the list again and move the selection back
    // to UserName.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

// There is no Cancel: Escape does nothing. A close from the window manager
// still ends the dialog, with no user chosen.
void TUsers::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

// OK must never find the list without a selected user.
void TUsers::KeepSelection()
{
    // Ctrl+click can clear a single selection. The current row is then selected again, or row 0
    // when there is no current row (-1). This raises itemSelectionChanged once more, but the
    // selection is no longer empty, so the second call does nothing.
    if (UserListBox->count() > 0 && UserListBox->selectedItems().isEmpty())
        UserListBox->setCurrentRow(std::max(UserListBox->currentRow(), 0), QItemSelectionModel::ClearAndSelect);
}

void TUsers::FormShow()
{
    UserLabel->setText(Strings.Text(STR_CHOOSE_USER));
    setWindowTitle(Strings.Text(STR_USERS));
    NewButton->setText(Strings.Text(STR_NEW));
    DeleteButton->setText(Strings.Text(STR_DELETE));
    OKButton->setText(Strings.Text(STR_OK));
    // Cleared on each showing, so a dialog closed without OK cannot report the choice of an
    // earlier run.
    Chosen = false;
    ShowUsers->trigger();
}

// Fills the box from the file and sets the actions to match. When the list cannot be opened, n
// stays 0: the box is empty and OK and Delete are disabled, while New remains available.
void TUsers::ShowUsersExecute()
{
    UserListBox->clear();
    WORD n = 0;
    UserList list;
    if (OpenList(list)) {
        n = list.Count();
        for (const std::string &name : list.Names()) {
            // Constructing the item with the box as parent appends it, so its row equals the
            // name's place in Names and thus its list position. OKExecute and DeleteExecute pass
            // the row back as that position.
            auto *item = new QListWidgetItem(Shown(name), UserListBox);
            item->setData(Qt::UserRole, QByteArray::fromStdString(name));
        }
        // UserName may be empty or no longer listed; the first user is selected then.
        if (n > 0)
            UserListBox->setCurrentRow(int(list.PositionOf(UserName).value_or(0)));
        list.Close();
    }
    Delete->setEnabled(n > 0);
    OK->setEnabled(n > 0);
    New->setEnabled(true);
}

// Setting UserName first makes ShowUsersExecute select that user again at its new position. Both
// callers close their own list beforehand, since ShowUsersExecute opens one itself.
void TUsers::ShowListAgain(const std::string &name)
{
    UserName = name;
    ShowUsersExecute();
}

// Only the last lines choose a user. Every earlier return leaves the dialog open with Chosen still
// false, so the user can pick another one.
void TUsers::OKExecute()
{
    QListWidgetItem *item = UserListBox->currentItem();
    if (!item)
        return;
    const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
    UserList list;
    if (!OpenList(list))
        return;
    const std::optional<UserRow> row = ShownRow(list, UserListBox->row(item), name);
    list.Close();
    if (!row) {
        ShowListAgain(name);
        return;
    }
    if (!row->path) {
        ShowMessageBox(this, BadFolderText(Strings, *row, STR_USER_NOT_OPENED), windowTitle(), MessageButtons::Ok,
                       MessageIcon::Error);
        return;
    }
    UserName = name;
    // The folder name as stored is handed on, not the path built from it.
    UserFolder = row->folder;
    Chosen = true;
    accept();
}

void TUsers::NewExecute()
{
    TModifyUser dialog(this);
    dialog.OK->setEnabled(false);
    dialog.setWindowTitle(Strings.Text(STR_NEW_USER_CAPTION));
    // The list stays closed while the user types: the sync program may add
    // a user meanwhile, so it is opened afresh for the check and the append.
    for (;;) {
        dialog.exec();
        if (!dialog.Accepted)
            return;
        const std::string name = dialog.StoredName();
        UserList list;
        if (!OpenList(list))
            return;
        if (list.NameTaken(name)) {
            list.Close();
            ShowMessageBox(this, Strings.Text(STR_NAME_IN_USE), Strings.Text(STR_NAME_IN_USE_CAPTION),
                           MessageButtons::Ok, MessageIcon::Warning);
            continue;
        }
        // The folder can differ from the name. If a plain file "bob" lies in the data folder,
        // NameTaken finds no directory of that name and lets an unlisted bob pass, but
        // FreeUserFolder sees the name occupied and goes on to "bob_0".
        const std::optional<std::string> folder = FreeUserFolder(name);
        const std::optional<fs::path> path = folder ? UserFolderPath(*folder) : std::nullopt;
        std::error_code error;
        // create_directory also returns false, without an error, when the directory already
        // exists. A folder another program made since the search is therefore refused, not shared
        // between two users.
        if (!path || !fs::create_directory(*path, error)) {
            list.Close();
            ShowMessageBox(this, Strings.Text(STR_NO_USER_FOLDER).arg(Shown(name)), dialog.windowTitle(),
                           MessageButtons::Ok, MessageIcon::Warning);
            return;
        }
        const bool added = list.Append(name, *folder);
        list.Close();
        if (!ZELKOR_CHECK_AS(added, "lDMFunRet >= 0")) {
            // Takes back the folder just made; left behind, it would make NameTaken refuse this
            // name at the next attempt. remove deletes a directory only when it is empty.
            fs::remove(*path, error);
            return;
        }
        // Set before ShowUsers is triggered, so that the refreshed list selects the new user.
        UserName = name;
        UserFolder = *folder;
        break;
    }
    ShowUsers->trigger();
    activateWindow();
}

// The question is asked before the list is opened, so the file may change while it is on screen.
// ShownRow therefore checks the row afterwards, and nothing is deleted if it is no longer the user
// shown.
void TUsers::DeleteExecute()
{
    if (ShowMessageBox(this, Strings.Text(STR_DELETE_USER_QUESTION), Strings.Text(STR_DELETE_USER_CAPTION),
                       MessageButtons::YesNo, MessageIcon::Question, 1) != MessageAnswer::Yes)
        return;
    QListWidgetItem *item = UserListBox->currentItem();
    if (!item)
        return;
    const int position = UserListBox->row(item);
    const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
    UserList list;
    if (!OpenList(list))
        return;
    const std::optional<UserRow> row = ShownRow(list, position, name);
    if (row) {
        // Without a usable path no folder is touched, and the user is told so once the list is
        // closed.
        if (row->path)
            DeleteDirTree(*row->path);
        list.DeleteCurrent();
    }
    list.Close();
    if (!row) {
        ShowListAgain(name);
        return;
    }
    if (!row->path)
        ShowMessageBox(this, BadFolderText(Strings, *row, STR_USER_REMOVED_NO_FOLDER), windowTitle(),
                       MessageButtons::Ok, MessageIcon::Warning);
    // Deleting the item also takes it out of the box, and the rows below move up by one.
    delete item;
    if (UserListBox->count() > 0) {
        // Selects the user that moved into the gap, or the new last one. With three users,
        // deleting position 2 leaves a count of 2 and gives min(2, 1) = 1; deleting position 0
        // gives 0.
        UserListBox->setCurrentRow(std::min(position, UserListBox->count() - 1));
    } else {
        Delete->setEnabled(false);
        OK->setEnabled(false);
        New->setEnabled(true);
    }
    activateWindow();
}

bool SelectUser(char name[USER_NAME_SIZE], char folder[USER_PATH_SIZE])
{
    TUsers users;
    users.UserName = std::string(FieldText(name, USER_NAME_SIZE));
    users.UserFolder = std::string(FieldText(folder, USER_PATH_SIZE));
    users.exec();
    // Zeroed only after the dialog has taken its copies of both. Without a choice the caller gets
    // two empty fields, not its old values.
    std::memset(name, 0, USER_NAME_SIZE);
    std::memset(folder, 0, USER_PATH_SIZE);
    if (users.Chosen) {
        StoreCp936Name(name, USER_NAME_SIZE, users.UserName);
        StoreCp936Name(folder, USER_PATH_SIZE, users.UserFolder);
    }
    return users.Chosen;
}
