// Window presence by lock, raising by D-Bus call.
#include "platform/windowpresence.h"

#include "platform/sessionbus.h"

#include <QDBusMessage>

namespace {

const char kInterface[] = "org.zelkor.Window";
const char kMethod[] = "Raise";

// Letters and digits suit both bus names and object paths: escape the rest.
QString Escaped(const QString &title)
{
    QString escaped;
    for (unsigned char c : title.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            escaped += QChar(c);
        else
            escaped += QStringLiteral("_%1").arg(c, 2, 16, QChar('0')).toUpper();
    }
    return escaped;
}

// One object path per title, so one program can answer for several windows.
QString ObjectPath(const QString &title)
{
    return "/org/zelkor/Window/T" + Escaped(title);
}

std::string LockName(const QString &title)
{
    return "Window-" + title.toStdString();
}

} // namespace

QString WindowBusName(const QString &title)
{
    return "org.zelkor.Window.T" + Escaped(title);
}

WindowPresence::WindowPresence(const QString &title, QObject *parent)
    : QObject(parent), m_title(title), m_lock(LockName(title))
{
    if (!m_lock.TryLock())
        return;
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return;
    // The bus drops both when the program ends, however it ends.
    m_answering = bus->registerObject(ObjectPath(title), this, QDBusConnection::ExportScriptableSlots) &&
                 bus->registerService(WindowBusName(title));
}

WindowPresence::~WindowPresence()
{
    if (!m_answering)
        return;
    // The name goes here; the object path goes with the object itself, as
    // the bus connection unregisters an object it is told is destroyed. Not
    // unregistering the path by hand also keeps the thread sanitizer right:
    // that call ends by tail-calling into Qt's lock, which then seems ours.
    if (std::optional<QDBusConnection> bus = SessionBus())
        bus->unregisterService(WindowBusName(m_title));
}

void WindowPresence::Raise()
{
    emit RaiseRequested();
}

bool IsWindowOpen(const QString &title)
{
    return IsNamedLockHeld(LockName(title));
}

bool RaiseWindow(const QString &title)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(WindowBusName(title), ObjectPath(title), kInterface, kMethod);
    QDBusMessage reply = bus->call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
