// The user list and the users dialog.
#include "Pim/Users/PIMUser.h"

#include "Pim/Users/DeleteDirTree.h"
#include "Pim/Users/ModifyUsers.h"
#include "Pim/Data/GbkName.h"
#include "platform/assertion.h"
#include "platform/codepage.h"
#include "platform/datafolder.h"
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

namespace fs = std::filesystem;

namespace {

std::string ListFile(const fs::path &data, const char *name)
{
    return (data / name).string();
}

// One text field of the current row, up to its NUL (or the whole field when
// a damaged file left none).
std::string ReadText(DMCS *list, UserField field, std::size_t size)
{
    char text[USER_PATH_SIZE] = {};
    DWORD length = DWORD(size);
    DMRead(list, field, text, &length);
    return std::string(FieldText(text, size));
}

// Whether a stored folder name may become a path: it must fit its field
// with the NUL and pass the folder name rules.
bool UsableFolder(const std::string &folder)
{
    return folder.size() <= kUserFolderNameMax && IsAllowedUserFolderName(folder);
}

QString Shown(const std::string &stored)
{
    return QString::fromStdString(Cp936ToUtf8Lossy(stored));
}

// Makes the row shown at position current. False when the row there is no
// longer the user shown: another program (the sync program adds users) has
// changed the list since it was read.
bool SeekShownRow(DMCS *list, int position, const std::string &shownName)
{
    return DMSeekWithNDX(list, position, DMSEEK_SET) >= 0 &&
           ReadText(list, USER_NAME_FIELD, USER_NAME_SIZE) == shownName;
}

bool NameTaken(DMCS *list, const fs::path &data, const std::string &name)
{
    if (DMSearchFirst(list, name.c_str(), long(name.size() + 1)) >= 0)
        return true;
    std::optional<std::string> onDisk = UserFolderOnDisk(name);
    std::error_code error;
    return onDisk && fs::is_directory(data / *onDisk, error);
}

struct FolderName {
    std::string stored;  // as Users.dm keeps it
    fs::path path;       // where it lies
};

// The first free folder for a user: the name itself, else name_0 to
// name_999. Anything of that name in the data folder, a file such as
// Users.dm included, takes it.
std::optional<FolderName> FreeFolder(const fs::path &data, const std::string &name)
{
    for (int n = -1; n <= 999; ++n) {
        std::string stored = n < 0 ? name : name + "_" + std::to_string(n);
        std::optional<std::string> onDisk = UserFolderOnDisk(stored);
        if (!onDisk || stored.size() > kUserFolderNameMax)
            continue;
        std::error_code error;
        if (fs::symlink_status(data / *onDisk, error).type() == fs::file_type::not_found)
            return FolderName{stored, data / *onDisk};
    }
    return std::nullopt;
}

bool AppendUser(DMCS *list, const std::string &name, const std::string &folder)
{
    long lDMFunRet = DMAppend(list);
    if (lDMFunRet >= 0)
        lDMFunRet = DMWrite(list, USER_NAME_FIELD, name.c_str(), DWORD(name.size() + 1));
    if (lDMFunRet >= 0)
        lDMFunRet = DMWrite(list, USER_PATH_FIELD, folder.c_str(), DWORD(folder.size() + 1));
    if (lDMFunRet >= 0)
        lDMFunRet = DMFlush(list);
    return ZELKOR_CHECK(lDMFunRet >= 0);
}

QString NoFolderText(const std::string &name)
{
    return QStringLiteral("No folder could be made for the user \"%1\", so the user was not added.")
        .arg(Shown(name));
}

QString BadFolderText(const std::string &name, const std::string &folder, const QString &outcome)
{
    return QStringLiteral("The user list names \"%1\" as the folder of the user \"%2\", which is not a valid "
                          "folder name. %3")
        .arg(Shown(folder), Shown(name), outcome);
}

// A button standing for an action: it triggers the action and follows its
// enabled state.
void BindButton(QPushButton *button, QAction *action)
{
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    button->setEnabled(action->isEnabled());
}

QAction *NewAction(QDialog *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    owner->addAction(action);
    return action;
}

} // namespace

DMCS *OpenUserList()
{
    const fs::path data = DataFolder();
    const std::string dm = ListFile(data, USERS_DM_NAME);
    const std::string ndx = ListFile(data, USERS_NDX_NAME);
    long lDMFunRet = data.empty() ? DMERR_OPEN : DMInitial();
    std::error_code error;
    if (lDMFunRet >= 0 && !fs::exists(dm, error))
        lDMFunRet = DMDBCreate(dm.c_str(), UserDMField, WORD(std::size(UserDMField)));
    // A Users.ndx left behind by an interrupted run is stale.
    if (lDMFunRet >= 0 && fs::exists(ndx, error))
        lDMFunRet = DMDeleteNDX(ndx.c_str());
    if (lDMFunRet >= 0)
        lDMFunRet = DMCreateNDX(dm.c_str(), ndx.c_str(), USER_NAME_FIELD);
    DMCS *list = nullptr;
    if (lDMFunRet >= 0) {
        list = DMDBOpenWithNDX(dm.c_str(), ndx.c_str());
        if (!list) {
            lDMFunRet = DMGetLastError();
            DMDeleteNDX(ndx.c_str());
        }
    }
    if (!ZELKOR_CHECK(lDMFunRet >= 0)) {
        if (!data.empty())
            DMTerminate();
        return nullptr;
    }
    return list;
}

void CloseUserList(DMCS *list)
{
    DMDBClose(list);
    DMDeleteNDX(ListFile(DataFolder(), USERS_NDX_NAME).c_str());
    DMTerminate();
}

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
    Chosen = false;
    ShowUsers->trigger();
}

void TUsers::ShowUsersExecute()
{
    UserListBox->clear();
    WORD n = 0;
    if (DMCS *list = OpenUserList()) {
        n = DMGetRecordCount(list);
        if (n > 0) {
            DMSeekWithNDX(list, 0, DMSEEK_SET);
            for (WORD i = 0; i < n; ++i) {
                std::string name = ReadText(list, USER_NAME_FIELD, USER_NAME_SIZE);
                auto *item = new QListWidgetItem(Shown(name), UserListBox);
                item->setData(Qt::UserRole, QByteArray::fromStdString(name));
                DMNextWithNDX(list);
            }
            long record = DMSearchFirst(list, UserName.c_str(), long(UserName.size() + 1));
            long position = record >= 0 ? DMGetNDXPosition(list, record) : 0;
            UserListBox->setCurrentRow(int(std::max(position, 0L)));
        }
        CloseUserList(list);
    }
    Delete->setEnabled(n > 0);
    OK->setEnabled(n > 0);
    New->setEnabled(true);
}

void TUsers::ShowListAgain(const std::string &name)
{
    UserName = name;
    ShowUsersExecute();
}

void TUsers::OKExecute()
{
    QListWidgetItem *item = UserListBox->currentItem();
    if (!item)
        return;
    const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
    DMCS *list = OpenUserList();
    if (!list)
        return;
    const bool same = SeekShownRow(list, UserListBox->row(item), name);
    const std::string folder = same ? ReadText(list, USER_PATH_FIELD, USER_PATH_SIZE) : std::string();
    CloseUserList(list);
    if (!same) {
        ShowListAgain(name);
        return;
    }
    if (!UsableFolder(folder)) {
        ShowMessageBox(this, BadFolderText(name, folder, QStringLiteral("The user cannot be opened.")),
                       windowTitle(), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    UserName = name;
    UserFolder = folder;
    Chosen = true;
    accept();
}

void TUsers::NewExecute()
{
    TModifyUser dialog(this);
    dialog.OK->setEnabled(false);
    dialog.setWindowTitle(Strings.Text(STR_NEW_USER_CAPTION));
    const fs::path data = DataFolder();
    // The list stays closed while the user types: the sync program may add
    // a user meanwhile, so it is opened afresh for the check and the append.
    for (;;) {
        dialog.exec();
        if (!dialog.Accepted)
            return;
        const std::string name = dialog.StoredName();
        DMCS *list = OpenUserList();
        if (!list)
            return;
        if (NameTaken(list, data, name)) {
            CloseUserList(list);
            ShowMessageBox(this, Strings.Text(STR_NAME_IN_USE), Strings.Text(STR_NAME_IN_USE_CAPTION),
                           MessageButtons::Ok, MessageIcon::Warning);
            continue;
        }
        std::optional<FolderName> folder = FreeFolder(data, name);
        std::error_code error;
        if (!folder || !fs::create_directory(folder->path, error)) {
            CloseUserList(list);
            ShowMessageBox(this, NoFolderText(name), dialog.windowTitle(), MessageButtons::Ok,
                           MessageIcon::Warning);
            return;
        }
        const bool added = AppendUser(list, name, folder->stored);
        CloseUserList(list);
        if (!added) {
            fs::remove(folder->path, error);
            return;
        }
        UserName = name;
        UserFolder = folder->stored;
        break;
    }
    ShowUsers->trigger();
    activateWindow();
}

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
    DMCS *list = OpenUserList();
    if (!list)
        return;
    const bool same = SeekShownRow(list, position, name);
    std::string folder;
    if (same) {
        folder = ReadText(list, USER_PATH_FIELD, USER_PATH_SIZE);
        if (UsableFolder(folder))
            DeleteDirTree(DataFolder() / *UserFolderOnDisk(folder));
        DMDelete(list);
        DMPack(list);
    }
    CloseUserList(list);
    if (!same) {
        ShowListAgain(name);
        return;
    }
    if (!UsableFolder(folder))
        ShowMessageBox(this, BadFolderText(name, folder, QStringLiteral("The user was removed from the list; no "
                                                                        "folder was deleted.")),
                       windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
    delete item;
    if (UserListBox->count() > 0) {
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
    std::memset(name, 0, USER_NAME_SIZE);
    std::memset(folder, 0, USER_PATH_SIZE);
    if (users.Chosen) {
        StoreCp936Name(name, USER_NAME_SIZE, users.UserName);
        StoreCp936Name(folder, USER_PATH_SIZE, users.UserFolder);
    }
    return users.Chosen;
}
