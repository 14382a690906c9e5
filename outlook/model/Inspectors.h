// Outlook's inspectors: a window on one item each. The host opens one on an
// item (Inspectors::Add raises NewInspector), deactivates and closes it;
// add-ins hear NewInspector on Application::Inspectors(), Deactivate and
// Close on an inspector, and read its CurrentItem. The item is the
// inspector's own copy: what is set on it stays unsaved until its Save.
// While its Close handlers run, a closing inspector still counts in
// Inspectors; it leaves the list after them. One thread at a time.
#ifndef OUTLOOK_MODEL_INSPECTORS_H
#define OUTLOOK_MODEL_INSPECTORS_H

#include "outlook/model/Events.h"
#include "outlook/model/OpenWindows.h"

#include <functional>
#include <memory>

namespace Outlook {

class Inspectors;
class Item;

class Inspector {
public:
    Inspector(std::weak_ptr<Inspectors> owner, std::shared_ptr<Item> item);

    std::shared_ptr<Item> CurrentItem() const { return m_item; }

    Subscription OnDeactivate(std::function<void()> handler) { return m_deactivate.Subscribe(std::move(handler)); }
    Subscription OnClose(std::function<void()> handler) { return m_close.Subscribe(std::move(handler)); }

    // The host's side. Deactivate raises Deactivate; Close raises Close,
    // then takes the inspector out of Inspectors. Nothing once it is closed.
    void Deactivate();
    void Close();

private:
    bool Open() const;

    std::weak_ptr<Inspectors> m_owner;
    std::shared_ptr<Item> m_item;
    EventSource<> m_deactivate;
    EventSource<> m_close;
};

class Inspectors : public OpenWindows<Inspector>, public std::enable_shared_from_this<Inspectors> {
public:
    using NewInspectorHandler = std::function<void(const std::shared_ptr<Inspector> &inspector)>;

    Subscription OnNewInspector(NewInspectorHandler handler) { return m_newInspector.Subscribe(std::move(handler)); }

    // The host's side: opens an inspector on the item, now the active one,
    // and raises NewInspector.
    std::shared_ptr<Inspector> Add(std::shared_ptr<Item> item);

private:
    EventSource<const std::shared_ptr<Inspector> &> m_newInspector;
};

} // namespace Outlook

#endif
