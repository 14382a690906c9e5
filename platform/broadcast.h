// Messages to every program of the user (the old registered window messages
// sent to all top-level windows, e.g. "Hey Man, we are now syncing"): one
// D-Bus signal on the session bus that carries the message's exact text.
// Where no session bus runs, a message reaches no one and nothing fails.
#ifndef PLATFORM_BROADCAST_H
#define PLATFORM_BROADCAST_H

#include <QObject>
#include <QString>

// Sends text to every subscriber, this program's own included. True when it
// went out on a bus.
bool BroadcastMessage(const QString &text);

// Emits Received each time a message with exactly this text arrives (on the
// thread that owns the object, through its event loop).
class MessageSubscription : public QObject {
    Q_OBJECT
public:
    explicit MessageSubscription(const QString &text, QObject *parent = nullptr);

    // False where no bus runs: nothing will ever arrive.
    bool Listening() const { return m_listening; }
    const QString &Text() const { return m_text; }

signals:
    void Received();

private slots:
    void OnMessage(const QString &text);

private:
    QString m_text;
    bool m_listening = false;
};

#endif
