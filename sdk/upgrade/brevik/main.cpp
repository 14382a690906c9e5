// Brevik: the wizard that sends an upgrade image into the handheld.
#include "sdk/common/ToolIcon.h"
#include "sdk/upgrade/brevik/UpgradeWizardApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brevik");
    QApplication::setWindowIcon(ToolIcon("B", QColor(0x2e, 0x6a, 0xb4)));
    UpgradeWizardApp wizard;
    return wizard.Run();
}
