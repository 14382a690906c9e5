/*
 * Ties each inspector to its list by a weak pointer, so one that outlives the list turns
 * Deactivate and Close into no-ops.
 */
#include "outlook/model/Inspectors.h"

namespace Outlook {

Inspector::Inspector(std::weak_ptr<Inspectors> owner, std::shared_ptr<Item> item)
    : m_owner(std::move(owner)), m_item(std::move(item))
{
}

bool Inspector::Open() const
{
    std::shared_ptr<Inspectors> owner = m_owner.lock();
    return owner && owner->Contains(this);
}

void Inspector::Deactivate()
{
    if (Open())
        m_deactivate.Raise("Deactivate");
}

void Inspector::Close()
{
    if (std::shared_ptr<Inspectors> owner = m_owner.lock())
        owner->CloseWindow(this, m_close);
}

std::shared_ptr<Inspector> Inspectors::Add(std::shared_ptr<Item> item)
{
    // The list itself must be held by a shared_ptr; otherwise weak_from_this is empty and the
    // inspector never counts as open.
    auto inspector = std::make_shared<Inspector>(weak_from_this(), std::move(item));
    Opened(inspector);
    m_newInspector.Raise("NewInspector", inspector);
    return inspector;
}

} // namespace Outlook
