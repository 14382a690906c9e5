// The desktop's write lock.
#include "Pim/Frame/PIMModifyLock.h"

#include "Pim/Users/PIMString.h"
#include "platform/dialogs.h"
#include "platform/namedlock.h"

#include <chrono>

// Lets the program's own write locks nest by counting them in g_depth, which all of them share
// with one NamedLock. A constructor either raises the count and marks its object held, or shows
// the message and changes neither. The destructor undoes only what its own constructor did.
bool Syncing = false;

namespace {

const char kLockName[] = "PIMinModify";
constexpr std::chrono::milliseconds kLockWait(500);

NamedLock &ModifyLock()
{
    static NamedLock lock(kLockName);
    return lock;
}

int g_depth = 0;

void Refuse(QWidget *owner)
{
    PIMSTRING strings;
    ShowMessageBox(owner, strings.Text(STR_SYNC_IN_PROGRESS), strings.Text(STR_PRODUCT_NAME), MessageButtons::Ok,
                   MessageIcon::Warning);
}

} // namespace

PIMModifyLock::PIMModifyLock(QWidget *owner)
{
    // A nested lock is refused too once Syncing is set, but TryLock is called only at depth 0.
    if (Syncing || (g_depth == 0 && !ModifyLock().TryLock(kLockWait))) {
        Refuse(owner);
        return;
    }
    ++g_depth;
    m_held = true;
}

PIMModifyLock::~PIMModifyLock()
{
    if (!m_held || --g_depth > 0)
        return;
    // Released comes after the named lock is free, so a slot can take a new lock.
    ModifyLock().Release();
    emit PIMModifyLockWatch::Instance().Released();
}

bool IsPIMModifyLockHeld()
{
    return g_depth > 0;
}

PIMModifyLockWatch &PIMModifyLockWatch::Instance()
{
    static PIMModifyLockWatch watch;
    return watch;
}
