// The other program in the bus tests. Each command prints "ready" once it is
// in place, then one line per event, and ends by itself:
//   listen <text> <other text>  two subscriptions to <text>, one to <other>;
//                               ends when both <text> subscriptions got it
//   present <title>             holds the window's presence; ends when raised
//   send <text>                 broadcasts, prints "sent" or "not sent"
//   raise <title>               prints "raised" or "not raised"
#include "platform/broadcast.h"
#include "platform/windowpresence.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "listen") {
        MessageSubscription first(args[1]), second(args[1]), other(args[2]);
        int pending = 2;
        auto got = [&](const char *line) {
            Say(line);
            if (--pending == 0)
                app.quit();
        };
        QObject::connect(&first, &MessageSubscription::Received, [&] { got("first"); });
        QObject::connect(&second, &MessageSubscription::Received, [&] { got("second"); });
        QObject::connect(&other, &MessageSubscription::Received, [&] { Say("other"); });
        Say(first.Listening() && second.Listening() && other.Listening() ? "ready" : "not listening");
        return app.exec();
    }
    if (args.size() == 2 && args[0] == "present") {
        WindowPresence presence(args[1]);
        QObject::connect(&presence, &WindowPresence::RaiseRequested, [&] {
            Say("raised");
            app.quit();
        });
        Say(!presence.Held() ? "not held" : presence.Answering() ? "ready" : "ready without bus");
        return app.exec();
    }
    if (args.size() == 2 && args[0] == "send") {
        Say(BroadcastMessage(args[1]) ? "sent" : "not sent");
        return 0;
    }
    if (args.size() == 2 && args[0] == "raise") {
        Say(RaiseWindow(args[1]) ? "raised" : "not raised");
        return 0;
    }
    return 2;
}
