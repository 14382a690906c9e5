// Ferrox: converts a DM database into a dBase III table.
#include "dm/dm.h"
#include "dmtool/dbf/MainForm.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrox"));
    // The open dialog starts where the suite keeps its databases.
    EnterDataFolder();
    // The engine ends the program on a broken invariant of its own; the
    // user sees why first.
    DMSetAssertReporter([](const char *message) {
        ShowMessageBox(nullptr, QString::fromLocal8Bit(message), QStringLiteral("Ferrox"), MessageButtons::Ok,
                       MessageIcon::Error);
    });
    TMainForm form;
    form.show();
    return app.exec();
}
