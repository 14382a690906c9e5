// A queue from library threads (the serial link, the XMODEM engine) to the
// main thread. A library callback (a plain function with no context) posts
// its item here and returns; the main thread takes the items out in arrival
// order and hands each to the receiver its owner attached. The queue is
// guarded by a std::mutex, so the hand-over is visible to the thread
// sanitizer; the queued call only wakes the main thread and carries nothing
// (and is made inside Qt, by the slot's name, so no object of ours crosses
// threads unseen).
#ifndef PLATFORM_HANDOVER_H
#define PLATFORM_HANDOVER_H

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

// Wakes the main thread for a Handover: a child of the owner, so a wake-up
// still queued dies with it.
class HandoverWaker : public QObject {
    Q_OBJECT
public:
    HandoverWaker(std::function<void()> deliver, QObject *owner) : QObject(owner), m_deliver(std::move(deliver)) {}

public slots:
    void Wake();

private:
    std::function<void()> m_deliver;
};

template <class Item>
class Handover {
public:
    using Receiver = std::function<void(Item &item)>;

    // Main thread: context's thread takes the items from now on, until
    // Detach; what was queued before is dropped.
    void Attach(QObject *context, Receiver receiver)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        delete m_waker;
        m_context = context;
        m_waker = new HandoverWaker([this] { Deliver(); }, context);
        m_receiver = std::move(receiver);
        m_items.clear();
        m_wakePending = false;
    }

    // Main thread: items that arrive from now on are dropped.
    void Detach(QObject *context)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_context != context)
            return;
        delete m_waker;
        m_waker = nullptr;
        m_context = nullptr;
        m_items.clear();
        m_wakePending = false;
    }

    // Any thread.
    void Post(Item item)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_context)
            return;
        m_items.push_back(std::move(item));
        if (!m_wakePending) {
            m_wakePending = true;
            // Posted under the lock: the waker cannot go away meanwhile.
            QMetaObject::invokeMethod(m_waker, "Wake", Qt::QueuedConnection);
        }
    }

    // Drops what has arrived but not been handed on.
    void Discard()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_items.clear();
    }

private:
    void Deliver()
    {
        for (;;) {
            Item item;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_items.empty()) {
                    m_wakePending = false;
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            // Outside the lock: the receiver may call the library, close the
            // port or run a dialog, and the library must be free to post
            // meanwhile.
            m_receiver(item);
        }
    }

    std::mutex m_lock;
    QObject *m_context = nullptr;
    HandoverWaker *m_waker = nullptr;
    Receiver m_receiver; // set and called on the main thread only
    std::deque<Item> m_items;
    bool m_wakePending = false;
};

#endif
