// Events of the stand-in's windows (explorers and inspectors). A handler
// subscribes to one event of one object and gets a Subscription; it is
// called until that Subscription goes or is reset, as a sink declared
// With Events hears its object until the variable is released or set to
// another object. A handler unsubscribed while the event is being raised is
// not called after that.
//
// Handlers run on the raising thread, one at a time; one thread at a time
// per object. A handler's exception is reported on standard error and the
// other handlers still run.
#ifndef OUTLOOK_MODEL_EVENTS_H
#define OUTLOOK_MODEL_EVENTS_H

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Outlook {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : m_disconnect(std::move(disconnect)) {}
    ~Subscription() { Reset(); }
    Subscription(Subscription &&other) noexcept : m_disconnect(std::exchange(other.m_disconnect, nullptr)) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_disconnect = std::exchange(other.m_disconnect, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    // Stops the handler; nothing when it is stopped already.
    void Reset()
    {
        if (m_disconnect)
            std::exchange(m_disconnect, nullptr)();
    }
    bool Connected() const { return bool(m_disconnect); }

private:
    std::function<void()> m_disconnect;
};

template <class... Args>
class EventSource {
public:
    using Handler = std::function<void(Args...)>;

    Subscription Subscribe(Handler handler)
    {
        const uint64_t id = ++m_lastId;
        m_handlers->push_back({id, std::move(handler)});
        std::weak_ptr<std::vector<Entry>> handlers = m_handlers;
        return Subscription([handlers, id] {
            if (std::shared_ptr<std::vector<Entry>> list = handlers.lock())
                std::erase_if(*list, [id](const Entry &entry) { return entry.id == id; });
        });
    }

    // Calls the subscribed handlers in the order they came; how many were
    // called. eventName goes into the report of a failing handler.
    int Raise(const char *eventName, Args... args)
    {
        std::vector<uint64_t> ids;
        for (const Entry &entry : *m_handlers)
            ids.push_back(entry.id);
        int called = 0;
        for (uint64_t id : ids) {
            Handler handler = Find(id);
            if (!handler)
                continue;  // unsubscribed meanwhile
            ++called;
            try {
                handler(args...);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "Outlook: a %s handler failed: %s\n", eventName, error.what());
            } catch (...) {
                std::fprintf(stderr, "Outlook: a %s handler failed.\n", eventName);
            }
        }
        return called;
    }

private:
    struct Entry {
        uint64_t id;
        Handler handler;
    };

    Handler Find(uint64_t id) const
    {
        for (const Entry &entry : *m_handlers)
            if (entry.id == id)
                return entry.handler;
        return nullptr;
    }

    std::shared_ptr<std::vector<Entry>> m_handlers = std::make_shared<std::vector<Entry>>();
    uint64_t m_lastId = 0;
};

} // namespace Outlook

#endif
