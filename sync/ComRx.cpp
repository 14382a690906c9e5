// The receive queue between the reader thread and the main thread.
#include "sync/ComRx.h"

#include "platform/handover.h"

#include <vector>

namespace {

Handover<std::vector<uint8_t>> g_chunks;

} // namespace

void ComRxProc(const uint8_t *data, int32_t length)
{
    // The vector owns a copy, so the queue holds no pointer into data after the return; a negative
    // length posts an empty chunk.
    g_chunks.Post(std::vector<uint8_t>(data, data + (length > 0 ? length : 0)));
}

RxHandover::RxHandover(Receiver receiver, QObject *parent) : QObject(parent), m_receiver(std::move(receiver))
{
    // For an empty chunk the receiver gets length 0 and a pointer it must not read.
    g_chunks.Attach(this, [this](std::vector<uint8_t> &chunk) { m_receiver(chunk.data(), int(chunk.size())); });
}

RxHandover::~RxHandover()
{
    g_chunks.Detach(this);
}

void RxHandover::Discard()
{
    g_chunks.Discard();
}
