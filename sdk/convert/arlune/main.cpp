// Arlune: binary files to C array declarations.
#include "sdk/common/ToolIcon.h"
#include "sdk/convert/arlune/ArrayDialog.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Arlune");
    QApplication::setWindowIcon(ToolIcon("A", QColor(0x3a, 0x8a, 0x4c)));
    ArrayDialog dialog;
    dialog.exec();
    return 0;
}
