// The desktop's main window.
#include "Pim/Main/Main.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Main/Backup.h"
#include "Pim/Main/DateLimit.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/PIMSettings.h"
#include "Pim/Frame/SyncMessages.h"
#include "Pim/Users/AboutPIM.h"
#include "Pim/Users/PIMUser.h"
#include "Pim/Users/UserList.h"
#include "platform/assertion.h"
#include "platform/broadcast.h"
#include "platform/codepage.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/programstart.h"
#include "platform/userfolder.h"
#include "platform/windowpresence.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The window's controls of each module, indexed by module number - 1.
struct ModuleControls {
    PIMModule module;
    const char *select;    // select action, bound to the view item, the speed button and the key
    Qt::Key key;
    const char *enter;     // enter action
    const char *button;    // speed button
    const char *viewItem;  // View menu item
    PIMStringId caption;
    QStyle::StandardPixmap glyph;
};

// The rows must stay in the order of the module numbers, since lookups take row module - 1 without
// comparing the module field. The order seen on screen comes from kModuleOrder instead.
const ModuleControls kModuleControls[] = {
    {PIM_NOTE, "SelNote", Qt::Key_F5, "ApNote", "NoteButton", "Note", STR_MODULE_NOTE, QStyle::SP_FileIcon},
    {PIM_SCHEDULE, "SelSchedule", Qt::Key_F6, "ApSchedule", "ScheduleButton", "Schedule", STR_MODULE_SCHEDULE,
     QStyle::SP_FileDialogDetailedView},
    {PIM_MONEY, "SelMoney", Qt::Key_F4, "ApMoney", "MoneyButton", "Money", STR_MODULE_MONEY,
     QStyle::SP_DriveHDIcon},
    {PIM_TODO, "SelTodo", Qt::Key_F7, "ApTodo", "TodoButton", "Todo", STR_MODULE_TODO, QStyle::SP_DialogApplyButton},
    {PIM_EMAIL, "SelEmail", Qt::Key_F3, "ApEmail", "EmailButton", "Email", STR_MODULE_EMAIL, QStyle::SP_DriveNetIcon},
    {PIM_ADDRESS, "SelAddress", Qt::Key_F2, "ApAddress", "AddressButton", "Address", STR_MODULE_ADDRESS,
     QStyle::SP_DirHomeIcon},
};

// The speed buttons from top to bottom, and the View menu's items.
const PIMModule kModuleOrder[] = {PIM_ADDRESS, PIM_EMAIL, PIM_MONEY, PIM_NOTE, PIM_SCHEDULE, PIM_TODO};

// The window's size when Pim.dat gives none, and the least it may have.
constexpr int kDesignedWidth = 760;
constexpr int kDesignedHeight = 520;
constexpr int kMinimumWidth = 460;
constexpr int kMinimumHeight = 125;

constexpr int kSpeedButtonWidth = 65;
constexpr int kSpeedButtonHeight = 50;
constexpr int kToolButtonSize = 25;

// Null for a number outside the table, such as the -1 that CurrentModule holds for a moment in
// FormShow. Frame and SelectModule use this as their range check.
const ModuleControls *FindControls(int module)
{
    return module >= 1 && module <= int(std::size(kModuleControls)) ? &kModuleControls[module - 1] : nullptr;
}

QAction *NewAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    return action;
}

// Ties the button to the action both ways: a click triggers the action, and the button follows the
// action's enabled state.
QToolButton *NewToolButton(QWidget *owner, const char *name, QAction *action, const QString &hint,
                           QStyle::StandardPixmap image)
{
    auto *button = new QToolButton(owner);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // The focus stays where the command acts (the list a Delete deletes from).
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kToolButtonSize, kToolButtonSize);
    button->setIcon(owner->style()->standardIcon(image));
    button->setToolTip(hint);
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    // The signal reports later changes only, so the present state is copied once by hand.
    button->setEnabled(action->isEnabled());
    return button;
}

// The row of a listed user whose folder may be used: the list must carry
// exactly this name (the index compares only the first 16 bytes) and a
// folder name that stays inside the data folder.
std::optional<UserRow> FindListedUser(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    UserList list;
    if (!ZELKOR_CHECK_AS(list.Open(), "lDMFunRet >= 0"))
        return std::nullopt;
    std::optional<UserRow> row = list.Find(name);
    list.Close();
    // With two names that share their first 16 bytes, the search may give the other user's row.
    // Comparing the full name keeps that user's folder from being opened under this name.
    if (!row || row->name != name || !row->path)
        return std::nullopt;
    return row;
}

fs::path PimDat()
{
    return DataFolder() / PIM_DAT_NAME;
}

} // namespace

// The three build steps depend on their order: the tool buttons take the actions BuildMenus made,
// and BuildModules needs the select actions and the layout BuildToolPanel puts on central. When
// the date limit is reached or no user is chosen, the constructor returns early with Terminated
// set, and the caller must not show the window.
TPIMForm::TPIMForm(const ModuleFrameTable &frames, QWidget *parent) : QMainWindow(parent)
{
    setObjectName("PIMForm");
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto *central = new QWidget(this);
    central->setObjectName("ClientPanel");
    setCentralWidget(central);
    BuildMenus();
    BuildToolPanel(central);
    BuildModules(frames, central);
    auto *status = new QStatusBar(this);
    status->setObjectName("StatusBar");
    setStatusBar(status);

    if (DateLimitReached()) {
        ShowMessageBox(nullptr, Strings.Text(STR_DATE_LIMIT), Strings.Text(STR_ERROR_CAPTION), MessageButtons::Ok,
                       MessageIcon::Error);
        Terminated = true;
        return;
    }
    if (!FindStartUser()) {
        Terminated = true;
        return;
    }

    // Subscribed after a user is settled, so a form that ended early never answers a sync message.
    const std::pair<const char *, void (TPIMForm::*)()> messages[] = {
        {MsgSyncOK, &TPIMForm::SyncOK},
        {MsgSyncStarted, &TPIMForm::SyncStarted},
        {MsgSyncStopped, &TPIMForm::SyncStopped},
    };
    for (const auto &[text, handler] : messages) {
        auto *subscription = new MessageSubscription(QString::fromLatin1(text), this);
        connect(subscription, &MessageSubscription::Received, this, handler);
        m_subscriptions.push_back(subscription);
    }
    // This text must equal the title a second start passes to RaiseWindow in main; that is how the
    // request reaches ComeForward.
    m_presence = new WindowPresence(QStringLiteral("Lorvane"), this);
    connect(m_presence, &WindowPresence::RaiseRequested, this, &TPIMForm::ComeForward);
    // Queued, so the reload runs from the event loop and not inside the code that is just
    // releasing the lock.
    connect(&PIMModifyLockWatch::Instance(), &PIMModifyLockWatch::Released, this, &TPIMForm::RunPendingReload,
            Qt::QueuedConnection);
}

// Menus and most items are made without text here; FormShow fills in the captions. The objects
// must exist before that, and before the tool panel is built.
void TPIMForm::BuildMenus()
{
    auto menu = [this](const char *name) {
        QMenu *made = menuBar()->addMenu(QString());
        made->setObjectName(name);
        return made;
    };
    auto item = [this](QMenu *into, const char *name) {
        QAction *made = NewAction(this, name);
        into->addAction(made);
        return made;
    };

    FileMenu = menu("FileMenu");
    Import = item(FileMenu, "Import");
    Export = item(FileMenu, "Export");
    connect(Import, &QAction::triggered, this, &TPIMForm::ImportClick);
    connect(Export, &QAction::triggered, this, &TPIMForm::ExportClick);
    FileMenu->addSeparator();
    Exit = item(FileMenu, "Exit");
    connect(Exit, &QAction::triggered, this, &TPIMForm::ExitClick);

    EditMenu = menu("EditMenu");
    Delete = item(EditMenu, "Delete");
    EditMenu->addSeparator();
    New = item(EditMenu, "New");
    Edit = item(EditMenu, "Edit");
    New->setShortcut(Qt::Key_Insert);
    Delete->setShortcut(Qt::Key_Delete);
    New->setToolTip(QStringLiteral("Add a New Record"));
    Edit->setToolTip(QStringLiteral("Edit Record"));
    Delete->setToolTip(QStringLiteral("Delete a Record"));
    // Nothing can be added, edited or deleted until a module is entered; BindRecordActions then
    // copies the states of that module's frame.
    for (QAction *record : {New, Edit, Delete})
        record->setEnabled(false);

    ViewMenu = menu("ViewMenu");
    for (PIMModule module : kModuleOrder) {
        const ModuleControls &controls = kModuleControls[module - 1];
        QAction *select = NewAction(this, controls.select);
        select->setShortcut(controls.key);
        // A Qt action's shortcut works only when the action belongs to a widget. The select action
        // is in no menu, so the window itself takes it.
        addAction(select);
        connect(select, &QAction::triggered, this, [this, module] { SelExecute(module); });
        m_selActions[module - 1] = select;

        QAction *enter = NewAction(this, controls.enter);
        connect(enter, &QAction::triggered, this, [this, module] { ApExecute(module); });
        m_apActions[module - 1] = enter;

        // The item shows the select action's key; the key itself belongs to
        // the action, so it works with the menu closed.
        QAction *view = item(ViewMenu, controls.viewItem);
        connect(view, &QAction::triggered, select, &QAction::trigger);
        m_viewItems[module - 1] = view;
    }

    ToolMenu = menu("ToolMenu");
    Users = item(ToolMenu, "Users");
    Sync1 = item(ToolMenu, "Sync1");
    Sync1->setVisible(false);
    connect(Sync1, &QAction::triggered, this, &TPIMForm::Sync1Click);

    HelpMenu = menu("HelpMenu");
    ZelkorHomePage = item(HelpMenu, "ZelkorHomePage");
    About = item(HelpMenu, "About");
    connect(ZelkorHomePage, &QAction::triggered, this, &TPIMForm::ZelkorHomePageClick);
    connect(About, &QAction::triggered, this, &TPIMForm::AboutClick);

    // These four have no menu item of their own. Code triggers them, and Users in the Tool menu
    // passes its click on to DoEditUser.
    SetUsersBox = NewAction(this, "SetUsersBox");
    EndShowAp = NewAction(this, "EndShowAp");
    ChangeUser = NewAction(this, "ChangeUser");
    DoEditUser = NewAction(this, "DoEditUser");
    connect(SetUsersBox, &QAction::triggered, this, &TPIMForm::SetUsersBoxExecute);
    connect(EndShowAp, &QAction::triggered, this, &TPIMForm::EndShowApExecute);
    connect(ChangeUser, &QAction::triggered, this, &TPIMForm::ChangeUserExecute);
    connect(DoEditUser, &QAction::triggered, this, &TPIMForm::DoEditUserExecute);
    connect(Users, &QAction::triggered, DoEditUser, &QAction::trigger);
}

void TPIMForm::BuildToolPanel(QWidget *central)
{
    auto *panel = new QWidget(central);
    panel->setObjectName("ToolPanel");
    PIMToolBar = new QToolBar(panel);
    PIMToolBar->setObjectName("PIMToolBar");
    NewButton = NewToolButton(PIMToolBar, "NewButton", New, New->toolTip(), QStyle::SP_FileIcon);
    OpenButton = NewToolButton(PIMToolBar, "OpenButton", Edit, Edit->toolTip(), QStyle::SP_DialogOpenButton);
    DeleteButton = NewToolButton(PIMToolBar, "DeleteButton", Delete, Delete->toolTip(), QStyle::SP_TrashIcon);
    SyncBtn = NewToolButton(PIMToolBar, "SyncBtn", Sync1, QStringLiteral("Quaylink"), QStyle::SP_BrowserReload);
    for (QToolButton *button : {NewButton, OpenButton, DeleteButton})
        PIMToolBar->addWidget(button);
    // In a tool bar the action that addWidget returns decides whether the widget shows, so that
    // action is hidden and not the button.
    PIMToolBar->addWidget(SyncBtn)->setVisible(false);

    UsersLabel = new QLabel(panel);
    UsersLabel->setObjectName("UsersLabel");
    UsersComboBox = new QComboBox(panel);
    UsersComboBox->setObjectName("UsersComboBox");
    UsersComboBox->setEditable(false);
    UsersComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    UsersComboBox->setMinimumContentsLength(USER_NAME_MAX);
    UsersLabel->setBuddy(UsersComboBox);
    // Qt emits activated for the user's own picks, not for changes made by code. FillUsersBox can
    // therefore empty and refill the box without switching the user.
    connect(UsersComboBox, &QComboBox::activated, this, &TPIMForm::UsersComboBoxActivated);
    UsersComboBox->installEventFilter(this);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(PIMToolBar);
    row->addStretch(1);
    row->addWidget(UsersLabel);
    row->addWidget(UsersComboBox);
    // BuildModules adds the body to this layout and casts it to QVBoxLayout, so its type must not
    // change alone.
    auto *form = new QVBoxLayout(central);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(panel);
}

void TPIMForm::BuildModules(const ModuleFrameTable &frames, QWidget *central)
{
    // The speed buttons, grouped, in a scroller on the left.
    auto *scroller = new QScrollArea(central);
    scroller->setObjectName("PageScroller");
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *buttons = new QWidget(scroller);
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (PIMModule module : kModuleOrder) {
        const ModuleControls &controls = kModuleControls[module - 1];
        auto *button = new QToolButton(buttons);
        button->setObjectName(controls.button);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoRaise(true);
        button->setFixedSize(kSpeedButtonWidth, kSpeedButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(style()->standardIcon(controls.glyph));
        // Bound to clicked and not to toggled: the setChecked in SelExecute emits no click, so
        // selecting a module does not trigger itself again.
        connect(button, &QToolButton::clicked, m_selActions[module - 1], &QAction::trigger);
        column->addWidget(button);
        m_speedButtons[module - 1] = button;
    }
    column->addStretch(1);
    m_speedButtons[PIM_ADDRESS - 1]->setChecked(true);
    scroller->setWidget(buttons);
    scroller->setFixedWidth(kSpeedButtonWidth + scroller->frameWidth() * 2);

    // The client area: the six frames in one place, one of them shown at a time.
    auto *client = new QWidget(central);
    client->setObjectName("ClientArea");
    auto *place = new QGridLayout(client);
    place->setContentsMargins(0, 0, 0, 0);
    // Runs in module number order because frames and m_frames are both indexed by module - 1. The
    // frames share one grid cell and start hidden and disabled, until SelExecute shows the chosen
    // one.
    for (int module = PIM_NOTE; module <= PIM_ADDRESS; ++module) {
        TModuleFrame *frame = frames[module - 1](client);
        frame->setVisible(false);
        frame->setEnabled(false);
        place->addWidget(frame, 0, 0);
        m_frames[module - 1] = frame;
    }

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(scroller);
    body->addWidget(client, 1);
    static_cast<QVBoxLayout *>(central->layout())->addLayout(body, 1);
}

TModuleFrame *TPIMForm::Frame(int module) const
{
    return FindControls(module) ? m_frames[module - 1] : nullptr;
}

// The user Pim.dat names when the list still lists exactly that name, else
// the one picked in the users dialog (preset with what Pim.dat held).
bool TPIMForm::FindStartUser()
{
    std::error_code error;
    std::optional<PIMSettings> stored;
    // Without the user list file Pim.dat is not read at all, so the users dialog starts with empty
    // presets.
    if (fs::exists(DataFolder() / USERS_DM_NAME, error))
        stored = ReadPIMSettings(PimDat());
    if (stored) {
        if (std::optional<UserRow> row = FindListedUser(stored->userName)) {
            UserName = row->name;
            // The folder is taken from the list and not from Pim.dat, whose copy serves only as a
            // preset for the dialog below.
            UserFolder = row->folder;
            CurrentModule = stored->module;
            FitSize(stored->width, stored->height);
            return true;
        }
    }
    // The buffers carry the preset into SelectUser and the choice back out. Zeroed, they read as
    // empty names when Pim.dat gave nothing.
    char name[USER_NAME_SIZE] = {};
    char folder[USER_PATH_SIZE] = {};
    if (stored) {
        StoreCp936Name(name, sizeof name, stored->userName);
        StoreCp936Name(folder, sizeof folder, stored->userFolder);
    }
    // No user was chosen: the constructor turns this into Terminated, and the program ends without
    // showing its window.
    if (!SelectUser(name, folder))
        return false;
    UserName = FieldText(name, sizeof name);
    UserFolder = FieldText(folder, sizeof folder);
    CurrentModule = PIM_NOTE;
    FitSize(kDesignedWidth, kDesignedHeight);
    return true;
}

// A stored size is outside input: it is kept between the least size and
// what the screen can show.
void TPIMForm::FitSize(int width, int height)
{
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                    : QRect(0, 0, kDesignedWidth, kDesignedHeight);
    // The least size is applied last and so wins over the screen. On a screen 1920 wide a stored
    // 5000 becomes 1920 and a stored 0 becomes 460; on one only 400 wide the result is still 460.
    width = std::max(kMinimumWidth, std::min(width, screen.width()));
    height = std::max(kMinimumHeight, std::min(height, screen.height()));
    resize(width, height);
    // Centres the window on the usable part of the screen. At 760 wide on a screen from 0 to 1919
    // the centre is 959, and the left edge lands at 579.
    move(screen.center() - QPoint(width / 2, height / 2));
}

void TPIMForm::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Together with m_shown this makes FormShow run once, at the program's own first
    // show.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TPIMForm::FormShow()
{
    setWindowTitle(Strings.Text(STR_PRODUCT_NAME));
    About->setText(Strings.Text(STR_MENU_ABOUT));
    ZelkorHomePage->setText(Strings.Text(STR_MENU_HOME_PAGE));
    HelpMenu->setTitle(Strings.Text(STR_MENU_HELP));
    Users->setText(Strings.Text(STR_MENU_USERS));
    ToolMenu->setTitle(Strings.Text(STR_MENU_TOOL));
    for (const ModuleControls &controls : kModuleControls) {
        const QString caption = Strings.Text(controls.caption);
        // The item shows the select action's key, as a bound item would.
        m_viewItems[controls.module - 1]->setText(caption + QLatin1Char('\t') +
                                                  QKeySequence(controls.key).toString(QKeySequence::NativeText));
        m_speedButtons[controls.module - 1]->setText(caption);
    }
    ViewMenu->setTitle(Strings.Text(STR_MENU_VIEW));
    Edit->setText(Strings.Text(STR_EDIT));
    New->setText(Strings.Text(STR_NEW));
    Delete->setText(Strings.Text(STR_DELETE));
    EditMenu->setTitle(Strings.Text(STR_EDIT));
    Exit->setText(Strings.Text(STR_MENU_EXIT));
    Export->setText(Strings.Text(STR_MENU_BACKUP));
    Import->setText(Strings.Text(STR_MENU_RESTORE));
    FileMenu->setTitle(Strings.Text(STR_MENU_FILE));
    UsersLabel->setText(Strings.Text(STR_USERS));
    // Without a user there is no folder to read, so no module is entered.
    if (UserName.empty())
        return;
    SetUsersBox->trigger();
    MakeUserFolder();
    // While CurrentModule is -1, the EndShowAp that SelExecute triggers finds no frame and does
    // nothing. SelExecute then stores the kept number again.
    const int16_t kept = CurrentModule;
    CurrentModule = -1;
    SelectModule(kept);
}

// Also the way to reload: for the module already shown, the select action ends it and enters it
// again, and entering reads its files afresh. A number outside the table does nothing.
void TPIMForm::SelectModule(int module)
{
    if (FindControls(module))
        m_selActions[module - 1]->trigger();
}

// Ends the program when the date limit is reached; the schedule is the
// module whose dates would go wrong.
bool TPIMForm::EndProgramAtDateLimit()
{
    if (!DateLimitReached())
        return false;
    ShowMessageBox(this, Strings.Text(STR_DATE_LIMIT), Strings.Text(STR_ERROR_CAPTION), MessageButtons::Ok,
                   MessageIcon::Error);
    // The signal only asks for the end, and main answers it through a queued connection. Code
    // after this still runs, so the caller must return when the result is true.
    emit EndRequested();
    return true;
}

void TPIMForm::SelExecute(PIMModule module)
{
    // Checked before anything changes, so a refused schedule leaves the present module as it was.
    if (module == PIM_SCHEDULE && EndProgramAtDateLimit())
        return;
    // Must come before CurrentModule changes, since EndShowAp finds the frame to end through it.
    EndShowAp->trigger();
    CurrentModule = int16_t(module);
    TModuleFrame *frame = m_frames[module - 1];
    // Shown and enabled before the module is entered: a disabled widget cannot take the focus, so
    // a list that asks for it during the entry would not get it.
    frame->setVisible(true);
    frame->setEnabled(true);
    m_apActions[module - 1]->trigger();
    // The module may have been chosen by key, by menu or by code, and then no click has moved the
    // check mark.
    m_speedButtons[module - 1]->setChecked(true);
}

void TPIMForm::ApExecute(PIMModule module)
{
    // Any entry reads the module afresh: a reload put off until now is done.
    m_reloadPending = false;
    // With no folder the frame stays visible but is not set up or marked as entered, so its End
    // will not be triggered later.
    const std::optional<fs::path> user = UserFolderOnDisk();
    if (!user)
        return;
    MakeUserFolder();
    TModuleFrame *frame = m_frames[module - 1];
    // Both folders must be in place before SetUp and Start are triggered below. Until this point
    // the frame still holds those of its last entry.
    frame->ModuleFolder = PIMModuleFolder(*user, module);
    frame->UserFolder = *user;
    if (module == PIM_SCHEDULE) {
        std::error_code error;
        // Makes one level only, so the user's folder has to exist first; MakeUserFolder has just
        // tried to make it. A folder that is already there is no error.
        fs::create_directory(frame->ModuleFolder, error);
    }
    BindRecordActions(frame);
    // Marked before SetUp and Start, so that an EndShowAp reached while they run would still end
    // this frame.
    m_enteredFrame = frame;
    frame->SetUp->trigger();
    frame->Start->trigger();
}

// The window's record triple triggers the frame's actions and follows their
// enabled states, until the next module is entered.
void TPIMForm::BindRecordActions(TModuleFrame *frame)
{
    // Links left from the last entry would let one Insert act on two frames, or twice on the same
    // frame after a reload.
    for (const QMetaObject::Connection &link : m_recordLinks)
        disconnect(link);
    m_recordLinks.clear();
    const std::pair<QAction *, QAction *> pairs[] = {{New, frame->New}, {Edit, frame->Edit}, {Delete, frame->Delete}};
    for (const auto &[own, theirs] : pairs) {
        // Copied by hand because enabledChanged tells of later changes only. The tool buttons
        // follow, since they listen to the window's own actions.
        own->setEnabled(theirs->isEnabled());
        m_recordLinks.push_back(connect(own, &QAction::triggered, theirs, &QAction::trigger));
        m_recordLinks.push_back(connect(theirs, &QAction::enabledChanged, own, &QAction::setEnabled));
    }
}

void TPIMForm::EndShowApExecute()
{
    TModuleFrame *frame = Frame(CurrentModule);
    if (!frame)
        return;
    // Only a frame that was entered is ended: after a close during a sync the
    // module stays ended until it is entered again.
    if (frame == m_enteredFrame) {
        // Cleared before End is triggered, so a nested call cannot end the same frame twice.
        m_enteredFrame = nullptr;
        frame->End->trigger();
    }
    frame->setVisible(false);
    frame->setEnabled(false);
}

void TPIMForm::SetUsersBoxExecute()
{
    FillUsersBox(UserName);
}

// Each user's item carries the stored code page 936 bytes as its data. Comparisons use those bytes
// and not the shown text, which can lose characters in the conversion. When the list cannot be
// opened, the box holds just its last entry.
void TPIMForm::FillUsersBox(const std::string &selected)
{
    UsersComboBox->clear();
    UserList list;
    if (ZELKOR_CHECK_AS(list.Open(), "lDMFunRet >= 0")) {
        for (const std::string &name : list.Names())
            UsersComboBox->addItem(QString::fromStdString(Cp936ToUtf8Lossy(name)), QByteArray::fromStdString(name));
        list.Close();
    }
    // Counted before the entry for editing users is added, so the search below covers users only.
    // That last entry has no data, and BoxUserName knows it by that.
    const int listed = UsersComboBox->count();
    UsersComboBox->addItem(Strings.Text(STR_EDIT_USERS_ENTRY));
    // Stays -1 when the name is not listed; the box then shows no choice, and BoxUserName gives
    // nullopt as it does for the last entry.
    int at = -1;
    for (int i = 0; i < listed; ++i)
        if (UsersComboBox->itemData(i).toByteArray().toStdString() == selected)
            at = i;
    UsersComboBox->setCurrentIndex(at);
}

std::optional<std::string> TPIMForm::BoxUserName() const
{
    const QVariant name = UsersComboBox->currentData();
    if (!name.isValid())
        return std::nullopt;
    return name.toByteArray().toStdString();
}

// A pick in the box: another user (or the last entry) switches, the current
// user reloads the module.
void TPIMForm::UsersComboBoxActivated()
{
    // An empty optional is unequal to any string, so the last entry takes the switching path too,
    // even if UserName is empty.
    if (BoxUserName() != UserName)
        ChangeUser->trigger();
    else
        UsersComboBoxClick();
}

void TPIMForm::ChangeUserExecute()
{
    // Compared again because the action can be triggered by itself; with the current user in the
    // box it does nothing.
    if (BoxUserName() != UserName)
        SwitchUser();
}

void TPIMForm::UsersComboBoxClick()
{
    SelectModule(CurrentModule);
}

// Enter opens the users dialog while the box stands on its last entry or on no choice. On a listed
// user it adds nothing to what the box does itself.
void TPIMForm::UsersComboBoxKeyDown(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !BoxUserName())
        SwitchUser();
}

bool TPIMForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == UsersComboBox && event->type() == QEvent::KeyPress)
        UsersComboBoxKeyDown(static_cast<QKeyEvent *>(event));
    // The key press is passed on and not consumed, so the box still handles it in its usual way.
    return QMainWindow::eventFilter(watched, event);
}

void TPIMForm::SwitchUser()
{
    const std::optional<std::string> name = BoxUserName();
    if (!name) {
        DoEditUser->trigger();
        return;
    }
    SwitchTo(*name);
}

// Makes a listed user current and reloads the module; a name no longer
// listed leaves the current user and shows the list as it is now.
void TPIMForm::SwitchTo(const std::string &name)
{
    // The box may be older than the list on disk, so the name is looked up again before anything
    // is changed.
    const std::optional<UserRow> row = FindListedUser(name);
    if (!row) {
        SetUsersBox->trigger();
        return;
    }
    // The old module is ended only later, inside SelectModule. That is sound because its frame
    // keeps its own folder paths until ApExecute replaces them, so End still works on the former
    // user's files.
    UserName = row->name;
    UserFolder = row->folder;
    MakeUserFolder();
    SelectModule(CurrentModule);
}

void TPIMForm::DoEditUserExecute()
{
    char name[USER_NAME_SIZE] = {};
    char folder[USER_PATH_SIZE] = {};
    bool chosen = false;
    {
        // The users dialog can delete a folder the sync program is writing.
        PIMModifyLock lock(this);
        // The lock is refused while another change is under way. The box may be standing on its
        // last entry by now, so it is filled again to show the current user.
        if (!lock.Held()) {
            SetUsersBox->trigger();
            return;
        }
        StoreCp936Name(name, sizeof name, UserName);
        StoreCp936Name(folder, sizeof folder, UserFolder);
        // The lock lasts to the end of this block: it covers the dialog but not the reload below.
        chosen = SelectUser(name, folder);
    }
    // Leaving the dialog without a user closes the window, which goes through closeEvent and so
    // still writes Pim.dat.
    if (!chosen) {
        close();
        return;
    }
    // The dialog may have deleted or added users, the current one too: the
    // chosen user is made current afresh, folder and module read again.
    const std::string chosenName(FieldText(name, sizeof name));
    // UserName still holds the former user here, so the chosen name is passed in and SetUsersBox
    // is not used.
    FillUsersBox(chosenName);
    SwitchTo(chosenName);
}

std::optional<fs::path> TPIMForm::UserFolderOnDisk() const
{
    return UserFolderPath(UserFolder);
}

// A failure is not reported, and the callers go on. A folder that is already there is left as it
// is.
void TPIMForm::MakeUserFolder() const
{
    if (std::optional<fs::path> folder = UserFolderOnDisk()) {
        std::error_code error;
        fs::create_directory(*folder, error);
    }
}

void TPIMForm::AboutClick()
{
    ShowAbout();
}

void TPIMForm::ExitClick()
{
    close();
}

void TPIMForm::ZelkorHomePageClick()
{
    OpenWithDesktop(Strings.Text(STR_HOME_PAGE_URL).toStdString());
}

void TPIMForm::Sync1Click()
{
    StartSiblingProgram("Tidewell");
    // The window stays out of the way during the sync; SyncOK brings it back if it is still
    // minimized.
    showMinimized();
}

void TPIMForm::ExportClick()
{
    if (const std::optional<fs::path> folder = UserFolderOnDisk())
        RunBackup(this, {UserName, *folder});
}

// The restored tables are read afresh, once the write lock is released.
void TPIMForm::ImportClick()
{
    const std::optional<fs::path> folder = UserFolderOnDisk();
    // A restore that reports false leaves the module as it is shown, without a reload.
    if (folder && RunRestore(this, {UserName, *folder}))
        SelectModule(CurrentModule);
}

void TPIMForm::closeEvent(QCloseEvent *event)
{
    // The module is ended before the settings are written and before the close can be refused.
    // CurrentModule keeps its number, so Pim.dat names the module to open at the next start.
    EndShowAp->trigger();
    // For a minimized, maximized or full screen window the size it would return to is stored, so
    // the next start does not take the screen's size for the user's own.
    const QSize size = isMinimized() || isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    // The height stands before the width in this list, the other way round from FitSize.
    WritePIMSettings(PimDat(), {UserName, UserFolder, size.height(), size.width(), CurrentModule});
    // During a sync the window is minimized instead of closed. Its module has been ended by then
    // and is entered again by the reload that SyncOK asks for.
    if (Syncing) {
        event->ignore();
        showMinimized();
        return;
    }
    event->accept();
}

void TPIMForm::SyncStarted()
{
    // In this window the flag decides one thing: whether closeEvent closes or minimizes.
    Syncing = true;
}

void TPIMForm::SyncStopped()
{
    Syncing = false;
}

// The port is closed again: the sync is over (the Outlook sync program sends
// no "sync is stop." after a normal run), and the files may have changed.
void TPIMForm::SyncOK()
{
    Syncing = false;
    RequestReload();
    // Fills the box at once even if the module's reload has to wait, since this only reads the
    // user list.
    SetUsersBox->trigger();
    if (isMinimized())
        showNormal();
}

// A reload waits while a change is under way or a dialog is open (a refused
// link sends "it's OK", maybe under an open editor), and then runs once.
void TPIMForm::RequestReload()
{
    // Requests do not add up: several that arrive while a dialog is open leave one flag set and
    // lead to one reload.
    m_reloadPending = true;
    RunPendingReload();
}

void TPIMForm::RunPendingReload()
{
    // Giving up here loses nothing, as the flag stays set. The lock's Released signal and the end
    // of a modal dialog both call this again, and entering a module by hand clears the flag.
    if (!m_reloadPending || IsPIMModifyLockHeld() || QApplication::activeModalWidget())
        return;
    m_reloadPending = false;
    SelectModule(CurrentModule);
}

// The reload is queued because the code that opened the dialog may still be running when this
// event arrives; it must finish before the module under it is ended.
bool TPIMForm::event(QEvent *event)
{
    // A modal dialog has closed.
    if (event->type() == QEvent::WindowUnblocked && m_reloadPending)
        QMetaObject::invokeMethod(this, &TPIMForm::RunPendingReload, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void TPIMForm::ComeForward()
{
    // Takes away the minimized state alone, so a window that was maximized comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
