#include "clib/uart/ttyreader.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// What the thread keeps after its owner is gone: a stop from inside the
// receive function may free the owner while the thread is still in the call.
struct TtyReader::Shared {
    int fd = -1;
    int wakeFd = -1;
    Receive receive;
    std::atomic<bool> stop{false};

    ~Shared()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }
};

namespace {

std::mutex g_retiredLock;
// Never destroyed: a thread may still be retired while the process exits.
std::vector<std::thread> &Retired()
{
    static auto *retired = new std::vector<std::thread>;
    return *retired;
}

void Retire(std::thread thread)
{
    std::lock_guard<std::mutex> hold(g_retiredLock);
    Retired().push_back(std::move(thread));
}

} // namespace

void TtyReader::ReadUntilStopped(std::shared_ptr<Shared> shared)
{
    std::vector<uint8_t> buffer(RECEIVED_QUEUE_SIZE);
    pollfd waits[2] = {{shared->fd, POLLIN, 0}, {shared->wakeFd, POLLIN, 0}};
    while (!shared->stop.load()) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0 || shared->stop.load())
            return;
        short events = waits[0].revents;
        if (events & POLLIN) {
            ssize_t got = read(shared->fd, buffer.data(), buffer.size() - 1);
            if (got > 0) {
                buffer[got] = 0;
                shared->receive(buffer.data(), static_cast<int32_t>(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return; // end of file or EIO: the line is gone
        }
        if (events & (POLLHUP | POLLERR | POLLNVAL))
            return;
    }
}

TtyReader::~TtyReader()
{
    Stop();
}

bool TtyReader::Start(int fd, Receive receive)
{
    Stop();
    JoinRetiredReaders();
    auto shared = std::make_shared<Shared>();
    shared->fd = fd;
    shared->receive = std::move(receive);
    shared->wakeFd = eventfd(0, EFD_CLOEXEC);
    if (shared->wakeFd < 0)
        return false;
    try {
        m_thread = std::thread(ReadUntilStopped, shared);
    } catch (const std::system_error &error) {
        errno = error.code().value();
        return false;
    }
    // Seen in ps, top and the debugger, beside the caller's threads.
    pthread_setname_np(m_thread.native_handle(), "serial reader");
    m_shared = std::move(shared);
    return true;
}

void TtyReader::Stop()
{
    if (!m_thread.joinable())
        return;
    m_shared->stop.store(true);
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Inside the receive function: the thread ends when it returns.
        Retire(std::move(m_thread));
    } else {
        uint64_t one = 1;
        while (write(m_shared->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    m_shared.reset();
}

void JoinRetiredReaders()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> hold(g_retiredLock);
        auto &retired = Retired();
        for (auto it = retired.begin(); it != retired.end();) {
            if (it->get_id() == std::this_thread::get_id()) {
                ++it;
            } else {
                ended.push_back(std::move(*it));
                it = retired.erase(it);
            }
        }
    }
    // Outside the lock: a retired thread may still be finishing a receive
    // call that itself opens or closes a port.
    for (auto &thread : ended)
        thread.join();
}
