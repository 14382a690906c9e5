#include "clib/uart/ttydevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

bool SpeedOf(int baud, speed_t *speed)
{
    static const struct { int baud; speed_t speed; } rates[] = {
        {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    for (const auto &rate : rates) {
        if (rate.baud == baud) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

bool SizeOf(int dataBits, tcflag_t *size)
{
    switch (dataBits) {
    case 5: *size = CS5; return true;
    case 6: *size = CS6; return true;
    case 7: *size = CS7; return true;
    case 8: *size = CS8; return true;
    default: return false;
    }
}

bool SetRawLine(int fd, int baud, int dataBits, int stopBits)
{
    speed_t speed;
    tcflag_t size;
    if (!SpeedOf(baud, &speed) || !SizeOf(dataBits, &size) || (stopBits != 1 && stopBits != 2)) {
        errno = EINVAL;
        return false;
    }
    termios line;
    if (tcgetattr(fd, &line) != 0)
        return false;
    cfmakeraw(&line);
    // The handheld's cable carries no handshake lines and XON/XOFF are data.
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    line.c_cflag |= size | CLOCAL | CREAD;
    if (stopBits == 2)
        line.c_cflag |= CSTOPB;
    // The reader waits in poll, which then wakes at the first byte.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0)
        return false;
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        return false;
    return tcflush(fd, TCIOFLUSH) == 0;
}

} // namespace

int TtyOpen(const char *device, int baud, int dataBits, int stopBits)
{
    // Non-blocking: a port whose carrier is down must not hang the open.
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    bool ok = isatty(fd);
    if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            errno = EBUSY;
        ok = false;
    }
    ok = ok && ioctl(fd, TIOCEXCL) == 0 && SetRawLine(fd, baud, dataBits, stopBits);
    if (!ok) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int TtyWaitUntil(int fd, short events, SerialClock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SerialClock::now());
        if (left.count() <= 0)
            return 0;
        pollfd wait = {fd, events, 0};
        int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0)
            return wait.revents;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}

std::chrono::milliseconds TtyDrainLimit(size_t byteCount, int baud)
{
    const long long lineMs = static_cast<long long>(byteCount) * 10 * 1000 / std::max(baud, 1);
    return std::chrono::milliseconds(2 * lineMs + 1000);
}

namespace {

// The line did not take the bytes in time: what is left of them goes.
bool GiveUpWrite(int fd)
{
    tcflush(fd, TCOFLUSH);
    errno = ETIMEDOUT;
    return false;
}

} // namespace

bool TtyWrite(int fd, const void *data, size_t len, int baud)
{
    const SerialClock::time_point deadline = SerialClock::now() + TtyDrainLimit(len, baud);
    const uint8_t *next = static_cast<const uint8_t *>(data);
    while (len > 0) {
        ssize_t written = write(fd, next, len);
        if (written > 0) {
            next += written;
            len -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The driver's queue is full: wait until it takes more.
        int ready = TtyWaitUntil(fd, POLLOUT, deadline);
        if (ready < 0)
            return false;
        if (ready == 0)
            return GiveUpWrite(fd);
        if (!(ready & POLLOUT) && (ready & (POLLERR | POLLHUP | POLLNVAL))) {
            errno = EIO;
            return false;
        }
    }
    // tcdrain could wait for ever on a stalled line: watch the output queue
    // instead, looking again when its bytes should have gone out.
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0)
            return false;
        if (queued <= 0)
            return true;
        SerialClock::time_point now = SerialClock::now();
        if (now >= deadline)
            return GiveUpWrite(fd);
        auto lineTime = std::chrono::microseconds(static_cast<long long>(queued) * 10 * 1000000 / std::max(baud, 1));
        std::this_thread::sleep_until(std::min(deadline, now + std::max<SerialClock::duration>(lineTime, std::chrono::milliseconds(1))));
    }
}

void TtyClose(int fd)
{
    // Writes have drained or failed (and discarded their rest), so only
    // unread input is left to go; flushing output too would, on a
    // pseudo-terminal, eat bytes already on their way to the far end.
    tcflush(fd, TCIFLUSH);
    // The exclusive flag lives on in the terminal while another descriptor
    // (a pseudo-terminal's master) keeps it: clear it for the next opener.
    ioctl(fd, TIOCNXCL);
    close(fd);
}
