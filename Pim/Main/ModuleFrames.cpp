// The main window's table of frames.
#include "Pim/Main/ModuleFrames.h"

#include "Pim/Note/PIMNote.h"
#include "Pim/Todo/PIMTodo.h"

TBlankFrame::TBlankFrame(PIMModule module, QWidget *parent) : TModuleFrame(module, parent) {}

// A module plugs its frame in by replacing its stand-in here
// (NewModuleFrame<TNote>), with its header included above and its library
// linked into pimmain.
static const ModuleFrameTable kModuleFrames = {
    NewModuleFrame<TNote>,        // 1 notes
    NewBlankFrame<PIM_SCHEDULE>,  // 2 schedule
    NewBlankFrame<PIM_MONEY>,     // 3 expenses
    NewModuleFrame<TTodo>,        // 4 to-dos
    NewBlankFrame<PIM_EMAIL>,     // 5 e-mail
    NewBlankFrame<PIM_ADDRESS>,   // 6 addresses
};

const ModuleFrameTable &ProgramModuleFrames()
{
    return kModuleFrames;
}
