// The base of the module frames.
#include "Pim/Main/ModuleFrame.h"

#include <QAction>
#include <iterator>

namespace {

// Object names for one module's frame and for the three of its actions whose names differ by
// module.
struct FrameNames {
    PIMModule module;
    const char *frame;
    const char *setUp;
    const char *start;
    const char *end;
};

// Indexed by module number - 1.
const FrameNames kFrameNames[] = {
    {PIM_NOTE, "PIMNote", "SetNote", "NoteStart", "NoteEnd"},
    {PIM_SCHEDULE, "PIMSchedule", "SetSchedule", "ScheduleStart", "ScheduleEnd"},
    {PIM_MONEY, "PIMMoney", "SetMoney", "MoneyStart", "MoneyEnd"},
    {PIM_TODO, "PIMTodo", "SetTodo", "TodoStart", "TodoEnd"},
    {PIM_EMAIL, "PIMEmail", "SetEmail", "EmailStart", "EmailEnd"},
    {PIM_ADDRESS, "PIMAddress", "SetAddress", "AddressStart", "AddressEnd"},
};
// Checks the number of rows only: a row out of order would still build and give a frame another
// module's names.
static_assert(std::size(kFrameNames) == 6);

// The action is a child of owner, so it is deleted with the frame; the object name lets it be
// found by name.
QAction *NewAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    return action;
}

} // namespace

// module must be 1 to 6, because it indexes the table unchecked: 1 takes row 0, "PIMNote", and 6
// takes row 5, "PIMAddress".
TModuleFrame::TModuleFrame(PIMModule module, QWidget *parent) : QWidget(parent), m_module(module)
{
    const FrameNames &names = kFrameNames[module - 1];
    setObjectName(names.frame);
    SetUp = NewAction(this, names.setUp);
    Start = NewAction(this, names.start);
    End = NewAction(this, names.end);
    New = NewAction(this, "New");
    Edit = NewAction(this, "Edit");
    Delete = NewAction(this, "Delete");
    // Record actions start disabled and nothing in this base enables them; that is left to the
    // subclass.
    for (QAction *action : {New, Edit, Delete})
        action->setEnabled(false);
    // Through lambdas, so each action runs the subclass's handler.
    connect(SetUp, &QAction::triggered, this, [this] { SetUpExecute(); });
    connect(Start, &QAction::triggered, this, [this] { StartExecute(); });
    connect(End, &QAction::triggered, this, [this] { EndExecute(); });
    connect(New, &QAction::triggered, this, [this] { NewExecute(); });
    connect(Edit, &QAction::triggered, this, [this] { EditExecute(); });
    connect(Delete, &QAction::triggered, this, [this] { DeleteExecute(); });
}
