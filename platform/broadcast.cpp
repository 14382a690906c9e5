// Broadcast messages as D-Bus signals.
#include "platform/broadcast.h"

#include "platform/sessionbus.h"

#include <QDBusMessage>

namespace {
const char kPath[] = "/org/zelkor/Message";
const char kInterface[] = "org.zelkor.Message";
const char kMember[] = "Broadcast";
} // namespace

bool BroadcastMessage(const QString &text)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return false;
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
    message << text;
    if (!bus->send(message))
        return false;
    // A program may end right after sending: make sure the signal is out.
    SyncWithBus(*bus);
    return true;
}

MessageSubscription::MessageSubscription(const QString &text, QObject *parent) : QObject(parent), m_text(text)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return;
    // Filtered here, not by the bus: a match rule on the text would need
    // quoting that QtDBus does not do ("Hay Man, it's OK").
    m_listening = bus->connect(QString(), kPath, kInterface, kMember, this, SLOT(OnMessage(QString)));
    if (m_listening)
        SyncWithBus(*bus);
}

void MessageSubscription::OnMessage(const QString &text)
{
    if (text == m_text)
        emit Received();
}
