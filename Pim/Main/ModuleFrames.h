// The six frames the main window shows, one per module, made by the table
// in ModuleFrames.cpp.
#ifndef PIM_MAIN_MODULEFRAMES_H
#define PIM_MAIN_MODULEFRAMES_H

#include "Pim/Frame/ModuleFrame.h"

#include <array>

class QWidget;

// Makes one module's frame, owned by parent.
using ModuleFrameFactory = TModuleFrame *(*)(QWidget *parent);

// One factory per module, indexed by module number - 1.
using ModuleFrameTable = std::array<ModuleFrameFactory, 6>;

// The frames of the program.
const ModuleFrameTable &ProgramModuleFrames();

// The factory of a frame class constructed as Frame(parent).
template <class Frame>
TModuleFrame *NewModuleFrame(QWidget *parent)
{
    return new Frame(parent);
}

#endif
