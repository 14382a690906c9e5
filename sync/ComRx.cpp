// The receive queue between the reader thread and the main thread.
#include "sync/ComRx.h"

#include <deque>
#include <mutex>
#include <vector>

namespace {

struct ReceiveQueue {
    std::mutex lock;
    std::deque<std::vector<uint8_t>> chunks;
    RxHandover *handover = nullptr;
    bool wakePending = false; // a Deliver call is on its way
};

ReceiveQueue g_queue;

} // namespace

void ComRxProc(const uint8_t *data, int32_t length)
{
    std::lock_guard<std::mutex> hold(g_queue.lock);
    if (!g_queue.handover)
        return;
    g_queue.chunks.emplace_back(data, data + (length > 0 ? length : 0));
    if (!g_queue.wakePending) {
        g_queue.wakePending = true;
        // Posted under the lock: the handover cannot go away meanwhile, and
        // a posted call dies with its object.
        QMetaObject::invokeMethod(g_queue.handover, "Deliver", Qt::QueuedConnection);
    }
}

RxHandover::RxHandover(Receiver receiver, QObject *parent) : QObject(parent), m_receiver(std::move(receiver))
{
    std::lock_guard<std::mutex> hold(g_queue.lock);
    g_queue.handover = this;
    g_queue.chunks.clear();
    g_queue.wakePending = false;
}

RxHandover::~RxHandover()
{
    std::lock_guard<std::mutex> hold(g_queue.lock);
    if (g_queue.handover == this) {
        g_queue.handover = nullptr;
        g_queue.chunks.clear();
        g_queue.wakePending = false;
    }
}

void RxHandover::Discard()
{
    std::lock_guard<std::mutex> hold(g_queue.lock);
    g_queue.chunks.clear();
}

void RxHandover::Deliver()
{
    for (;;) {
        std::vector<uint8_t> chunk;
        {
            std::lock_guard<std::mutex> hold(g_queue.lock);
            if (g_queue.chunks.empty()) {
                g_queue.wakePending = false;
                return;
            }
            chunk.swap(g_queue.chunks.front());
            g_queue.chunks.pop_front();
        }
        // Outside the lock: the receiver may send, close the port or run a
        // dialog, and the reader must be free to queue meanwhile.
        m_receiver(chunk.data(), static_cast<int>(chunk.size()));
    }
}
