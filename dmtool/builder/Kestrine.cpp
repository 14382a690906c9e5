// Kestrine: the wizard that builds a DM database from CSV or TSV text and
// writes a DM database back as such text.
#include "dm/dm.h"
#include "dmtool/builder/WizardSheet.h"
#include "dmtool/builder/wizardart.h"
#include "dmtool/builder/wizardtexts.h"

#include <QApplication>

namespace {

void ShowEngineAssertion(const char *message)
{
    ShowMessageBox(nullptr, QString::fromUtf8(message), WizardText(IdsCaption), MessageButtons::Ok,
                   MessageIcon::Error);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Kestrine");
    QApplication::setWindowIcon(WizardIcon());
    UseMessageBoxForAssertions();
    DMSetAssertReporter(ShowEngineAssertion);

    DMInitial();
    WizardApp app;
    {
        WizardSheet sheet(app);
        sheet.exec();
    }
    app.FreeFieldTable();
    DMTerminate();
    return 0;
}
