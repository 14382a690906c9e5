// Main windows found by title across programs (the old FindWindow by title
// and bringing a first instance forward). A program keeps a WindowPresence
// for its main window's title while that window exists: it holds a named
// lock (so presence is seen without a bus) and answers Raise calls on the
// session bus under a name made from the title.
#ifndef PLATFORM_WINDOWPRESENCE_H
#define PLATFORM_WINDOWPRESENCE_H

#include "platform/namedlock.h"

#include <QObject>
#include <QString>

// The bus name a title answers under: "org.zelkor.Window.T" and the title's
// UTF-8 bytes, letters and digits as they are, every other byte as _XX.
QString WindowBusName(const QString &title);

class WindowPresence : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelkor.Window")
public:
    explicit WindowPresence(const QString &title, QObject *parent = nullptr);
    ~WindowPresence() override;

    // False when another window of this title holds the lock already.
    bool Held() const { return m_lock.Held(); }
    // Whether Raise calls reach this object (false without a bus).
    bool Answering() const { return m_answering; }

public slots:
    Q_SCRIPTABLE void Raise();

signals:
    // Someone asked this window to come forward: restore it if minimised,
    // then raise and activate it.
    void RaiseRequested();

private:
    QString m_title;
    NamedLock m_lock;
    bool m_answering = false;
};

// Whether a window of this title exists in some program of the user.
bool IsWindowOpen(const QString &title);

// Asks the window of this title to come forward; true when it answered.
bool RaiseWindow(const QString &title);

#endif
