// The base of the module frames.
#include "Pim/Frame/ModuleFrame.h"

#include "platform/codepage.h"

#include <QAction>
#include <algorithm>
#include <iterator>

namespace {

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
static_assert(std::size(kFrameNames) == 6);

} // namespace

QAction *NewFrameAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    return action;
}

QString Shown(std::string_view cp936)
{
    // Most stored texts are plain ASCII (dates, amounts, addresses), which
    // code page 936 keeps as it is: a long list is filled without a
    // converter per cell.
    if (std::all_of(cp936.begin(), cp936.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(cp936.data(), qsizetype(cp936.size()));
    return QString::fromStdString(Cp936ToUtf8Lossy(cp936));
}

TModuleFrame::TModuleFrame(PIMModule module, QWidget *parent) : QWidget(parent), m_module(module)
{
    const FrameNames &names = kFrameNames[module - 1];
    setObjectName(names.frame);
    SetUp = NewFrameAction(this, names.setUp);
    Start = NewFrameAction(this, names.start);
    End = NewFrameAction(this, names.end);
    New = NewFrameAction(this, "New");
    Edit = NewFrameAction(this, "Edit");
    Delete = NewFrameAction(this, "Delete");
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
