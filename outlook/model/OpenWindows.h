// The open windows of one kind (explorers or inspectors) of an Application,
// in the order they opened; the last one is the active one. A window leaves
// the list when it closes. One thread at a time.
#ifndef OUTLOOK_MODEL_OPENWINDOWS_H
#define OUTLOOK_MODEL_OPENWINDOWS_H

#include "outlook/model/Events.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Outlook {

template <class Window>
class OpenWindows {
public:
    long Count() const { return long(m_open.size()); }
    // The window opened last of those still open; nullptr when none is.
    std::shared_ptr<Window> Active() const { return m_open.empty() ? nullptr : m_open.back(); }
    bool Contains(const Window *window) const
    {
        return std::any_of(m_open.begin(), m_open.end(), [window](const auto &open) { return open.get() == window; });
    }

protected:
    void Opened(std::shared_ptr<Window> window) { m_open.push_back(std::move(window)); }

private:
    friend Window;

    // Raises the window's Close, then takes it out of the list; nothing
    // when it is not open.
    void CloseWindow(const Window *window, EventSource<> &close)
    {
        if (!Contains(window))
            return;
        close.Raise("Close");
        std::erase_if(m_open, [window](const auto &open) { return open.get() == window; });
    }

    std::vector<std::shared_ptr<Window>> m_open;
};

} // namespace Outlook

#endif
