// The main window's table of frames.
#include "Pim/Main/ModuleFrames.h"

#include "Pim/Address/PIMAddress.h"
#include "Pim/Email/PIMEmail.h"
#include "Pim/Money/PIMMoney.h"
#include "Pim/Note/PIMNote.h"
#include "Pim/Schedule/PIMSchedule.h"
#include "Pim/Todo/PIMTodo.h"

// Each module's frame (NewModuleFrame<TNote>), its header included above
// and its library linked into pimmain.
static const ModuleFrameTable kModuleFrames = {
    NewModuleFrame<TNote>,        // 1 notes
    NewModuleFrame<TSchedule>,    // 2 schedule
    NewModuleFrame<TMoney>,       // 3 expenses
    NewModuleFrame<TTodo>,        // 4 to-dos
    NewModuleFrame<TEmail>,       // 5 e-mail
    NewModuleFrame<TAddress>,     // 6 addresses
};

const ModuleFrameTable &ProgramModuleFrames()
{
    return kModuleFrames;
}
