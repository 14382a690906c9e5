// Glyphor: the pixel width and byte count of a text in the handheld's fonts.
#include "sdk/common/ToolIcon.h"
#include "sdk/convert/glyphor/GlyphorDialog.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Glyphor");
    QApplication::setWindowIcon(ToolIcon("G", QColor(0x2e, 0x6d, 0xb4)));
    GlyphorDialog dialog;
    dialog.exec();
    return 0;
}
