// Session bus access.
#include "platform/sessionbus.h"

#include <QDBusMessage>

std::optional<QDBusConnection> SessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

void SyncWithBus(QDBusConnection &bus)
{
    // The bus handles one connection's messages in order: when the answer to
    // this ping is back, what was sent before it has been handled.
    QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus.Peer", "Ping");
    bus.call(ping, QDBus::Block, 5000);
}
