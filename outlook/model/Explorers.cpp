/*
 * Opens explorers into a shared list; Close goes back through that list and does nothing once it
 * is gone.
 */
#include "outlook/model/Explorers.h"

namespace Outlook {

void Explorer::Close()
{
    if (std::shared_ptr<Explorers> owner = m_owner.lock())
        owner->CloseWindow(this, m_close);
}

std::shared_ptr<Explorer> Explorers::Add()
{
    auto explorer = std::make_shared<Explorer>(weak_from_this());
    Opened(explorer);
    return explorer;
}

} // namespace Outlook
