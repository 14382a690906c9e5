/*
 * Gives the user's name from the session, converted by ModelText, after asking the fault seam.
 */
#include "outlook/model/Recipient.h"

#include "outlook/model/StoreSession.h"
#include "outlook/model/StoredText.h"

namespace Outlook {

Recipient::Recipient(std::shared_ptr<StoreSession> session) : m_session(std::move(session)) {}

std::string Recipient::Name() const
{
    m_session->Faults().Check("username");
    return ModelText(m_session->UserName());
}

} // namespace Outlook
