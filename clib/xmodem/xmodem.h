// The XMODEM engine: sends a memory buffer over its own COM port as XMODEM
// (128-byte blocks) or XMODEM-1K, with CRC-16 or 8-bit sums as the receiver
// asks, and can first send a caller-built header block (a YMODEM block 0) and
// wait for its acknowledgement. One task at a time: a send, or a monitor that
// waits for one character and then runs its continuation.
//
// Threads. Each engine has a worker thread: it takes the task's steps and
// calls the CallBackFun with the codes, but for two: XMODEM_MSG_BEGIN comes
// on the thread that starts the send (the caller's for SendEx, the worker's
// in the MonitorChar flow), and a monitor that the other side cancels
// reports XMODEM_MSG_REMOTE_CANCEL and XMODEM_MSG_END on the port's reader
// thread, as the CAN arrives. Otherwise the reader only queues what arrives
// and wakes the worker. The engine holds no lock while it calls back, so a
// callback may call the engine: start the next transfer from
// XMODEM_MSG_FILE_DONE (the task has ended then), or Shutdown.
//
// Results. Nothing ends the process: a broken argument is reported on
// standard error as an assertion and the call fails; a task that cannot
// start gives 0 and a line on standard error; no box is shown.
//
// Received bytes wait in a FIFO (xmodemfifo.h) until a task looks at them,
// one by one, or ReadFifo takes them; bytes that arrive between two tasks
// count for the next one. Of the bytes no task takes, FIFO_SIZE - 1 wait and
// the newest beyond that are dropped; a task sees every byte of a burst.
#ifndef CLIB_XMODEM_XMODEM_H
#define CLIB_XMODEM_XMODEM_H

#include "clib/uart/NewUart.h"
#include "clib/xmodem/xmodemfifo.h"
#include "clib/xmodem/xmodemmsg.h"
#include "clib/xmodem/xmodemsend.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The header block of the MonitorChar flow.
inline constexpr size_t XMODEM_BLOCK0_SIZE = 133;

// Where builds of this engine differ. The link library builds it with
// SERRIN_XMODEM_PROFILE; a program that carries its own build (the upgrade wizard)
// gives its own values here instead of copying the engine.
struct XmodemProfile {
    int portTotal;            // port indexes 0 to portTotal - 1
    int charTimeoutExtraMs;   // character time-out: 16448000 / baud + this
    int blockAnswerMs;        // how long a sent block waits for its answer
    int fixedStartTimeoutMs;  // every send's start time-out; 0: the caller's
    int keepAliveExtensionMs; // deadline from now when the receiver sends '!'
    int32_t fileEndCode;      // reported when the receiver acknowledges EOT
    bool fileEndBeforeTaskEnd; // that code before XMODEM_MSG_END, or after it
    bool reportErrors;        // lines on standard error for tasks that cannot start
    bool reopenOnNewSettings; // an open port takes new settings at once
};

inline constexpr XmodemProfile SERRIN_XMODEM_PROFILE = {
    8, 999, 20000, 0, 3333, XMODEM_MSG_FILE_DONE, false, true, false,
};

class CXmodem {
public:
    // Runs when the monitored character (or a NAK) arrives, on the worker
    // thread, after the monitor has ended; trigger is the byte that came.
    using Continuation = std::function<void(uint8_t trigger)>;

    // COM1 at 57600 baud, 8 data bits, 1 stop bit; the port stays closed
    // until OpenPort. The worker thread starts here.
    explicit CXmodem(const XmodemProfile &profile = SERRIN_XMODEM_PROFILE);
    // Shuts down (see Shutdown). Not from a callback of this engine.
    ~CXmodem();
    CXmodem(const CXmodem &) = delete;
    CXmodem &operator=(const CXmodem &) = delete;

    // Port index (below the profile's portTotal), baud (up to 115200), 7 or
    // 8 data bits, 1 or 2 stop bits, for the next opening of the port; they
    // also set the character time-out. False, changing nothing, when one is
    // out of range.
    bool SetPortSettings(int port, int baud, int dataBits, int stopBits);
    int CharTimeoutMs() const;
    int BlockAnswerMs() const { return m_profile.blockAnswerMs; }

    // Opens (1) or closes (1) the port, binding its reader to this engine; 0
    // when it already is open (closed) or the device cannot be opened, with
    // the port layer's message on standard error when showMessages.
    int OpenPort(bool showMessages);
    int ClosePort(bool showMessages);

    // Starts a send of length bytes of data in 1024-byte blocks when mode is
    // 1, else 128-byte blocks; the receiver must start it within
    // startTimeoutMs. cb gets XMODEM_MSG_BEGIN before SendEx returns, then
    // XMODEM_MSG_DATA for each block sent, one of XMODEM_MSG_FILE_DONE (after
    // XMODEM_MSG_END), XMODEM_MSG_TIMEOUT, XMODEM_MSG_REMOTE_CANCEL,
    // XMODEM_MSG_RETRYOVER or XMODEM_MSG_USER_CANCEL (each before
    // XMODEM_MSG_END), and XMODEM_MSG_END once the task has ended. data
    // stays the caller's and must stay valid until then. Returns the task
    // number (from 1), or 0 when a task is active, the engine is shut down
    // or an argument is broken.
    int SendEx(CallBackFun cb, const uint8_t *data, int32_t length, int mode, int startTimeoutMs);

    // Arms a monitor for character (0 to 255), or for any byte with -1: when
    // it (or a NAK) arrives, the monitor ends and continuation runs. A CAN
    // from the other side ends it instead with XMODEM_MSG_REMOTE_CANCEL and
    // XMODEM_MSG_END to cb (on the reader thread; on the worker when the CAN
    // was waiting before the monitor was armed). Bytes that arrived since the
    // last task are looked at first. 1 armed, 0 when a task is active or the
    // engine is shut down.
    int Monitor(int character, CallBackFun cb, Continuation continuation);

    // Waits for any byte (a CAN too): cb then gets XMODEM_MSG_DATA with that
    // byte and those that came with it (on the worker, valid during the
    // call), and XMODEM_MSG_END once the task has ended, so that from then
    // on, inside that callback or on any thread, the next monitor can be
    // armed. 1 armed; 0 when a task is active or a monitor's continuation
    // runs, cb is null or the engine is shut down.
    int MonitorArrival(CallBackFun cb);

    // The header-and-file flow. Keeps a copy of block0 (when not null) and,
    // when length is not 0, of the data (replacing the previous copy; a send
    // already running keeps its own), remembers cb, and arms a monitor for
    // ch. On 'C' (or NAK) the 133 bytes of block0 go out as they are; when
    // its byte 3 (the file name's first character) is 0 the batch is over:
    // 300 ms later the engine shuts down, with no further callback. Otherwise
    // the receiver's ACK starts a 1024-byte send of the data copy with an
    // 11000 ms start time-out, and its NAK sends the header again; the ninth
    // NAK gives CAN and XMODEM_MSG_RETRYOVER, XMODEM_MSG_END. With any other
    // ch, that character starts the send directly. 1 armed, 0 when a task is
    // active (the copies and cb are still replaced) or block0 is missing for
    // 'C'.
    int MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length, CallBackFun cb);

    // Aborts the active task: a send puts CAN on the line and reports
    // XMODEM_MSG_USER_CANCEL and XMODEM_MSG_END from the worker; a monitor
    // just ends. 1, or 0 when no task is active.
    int Abort();

    // Ends the active task at once, with nothing on the line and no callback.
    void EndMonitor();

    // True while a task runs or a monitor's continuation is on its way to
    // the next one (the header flow between its steps): a caller that must
    // not disturb a transfer asks first. Callbacks of an ended task do not
    // count, so XMODEM_MSG_FILE_DONE may arm the next file.
    bool TaskActive() const;

    // Writes bytes on the port as they are; false when it is not open or the
    // write fails.
    bool WriteRaw(const uint8_t *data, int32_t length);

    // Moves the received bytes no task has taken (fewer than FIFO_SIZE) into
    // buffer and empties the FIFO; their count.
    int32_t ReadFifo(uint8_t *buffer);

    // Aborts the active task as Abort does (the other side gets CAN), closes
    // the port and ends the worker. From another thread it returns once the
    // worker has ended; from inside a callback or continuation of this engine
    // (on the worker, the reader or the thread that gets XMODEM_MSG_BEGIN) it
    // returns at once and the worker ends when that call is back. No
    // callback comes and nothing is written on the port once it has
    // returned; later tasks are refused. A later call from another thread
    // only waits for the worker to have ended.
    void Shutdown();

private:
    enum class Task : uint8_t { Idle, Starting, Send, Monitor };

    void RunWorker();
    bool Step(std::unique_lock<std::mutex> &hold);
    void Carry(std::unique_lock<std::mutex> &hold, const SendAction &action,
               const std::vector<uint8_t> *handOver = nullptr);
    bool TakeSendInput(SendInput *input);
    void OnReceive(const uint8_t *data, int32_t length);
    size_t TakeForTask(const uint8_t *bytes, size_t count);
    bool HandleFifo();
    bool ForWorker() const;
    int ArmMonitor(int character, CallBackFun cb, Continuation continuation);
    void HandOverArrival(std::unique_lock<std::mutex> &hold);
    void CancelMonitor(std::unique_lock<std::mutex> &hold);
    void Wake();
    void SetDeadline(std::optional<std::chrono::milliseconds> fromNow);
    bool DeadlinePassed() const;
    void EndTask();
    bool Busy() const;
    bool OnWorker() const;
    void Deliver(CallBackFun cb, int32_t msg, int32_t length = 0, const uint8_t *data = nullptr);
    void WriteLine(const uint8_t *bytes, size_t length);
    void WriteCancel();
    int StartSend(CallBackFun cb, const uint8_t *data, size_t length, size_t blockSize, int startTimeoutMs,
                  std::shared_ptr<const std::vector<uint8_t>> keep);
    void SendHeader();
    void PutHeader(const std::array<uint8_t, XMODEM_BLOCK0_SIZE> &header);
    void OnHeaderAnswer(uint8_t trigger);
    void SendFileCopy();
    int AbortTask();

    const XmodemProfile m_profile;
    NewUart m_uart;

    // Everything below is shared by the caller, the worker and the reader.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_charTimeoutMs;
    int m_wakeups = 0; // the worker's semaphore, at most 10
    bool m_shutdown = false;
    bool m_terminate = false;
    Task m_task = Task::Idle;
    int m_taskNumber = 0;
    std::thread::id m_startingThread; // while it delivers XMODEM_MSG_BEGIN
    std::thread::id m_readerReporting; // while it reports a monitor's cancel
    int m_receiving = 0;              // readers inside OnReceive
    CallBackFun m_taskCallBack = nullptr;
    uint16_t m_flags = 0;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_ending = false;         // the task reports its last code
    int m_carrying = 0;            // threads that report or run a continuation, the lock let go
    int m_continuing = 0;          // of these, the ones that run a continuation
    XmodemFifo m_fifo;
    const XmodemFifo::Handler m_taker; // TakeForTask, for the FIFO
    XmodemSend m_send;
    std::shared_ptr<const std::vector<uint8_t>> m_sendKeep; // a data copy the send uses
    int m_monitorChar = -1;
    std::optional<uint8_t> m_monitorTrigger;
    Continuation m_continuation; // none: the monitor hands the bytes to its callback
    // The MonitorChar flow's copies.
    std::optional<std::array<uint8_t, XMODEM_BLOCK0_SIZE>> m_block0;
    std::shared_ptr<const std::vector<uint8_t>> m_dataCopy;
    CallBackFun m_flowCallBack = nullptr;
    int m_headerNaks = 0;

    std::mutex m_joinLock;
    std::thread m_worker;
    std::thread::id m_workerId;
};

#endif
