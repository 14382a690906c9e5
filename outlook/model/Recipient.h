// The store's user, as NameSpace::CurrentUser gives it.
#ifndef OUTLOOK_MODEL_RECIPIENT_H
#define OUTLOOK_MODEL_RECIPIENT_H

#include <memory>
#include <string>

namespace Outlook {

class StoreSession;

class Recipient {
public:
    explicit Recipient(std::shared_ptr<StoreSession> session);

    // The user's name from profile.ini, in code page 936.
    std::string Name() const;

private:
    std::shared_ptr<StoreSession> m_session;
};

} // namespace Outlook

#endif
