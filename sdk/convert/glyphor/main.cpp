// Glyphor: the pixel width and byte count of a text in the handheld's fonts.
#include "sdk/common/ToolMain.h"
#include "sdk/convert/glyphor/GlyphorDialog.h"

int main(int argc, char **argv)
{
    return RunToolDialog<GlyphorDialog>(argc, argv, "Glyphor", "G", QColor(0x2e, 0x6d, 0xb4));
}
