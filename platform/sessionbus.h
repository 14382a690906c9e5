// The user's D-Bus session bus as the message and window units use it:
// absent rather than failing where no bus runs.
#ifndef PLATFORM_SESSIONBUS_H
#define PLATFORM_SESSIONBUS_H

#include <QDBusConnection>
#include <optional>

// The session bus, or nothing when none can be reached.
std::optional<QDBusConnection> SessionBus();

// Returns once the bus has handled everything this program sent before, so
// a signal is out or a subscription is in place when the caller goes on.
void SyncWithBus(QDBusConnection &bus);

#endif
