// Arlune: binary files to C array declarations.
#include "sdk/common/ToolMain.h"
#include "sdk/convert/arlune/ArrayDialog.h"

int main(int argc, char **argv)
{
    return RunToolDialog<ArrayDialog>(argc, argv, "Arlune", "A", QColor(0x3a, 0x8a, 0x4c));
}
