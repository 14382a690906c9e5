// The six frames the main window shows, one per module, made by the table
// in ModuleFrames.cpp. A module whose frame is not built yet is shown by a
// blank stand-in: an empty frame whose record actions stay disabled.
#ifndef PIM_MAIN_MODULEFRAMES_H
#define PIM_MAIN_MODULEFRAMES_H

#include "Pim/Main/ModuleFrame.h"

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

// The stand-in of a module without its own frame.
class TBlankFrame : public TModuleFrame {
    Q_OBJECT
public:
    TBlankFrame(PIMModule module, QWidget *parent);

protected:
    void SetUpExecute() override {}
    void StartExecute() override {}
    void EndExecute() override {}
};

template <PIMModule module>
TModuleFrame *NewBlankFrame(QWidget *parent)
{
    return new TBlankFrame(module, parent);
}

#endif
