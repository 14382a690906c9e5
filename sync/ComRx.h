// The program's receive function and the hand-over of what it receives to
// the main thread. ComRxProc is the RxProc given to SerrinInit2: it runs on
// the serial library's reader thread and only copies each chunk into a
// queue and wakes the main thread; it touches no window and no run state.
// The one RxHandover of the program, on the main thread, takes the chunks
// out in arrival order and hands each to its receiver there.
//
// The queue is platform/handover.h's.
#ifndef SYNC_COMRX_H
#define SYNC_COMRX_H

#include <QObject>

#include <cstdint>
#include <functional>

// Reader thread. Chunks of length 0 are passed on too; the receiver skips them.
void ComRxProc(const uint8_t *data, int32_t length);

class RxHandover : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const uint8_t *data, int length)>;

    // Becomes the one destination of ComRxProc until destroyed; chunks that
    // arrive while there is none are dropped.
    explicit RxHandover(Receiver receiver, QObject *parent = nullptr);
    ~RxHandover() override;

    // Drops what has arrived but not been handed on: called once the port
    // is closed, so nothing from before reaches the next opening.
    void Discard();

private:
    Receiver m_receiver;
};

#endif
