#include "clib/xmodem/xmodem.h"

#include "clib/uart/ttyreader.h"
#include "clib/uart/uartlog.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The event flags the receive handler sets and the worker clears.
enum : uint16_t {
    FLAG_ACK = 0x0008,
    FLAG_NAK = 0x0010,
    FLAG_CAN = 0x0020,
    FLAG_CRC = 0x0040,
    FLAG_DEADLINE = 0x0200,
    FLAG_ABORT = 0x0400,
    // An answer waits for the worker: the handler takes no further byte.
    FLAG_ANSWERS = FLAG_ACK | FLAG_NAK | FLAG_CAN | FLAG_CRC,
};

// The worker's semaphore counts at most this many wake-ups.
const int kWakeupsMax = 10;

// The end of a batch: how long the receiver has to acknowledge the empty
// header before the port closes.
const milliseconds kBatchEndWait(300);

// A send of the MonitorChar flow waits this long for the receiver's start.
const int kFlowStartTimeoutMs = 11000;

int CharTimeoutFor(int baud, int extraMs)
{
    return 16448000 / baud + extraMs;
}

} // namespace

CXmodem::CXmodem(const XmodemProfile &profile)
    : m_profile(profile), m_uart(0, 57600, 8, 1), m_charTimeoutMs(CharTimeoutFor(57600, profile.charTimeoutExtraMs)),
      m_taker([this](const uint8_t *bytes, size_t count) { return TakeForTask(bytes, count); })
{
    m_worker = std::thread([this] { RunWorker(); });
    pthread_setname_np(m_worker.native_handle(), "xmodem worker");
    std::lock_guard<std::mutex> hold(m_lock);
    m_workerId = m_worker.get_id();
}

CXmodem::~CXmodem()
{
    Shutdown();
}

bool CXmodem::SetPortSettings(int port, int baud, int dataBits, int stopBits)
{
    if (!UART_CHECK(0 <= port && m_profile.portTotal > port && (7 == dataBits || 8 == dataBits) &&
                    (1 == stopBits || 2 == stopBits) && 0 < baud && 115200 >= baud))
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_charTimeoutMs = CharTimeoutFor(baud, m_profile.charTimeoutExtraMs);
    }
    m_uart.SetSettings(port, baud, dataBits, stopBits);
    if (m_profile.reopenOnNewSettings && m_uart.IsOpen()) {
        ClosePort(false);
        OpenPort(false);
    }
    return true;
}

int CXmodem::CharTimeoutMs() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_charTimeoutMs;
}

int CXmodem::OpenPort(bool showMessages)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_shutdown)
            return 0;
    }
    return m_uart.Open(showMessages, [this](const uint8_t *data, int32_t length) { OnReceive(data, length); });
}

int CXmodem::ClosePort(bool showMessages)
{
    return m_uart.Close(showMessages);
}

// --- what the reader hands over ---------------------------------------------

void CXmodem::OnReceive(const uint8_t *data, int32_t length)
{
    std::unique_lock<std::mutex> hold(m_lock);
    ++m_receiving;
    m_fifo.Append(data, static_cast<size_t>(length), m_taker);
    if (ForWorker()) {
        if (m_task == Task::Monitor && (m_flags & FLAG_CAN)) {
            // A monitor has no step to wait for: the other side's CAN is
            // reported at once, on this thread.
            m_readerReporting = std::this_thread::get_id();
            CancelMonitor(hold);
            m_readerReporting = {};
        } else {
            Wake();
        }
    }
    --m_receiving;
    m_changed.notify_all();
}

// The receive handler: takes waiting bytes one by one for the active task
// until one of them is for the worker; the rest wait for the worker's next
// step, or for the next task. Runs under the lock.
size_t CXmodem::TakeForTask(const uint8_t *bytes, size_t count)
{
    // A task that reports its end takes nothing more: the bytes are the
    // next task's.
    if (m_ending)
        return 0;
    size_t taken = 0;
    if (m_task == Task::Send) {
        while (taken < count && !(m_flags & FLAG_ANSWERS)) {
            switch (bytes[taken++]) {
            case XMODEM_ACK: m_flags |= FLAG_ACK; break;
            case XMODEM_NAK: m_flags |= FLAG_NAK; break;
            case XMODEM_CRC_START: m_flags |= FLAG_CRC; break;
            case XMODEM_CAN:
                m_flags |= FLAG_CAN;
                SetDeadline(std::nullopt);
                break;
            case XMODEM_KEEP_ALIVE: // the receiver asks for more time
                SetDeadline(milliseconds(m_profile.keepAliveExtensionMs));
                break;
            default: // no answer of a receiver: line noise
                break;
            }
        }
    } else if (m_task == Task::Monitor) {
        while (taken < count && !m_monitorTrigger && !(m_flags & FLAG_CAN)) {
            uint8_t byte = bytes[taken++];
            if (m_monitorChar < 0 || byte == m_monitorChar || byte == XMODEM_NAK)
                m_monitorTrigger = byte;
            else if (byte == XMODEM_CAN)
                m_flags |= FLAG_CAN;
        }
    }
    return taken;
}

// True when what the handler took waits for the worker.
bool CXmodem::ForWorker() const
{
    if (m_ending)
        return false;
    if (m_task == Task::Send)
        return (m_flags & FLAG_ANSWERS) != 0;
    if (m_task == Task::Monitor)
        return m_monitorTrigger || (m_flags & FLAG_CAN);
    return false;
}

bool CXmodem::HandleFifo()
{
    m_fifo.Offer(m_taker);
    return ForWorker();
}

void CXmodem::Wake()
{
    m_wakeups = std::min(m_wakeups + 1, kWakeupsMax);
    m_changed.notify_all();
}

void CXmodem::SetDeadline(std::optional<milliseconds> fromNow)
{
    if (fromNow)
        m_deadline = Clock::now() + *fromNow;
    else
        m_deadline.reset();
    // The worker may be waiting for the old one.
    m_changed.notify_all();
}

bool CXmodem::DeadlinePassed() const
{
    return m_deadline && Clock::now() >= *m_deadline;
}

// --- the worker -------------------------------------------------------------

void CXmodem::RunWorker()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_terminate) {
        while (!m_terminate && m_wakeups == 0 && !DeadlinePassed()) {
            if (m_deadline)
                m_changed.wait_until(hold, *m_deadline);
            else
                m_changed.wait(hold);
        }
        if (m_terminate)
            break;
        if (m_wakeups > 0)
            --m_wakeups;
        if (DeadlinePassed()) {
            m_deadline.reset();
            m_flags |= FLAG_DEADLINE;
        }
        while (!m_terminate && Step(hold)) {
        }
    }
}

bool CXmodem::OnWorker() const
{
    return std::this_thread::get_id() == m_workerId;
}

bool CXmodem::TakeSendInput(SendInput *input)
{
    static const struct {
        uint16_t flag;
        SendInput input;
    } order[] = {
        {FLAG_DEADLINE, SendInput::Deadline}, {FLAG_CAN, SendInput::RemoteCancel},
        {FLAG_ABORT, SendInput::Abort},        {FLAG_ACK, SendInput::Ack},
        {FLAG_NAK, SendInput::Nak},          {FLAG_CRC, SendInput::CrcStart},
    };
    for (const auto &entry : order) {
        if (m_flags & entry.flag) {
            m_flags &= static_cast<uint16_t>(~entry.flag);
            *input = entry.input;
            return true;
        }
    }
    return false;
}

// One step of the active task; false when there was nothing to do.
bool CXmodem::Step(std::unique_lock<std::mutex> &hold)
{
    HandleFifo();
    if (m_task == Task::Send) {
        SendInput input;
        if (!TakeSendInput(&input))
            return false;
        Carry(hold, m_send.Feed(input));
        return true;
    }
    if (m_task != Task::Monitor || m_ending)
        return false;
    if (m_flags & FLAG_CAN) {
        // Found among the bytes that came before the monitor was armed.
        CancelMonitor(hold);
        return true;
    }
    if (!m_monitorTrigger)
        return false;
    if (!m_continuation) {
        HandOverArrival(hold);
        return true;
    }
    uint8_t trigger = *m_monitorTrigger;
    Continuation continuation = std::move(m_continuation);
    EndTask();
    ++m_carrying;
    ++m_continuing;
    hold.unlock();
    continuation(trigger);
    hold.lock();
    --m_continuing;
    --m_carrying;
    m_changed.notify_all();
    return true;
}

// The end of MonitorArrival's monitor: the byte that came and whatever came
// with it go to the callback as the task's last report.
void CXmodem::HandOverArrival(std::unique_lock<std::mutex> &hold)
{
    std::vector<uint8_t> bytes(1 + FIFO_SIZE);
    bytes[0] = *m_monitorTrigger;
    bytes.resize(1 + m_fifo.MoveOut(bytes.data() + 1));
    SendAction arrived;
    arrived.report = XMODEM_MSG_DATA;
    arrived.ends = true;
    Carry(hold, arrived, &bytes);
}

void CXmodem::CancelMonitor(std::unique_lock<std::mutex> &hold)
{
    m_flags &= static_cast<uint16_t>(~FLAG_CAN);
    SendAction cancelled;
    cancelled.report = XMODEM_MSG_REMOTE_CANCEL;
    cancelled.ends = true;
    Carry(hold, cancelled);
}

// Puts an action of the active task on the line and reports it, with the
// handed-over bytes when there are any; the lock is let go meanwhile, and the
// engine counts as busy until the last callback is back.
void CXmodem::Carry(std::unique_lock<std::mutex> &hold, const SendAction &action,
                    const std::vector<uint8_t> *handOver)
{
    if (action.timer == SendTimer::Clear)
        SetDeadline(std::nullopt);
    else if (action.timer == SendTimer::BlockAnswer)
        SetDeadline(milliseconds(m_profile.blockAnswerMs));
    const int task = m_taskNumber;
    const CallBackFun cb = m_taskCallBack;
    uint8_t line[XMODEM_BLOCK_MAX];
    size_t lineLength = 0;
    if (action.line == SendLine::Block) {
        lineLength = m_send.BlockLength();
        std::memcpy(line, m_send.Block(), lineLength);
    } else if (action.line == SendLine::Eot) {
        line[lineLength++] = XMODEM_EOT;
    }
    m_ending = action.ends;
    ++m_carrying;
    const bool fileEndFirst = action.fileDone && m_profile.fileEndBeforeTaskEnd;
    hold.unlock();
    if (action.line == SendLine::Cancel)
        WriteCancel();
    else if (lineLength > 0)
        WriteLine(line, lineLength);
    if (handOver)
        Deliver(cb, action.report, static_cast<int32_t>(handOver->size()), handOver->data());
    else if (action.report >= 0)
        Deliver(cb, action.report, action.report == XMODEM_MSG_DATA ? 1024 : 0);
    if (fileEndFirst)
        Deliver(cb, m_profile.fileEndCode);
    hold.lock();
    // A callback may have ended the task (Shutdown, EndMonitor) meanwhile.
    if (action.ends && m_taskNumber == task && m_task != Task::Idle) {
        EndTask();
        hold.unlock();
        Deliver(cb, XMODEM_MSG_END);
        if (action.fileDone && !m_profile.fileEndBeforeTaskEnd)
            Deliver(cb, m_profile.fileEndCode);
        hold.lock();
    }
    --m_carrying;
    m_changed.notify_all();
}

void CXmodem::EndTask()
{
    m_task = Task::Idle;
    m_flags = 0;
    m_deadline.reset();
    m_ending = false;
    m_monitorTrigger.reset();
    m_continuation = nullptr;
    m_sendKeep.reset();
    m_changed.notify_all();
}

bool CXmodem::Busy() const
{
    return m_task != Task::Idle || m_carrying > 0;
}

void CXmodem::Deliver(CallBackFun cb, int32_t msg, int32_t length, const uint8_t *data)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_terminate || !cb)
            return;
    }
    cb(msg, data, length);
}

void CXmodem::WriteLine(const uint8_t *bytes, size_t length)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_terminate)
            return;
    }
    m_uart.Write(bytes, static_cast<int32_t>(length));
}

void CXmodem::WriteCancel()
{
    const uint8_t cancel[] = {XMODEM_CAN, XMODEM_CAN};
    WriteLine(cancel, sizeof cancel);
}

// --- starting tasks ---------------------------------------------------------

int CXmodem::SendEx(CallBackFun cb, const uint8_t *data, int32_t length, int mode, int startTimeoutMs)
{
    if (!UART_CHECK(cb && data && 0 < length))
        return 0;
    return StartSend(cb, data, static_cast<size_t>(length), mode == 1 ? 1024 : 128, startTimeoutMs, nullptr);
}

int CXmodem::StartSend(CallBackFun cb, const uint8_t *data, size_t length, size_t blockSize, int startTimeoutMs,
                       std::shared_ptr<const std::vector<uint8_t>> keep)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_shutdown || m_task != Task::Idle) {
        if (m_profile.reportErrors)
            UartReport("SendEx Failure: %s", m_shutdown ? "the XMODEM engine has been shut down" : "a task is active");
        return 0;
    }
    // Taken, but not yet for the worker or the handler: BEGIN comes first.
    m_task = Task::Starting;
    const int task = ++m_taskNumber;
    m_taskCallBack = cb;
    m_sendKeep = std::move(keep);
    m_send.Start(data, length, blockSize);
    m_startingThread = std::this_thread::get_id();
    hold.unlock();
    Deliver(cb, XMODEM_MSG_BEGIN);
    hold.lock();
    m_startingThread = {};
    if (m_task != Task::Starting || m_taskNumber != task)
        return task; // ended from inside the callback
    if (m_shutdown) {
        EndTask();
        return 0;
    }
    m_task = Task::Send;
    int startMs = m_profile.fixedStartTimeoutMs > 0 ? m_profile.fixedStartTimeoutMs : startTimeoutMs;
    SetDeadline(milliseconds(startMs));
    HandleFifo();
    Wake();
    return task;
}

int CXmodem::Monitor(int character, CallBackFun cb, Continuation continuation)
{
    if (!UART_CHECK(-1 <= character && 255 >= character && continuation))
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    return ArmMonitor(character, cb, std::move(continuation));
}

int CXmodem::MonitorArrival(CallBackFun cb)
{
    if (!UART_CHECK(cb))
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    // A continuation on its way to the next task (the header flow) counts
    // as a task here: no monitor may slip in between its steps.
    if (m_continuing > 0)
        return 0;
    return ArmMonitor(-1, cb, nullptr);
}

// Under the lock.
int CXmodem::ArmMonitor(int character, CallBackFun cb, Continuation continuation)
{
    if (m_shutdown || m_task != Task::Idle)
        return 0;
    m_task = Task::Monitor;
    ++m_taskNumber;
    m_taskCallBack = cb;
    m_monitorChar = character;
    m_continuation = std::move(continuation);
    if (HandleFifo())
        Wake();
    return 1;
}

int CXmodem::MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length, CallBackFun cb)
{
    if (!UART_CHECK(cb && (XMODEM_CRC_START != ch || block0) && 0 <= length && (0 == length || data)))
        return 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (block0) {
            m_block0.emplace();
            std::memcpy(m_block0->data(), block0, XMODEM_BLOCK0_SIZE);
        }
        if (length > 0)
            m_dataCopy = std::make_shared<const std::vector<uint8_t>>(data, data + length);
        m_flowCallBack = cb;
    }
    if (ch == XMODEM_CRC_START)
        return Monitor(ch, cb, [this](uint8_t) { SendHeader(); });
    return Monitor(ch, cb, [this](uint8_t) { SendFileCopy(); });
}

// Continuation A: the header block as the caller built it, then its answer;
// a header without a file name ends the batch.
void CXmodem::SendHeader()
{
    std::array<uint8_t, XMODEM_BLOCK0_SIZE> header;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        header = *m_block0;
        m_headerNaks = 0;
    }
    if (header[3] != 0) {
        PutHeader(header);
        return;
    }
    WriteLine(header.data(), header.size());
    std::this_thread::sleep_for(kBatchEndWait);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_dataCopy.reset();
    }
    Shutdown();
}

void CXmodem::PutHeader(const std::array<uint8_t, XMODEM_BLOCK0_SIZE> &header)
{
    WriteLine(header.data(), header.size());
    CallBackFun cb;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        cb = m_flowCallBack;
    }
    Monitor(XMODEM_ACK, cb, [this](uint8_t trigger) { OnHeaderAnswer(trigger); });
}

// The receiver's ACK of the header starts the file (continuation B); its NAK
// asks for the header again.
void CXmodem::OnHeaderAnswer(uint8_t trigger)
{
    if (trigger != XMODEM_NAK) {
        SendFileCopy();
        return;
    }
    std::array<uint8_t, XMODEM_BLOCK0_SIZE> header;
    CallBackFun cb;
    bool giveUp;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        giveUp = ++m_headerNaks >= XMODEM_RETRY_LIMIT;
        header = *m_block0;
        cb = m_flowCallBack;
    }
    if (!giveUp) {
        PutHeader(header);
        return;
    }
    WriteCancel();
    Deliver(cb, XMODEM_MSG_RETRYOVER);
    Deliver(cb, XMODEM_MSG_END);
}

// Continuation B: the file of the flow.
void CXmodem::SendFileCopy()
{
    std::shared_ptr<const std::vector<uint8_t>> data;
    CallBackFun cb;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        data = m_dataCopy;
        cb = m_flowCallBack;
    }
    if (!data) {
        if (m_profile.reportErrors)
            UartReport("SendEx Failure: MonitorChar was given no file to send");
        return;
    }
    StartSend(cb, data->data(), data->size(), 1024, kFlowStartTimeoutMs, data);
}

// --- the rest of the interface ----------------------------------------------

int CXmodem::Abort()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return AbortTask();
}

// A send goes on to its end with CAN on the line; a monitor just ends.
int CXmodem::AbortTask()
{
    if (m_task == Task::Idle)
        return 0;
    if (m_task == Task::Monitor) {
        if (!m_ending) // else it is reporting the other side's CAN
            EndTask();
        return 1;
    }
    m_deadline.reset();
    m_flags |= FLAG_ABORT;
    Wake();
    return 1;
}

bool CXmodem::TaskActive() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_task != Task::Idle || m_continuing > 0;
}

void CXmodem::EndMonitor()
{
    std::lock_guard<std::mutex> hold(m_lock);
    EndTask();
}

bool CXmodem::WriteRaw(const uint8_t *data, int32_t length)
{
    return m_uart.Write(data, length);
}

int32_t CXmodem::ReadFifo(uint8_t *buffer)
{
    if (!UART_CHECK(buffer))
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int32_t>(m_fifo.MoveOut(buffer));
}

void CXmodem::Shutdown()
{
    std::unique_lock<std::mutex> hold(m_lock);
    const std::thread::id self = std::this_thread::get_id();
    const bool inCallback = OnWorker() || self == m_startingThread || self == m_readerReporting;
    if (!m_shutdown) {
        m_shutdown = true; // no task starts from here on
        if (inCallback) {
            // The task cannot be waited for, so it ends here, with CAN when
            // a send was under way.
            const bool cancel = m_task == Task::Send && !m_ending;
            EndTask();
            hold.unlock();
            if (cancel)
                WriteCancel();
            hold.lock();
        } else {
            AbortTask();
            m_changed.wait(hold, [this] { return !Busy(); });
        }
        hold.unlock();
        m_uart.Close(false);
        hold.lock();
        m_terminate = true;
        m_changed.notify_all();
    }
    if (inCallback)
        return; // the worker ends once the callback is back
    // A reader that shut the engine down from its callback may still be on
    // its way out of this object; it is joined too, so that no thread of the
    // engine is left once this returns.
    m_changed.wait(hold, [this] { return m_receiving == 0; });
    hold.unlock();
    JoinRetiredReaders();
    std::lock_guard<std::mutex> joining(m_joinLock);
    if (m_worker.joinable())
        m_worker.join();
}
