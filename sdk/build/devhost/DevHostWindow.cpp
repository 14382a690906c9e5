// The host's window.
#include "sdk/build/devhost/DevHostWindow.h"

#include "sdk/build/devhost/DevProject.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Builds the window and carries messages both ways between the user and application_. Signals from
// application_ create, remove and place one QAction per command, kept in actions_ by command name;
// a click goes back through RunCommand. Opening a project or changing the configuration box
// updates application_, which add-ins can query. ShutDown ends it all in a fixed order and is
// reached both from closing and from destruction.
const QString kTitle = "DevHost";

} // namespace

// The signals are connected here and add-ins are loaded only later, through LoadAddIns, so their
// commands find the menu and toolbar ready. application_ is declared before addIns_, so it is
// built first and outlives it.
DevHostWindow::DevHostWindow(QWidget *parent) : QMainWindow(parent), addIns_(application_)
{
    setObjectName("DevHostWindow");
    setWindowTitle(kTitle);
    resize(820, 520);

    QMenu *fileMenu = menuBar()->addMenu("&File");
    fileMenu->setObjectName("FileMenu");
    QAction *openProject = fileMenu->addAction("&Open Project...", this, &DevHostWindow::OpenProjectClick);
    openProject->setObjectName("OpenProjectAction");
    fileMenu->addSeparator();
    QAction *exit = fileMenu->addAction("E&xit", this, &QWidget::close);
    exit->setObjectName("ExitAction");
    toolsMenu_ = menuBar()->addMenu("&Tools");
    toolsMenu_->setObjectName("ToolsMenu");

    addInToolBar_ = addToolBar("Add-ins");
    addInToolBar_->setObjectName("AddInToolBar");
    addInToolBar_->setIconSize(QSize(16, 16));
    QToolBar *buildToolBar = addToolBar("Build");
    buildToolBar->setObjectName("BuildToolBar");
    configurationBox_ = new QComboBox(buildToolBar);
    configurationBox_->setObjectName("ConfigurationBox");
    configurationBox_->setEditable(true);
    configurationBox_->setMinimumContentsLength(28);
    configurationBox_->setToolTip("Active configuration");
    buildToolBar->addWidget(configurationBox_);
    // Picking an entry and typing in the box both end here, so the active configuration follows
    // each keystroke.
    connect(configurationBox_, &QComboBox::currentTextChanged, this,
            [this](const QString &name) { application_.SetActiveConfiguration(name.toStdString()); });

    output_ = new QPlainTextEdit(this);
    output_->setObjectName("OutputWindow");
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setFont(QFont("monospace"));
    setCentralWidget(output_);
    statusBar();

    connect(&application_, &DevHostApplication::CommandAdded, this, &DevHostWindow::AddCommandAction);
    connect(&application_, &DevHostApplication::CommandRemoved, this, &DevHostWindow::RemoveCommandAction);
    connect(&application_, &DevHostApplication::ButtonAdded, this, &DevHostWindow::AddToolBarButton);
    connect(&application_, &DevHostApplication::ModelessChanged, this, &DevHostWindow::SetModeless);
    connect(&application_, &DevHostApplication::OutputLine, this, &DevHostWindow::AppendOutput,
            Qt::QueuedConnection);
}

// Covers a window destroyed without having been closed; the members are still alive in the
// destructor's body.
DevHostWindow::~DevHostWindow()
{
    ShutDown();
}

void DevHostWindow::LoadAddIns(const std::vector<std::string> &named)
{
    addIns_.LoadAddIns(named);
}

bool DevHostWindow::OpenProject(const QString &path)
{
    // Made absolute so that the path add-ins get does not depend on the current folder.
    QString fullPath = QFileInfo(path).absoluteFilePath();
    // The file is read before anything changes: on failure the former project stays active and no
    // event is sent.
    std::optional<std::vector<std::string>> configurations = ReadProjectConfigurations(fullPath.toStdString());
    if (!configurations) {
        ShowMessageBox(this, QString("Cannot open the project file %1.").arg(fullPath), kTitle, MessageButtons::Ok,
                       MessageIcon::Error);
        return false;
    }
    std::string open;
    // Sent while the former path is still set, so a sink can still ask which project is closing.
    if (application_.ActiveProjectFullName(open) == kDevOk)
        application_.FireApplicationEvent(&IDevApplicationEvents::WorkspaceClose);

    application_.SetActiveProject(fullPath.toStdString());
    configurationBox_->clear();
    for (const std::string &name : *configurations)
        configurationBox_->addItem(QString::fromStdString(name));
    // A project without configurations leaves nothing selected, and the active configuration
    // becomes empty.
    configurationBox_->setCurrentIndex(configurations->empty() ? -1 : 0);
    // Set directly too, because currentTextChanged reports only changes of the text.
    application_.SetActiveConfiguration(configurationBox_->currentText().toStdString());
    setWindowTitle(kTitle + " - " + QFileInfo(fullPath).fileName());
    // Comes last, so sinks already find the new path and configuration.
    application_.FireApplicationEvent(&IDevApplicationEvents::WorkspaceOpen);
    return true;
}

void DevHostWindow::SelectConfiguration(const QString &name)
{
    // The match is exact and case-sensitive. A name not in the list becomes the box's text without
    // being added to the list; either way the change handler passes it on.
    int index = configurationBox_->findText(name);
    if (index >= 0)
        configurationBox_->setCurrentIndex(index);
    else
        configurationBox_->setEditText(name);
}

void DevHostWindow::OpenProjectClick()
{
    QString path = AskOpenFileName(this, "Open Project", "Projects (*.dsp);;All Files (*)");
    if (!path.isEmpty())
        OpenProject(path);
}

void DevHostWindow::ShutDown()
{
    if (shutDown_)
        return;
    // Set before the first event, so a sink that leads back here, or the destructor after a close,
    // returns at once.
    shutDown_ = true;
    application_.FireApplicationEvent(&IDevApplicationEvents::BeforeApplicationShutDown);
    std::string open;
    if (application_.ActiveProjectFullName(open) == kDevOk) {
        application_.FireApplicationEvent(&IDevApplicationEvents::WorkspaceClose);
        application_.SetActiveProject({});
    }
    // Unloading comes after both events, since the sinks that receive them belong to the add-ins.
    addIns_.UnloadAll();
}

// The close is accepted whatever the add-ins answer: Fire drops the sinks' results.
void DevHostWindow::closeEvent(QCloseEvent *event)
{
    ShutDown();
    event->accept();
}

void DevHostWindow::AddCommandAction(const QString &name)
{
    const DevHostApplication::Command *command = application_.FindCommand(name.toStdString());
    if (!command)
        return;
    auto *action = new QAction(QString::fromStdString(command->buttonText), this);
    action->setObjectName(name);
    action->setStatusTip(QString::fromStdString(command->statusTip));
    action->setToolTip(QString::fromStdString(command->toolTip));
    QIcon icon;
    // Small image first, then large; a missing size is skipped, and with neither the icon stays
    // empty and the action shows its text.
    for (bool large : {false, true}) {
        QImage image = application_.CommandImage(command->name, large);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    action->setIcon(icon);
    // The click handler keeps its own copy of the name, so it does not depend on the Command
    // staying where it is.
    std::string commandName = command->name;
    connect(action, &QAction::triggered, this, [this, commandName] { RunCommand(commandName); });
    toolsMenu_->addAction(action);
    actions_[commandName] = action;
}

void DevHostWindow::RemoveCommandAction(const QString &name)
{
    auto action = actions_.find(name.toStdString());
    if (action == actions_.end())
        return;
    // Deleting a QAction also takes it off the menu and toolbar that show it, so nothing else has
    // to be undone.
    delete action->second;
    actions_.erase(action);
}

// The button is the menu's own QAction, so CommandAdded must come before ButtonAdded; for a name
// without an action nothing happens.
void DevHostWindow::AddToolBarButton(const QString &name)
{
    auto action = actions_.find(name.toStdString());
    if (action != actions_.end())
        addInToolBar_->addAction(action->second);
}

// Covers the add-in and build toolbars alike; the output window stays enabled, so its text can
// still be scrolled.
void DevHostWindow::SetModeless(bool enabled)
{
    menuBar()->setEnabled(enabled);
    for (QToolBar *toolBar : findChildren<QToolBar *>())
        toolBar->setEnabled(enabled);
}

void DevHostWindow::AppendOutput(const QString &line)
{
    output_->appendPlainText(line);
}

// A failure is only printed. The line takes the queued OutputLine route, so it appears after lines
// the command printed before it.
void DevHostWindow::RunCommand(const std::string &name)
{
    DevResult result = application_.ExecuteCommand(name);
    if (!DevSucceeded(result))
        application_.PrintToOutputWindow("The command " + name + " failed (" + DevResultText(result) + ").");
}
