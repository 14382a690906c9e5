// Outlook's explorers: the windows that show a folder. The host opens them
// (one at its start) and closes them; add-ins find them through
// Application::Explorers() and ActiveExplorer() and hear an explorer's
// Close. While its Close handlers run, a closing explorer still counts in
// Explorers; it leaves the list after them. One thread at a time.
#ifndef OUTLOOK_MODEL_EXPLORERS_H
#define OUTLOOK_MODEL_EXPLORERS_H

#include "outlook/model/Events.h"
#include "outlook/model/OpenWindows.h"

#include <functional>
#include <memory>

namespace Outlook {

class Explorers;

class Explorer {
public:
    explicit Explorer(std::weak_ptr<Explorers> owner) : m_owner(std::move(owner)) {}

    Subscription OnClose(std::function<void()> handler) { return m_close.Subscribe(std::move(handler)); }

    // The host's side: raises Close, then takes the explorer out of
    // Explorers. Nothing when it is closed already.
    void Close();

private:
    std::weak_ptr<Explorers> m_owner;
    EventSource<> m_close;
};

class Explorers : public OpenWindows<Explorer>, public std::enable_shared_from_this<Explorers> {
public:
    // The host's side: a new explorer, now the active one.
    std::shared_ptr<Explorer> Add();
};

} // namespace Outlook

#endif
