// Quillet: shows a DM database, its fields and the index files beside it.
#include "dm/dm.h"
#include "dmtool/viewer/MainForm.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QScreen>
#include <exception>

namespace {

// An exception that would leave an event handler is shown, and the program
// goes on with the next event.
class QuilletApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowMessageBox(activeWindow(), QString::fromLocal8Bit(e.what()), applicationName(), MessageButtons::Ok,
                           MessageIcon::Error);
        }
        return false;
    }
};

void ShowEngineAssertion(const char *pszMessage)
{
    ShowMessageBox(QApplication::activeWindow(), QString::fromLocal8Bit(pszMessage), QApplication::applicationName(),
                   MessageButtons::Ok, MessageIcon::Error);
}

} // namespace

int main(int argc, char **argv)
{
    QuilletApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    UseMessageBoxForAssertions();
    DMSetAssertReporter(ShowEngineAssertion);

    TMainForm mainForm;
    if (QScreen *screen = mainForm.screen()) {
        QRect frame = mainForm.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mainForm.move(frame.topLeft());
    }
    mainForm.show();
    return app.exec();
}
