// devhost: a small stand-in IDE host for add-ins. With --register or
// --unregister it only runs that export of a library; otherwise it opens its
// window with the add-ins loaded.
#include "sdk/build/devhost/AddInLibrary.h"
#include "sdk/build/devhost/DevHostOptions.h"
#include "sdk/build/devhost/DevHostWindow.h"

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <iostream>

namespace {

std::optional<DevHostOptions> Parse(const std::vector<std::string> &arguments)
{
    std::string error;
    std::optional<DevHostOptions> options = ParseDevHostArguments(arguments, error);
    if (!options)
        std::cerr << "devhost: " << error << "\n" << kDevHostUsage;
    return options;
}

// The forms that need no window, and so no display.
bool WindowlessForm(const std::vector<std::string> &arguments)
{
    return !arguments.empty() && (arguments[0] == "--register" || arguments[0] == "--unregister" ||
                                  arguments[0] == "--help" || arguments[0] == "-h");
}

// Qt's own options (-platform offscreen ...) have one dash.
bool MayHoldQtOptions(const std::vector<std::string> &arguments)
{
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string &argument) {
        return argument.size() > 1 && argument[0] == '-' && argument[1] != '-';
    });
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (WindowlessForm(arguments)) {
        std::optional<DevHostOptions> options = Parse(arguments);
        if (!options)
            return 1;
        if (options->mode == DevHostOptions::Mode::Help) {
            std::cout << kDevHostUsage;
            return 0;
        }
        return RunRegistration(options->library, options->mode == DevHostOptions::Mode::Unregister, std::cout);
    }

    // A wrong command line is told without a display where it can be.
    if (!MayHoldQtOptions(arguments) && !Parse(arguments))
        return 1;
    // Qt takes its own options out of the command line first.
    QApplication application(argc, argv);
    QApplication::setApplicationName("DevHost");
    arguments.clear();
    for (const QString &argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    std::optional<DevHostOptions> options = Parse(arguments);
    if (!options)
        return 1;

    DevHostWindow window;
    window.LoadAddIns(options->addIns);
    if (!options->project.empty())
        window.OpenProject(QString::fromStdString(options->project));
    if (options->configuration)
        window.SelectConfiguration(QString::fromStdString(*options->configuration));
    window.show();
    return application.exec();
}
