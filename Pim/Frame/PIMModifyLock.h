// The desktop's side of the hand-over to the cable sync program, for every
// change a person makes to the user list or a user's data.
//
// Syncing is true from the sync program's "we are now syncing" to its "sync
// is stop." or "it's OK" (the main window keeps it). Meanwhile the sync
// program writes the same files, so the desktop changes nothing.
//
// A PIMModifyLock is held around each record change and each editor dialog
// of a frame, and around the users dialog. While Syncing it refuses: it
// shows the "a sync is running" message and holds nothing. Otherwise it
// takes the named lock "PIMinModify" (waiting at most 500 ms), which the sync
// program probes before it opens its port and at each link request, so a
// link is refused while the desktop writes. Locks nest within the program:
// the named lock is taken by the first and released by the last. When it
// cannot be taken (the sync program is probing or working) the lock refuses
// with the same message.
//
//   PIMModifyLock lock(this);
//   if (!lock.Held())
//       return;
//
// User-interface thread only.
#ifndef PIM_FRAME_PIMMODIFYLOCK_H
#define PIM_FRAME_PIMMODIFYLOCK_H

#include <QObject>

class QWidget;

extern bool Syncing;

class PIMModifyLock {
public:
    // owner: the window the refusal message belongs to (may be nullptr).
    explicit PIMModifyLock(QWidget *owner);
    ~PIMModifyLock();
    PIMModifyLock(const PIMModifyLock &) = delete;
    PIMModifyLock &operator=(const PIMModifyLock &) = delete;

    // False when the lock refused; the person has been told why.
    bool Held() const { return m_held; }

private:
    bool m_held = false;
};

// Whether some PIMModifyLock of this program is held now.
bool IsPIMModifyLockHeld();

// Tells when the last held PIMModifyLock of the program is released, so
// work put off while a change was under way can run.
class PIMModifyLockWatch : public QObject {
    Q_OBJECT
public:
    static PIMModifyLockWatch &Instance();

signals:
    void Released();
};

#endif
