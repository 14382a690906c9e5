// Korrel: an OS image, a desktop and application executables into one ROM
// upgrade image.
#include "sdk/common/ToolMain.h"
#include "sdk/upgrade/korrel/BuilderDialog.h"

int main(int argc, char **argv)
{
    return RunToolDialog<BuilderDialog>(argc, argv, "Korrel", "K", QColor(0xb4, 0x5a, 0x2e));
}
