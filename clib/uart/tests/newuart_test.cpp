// The XMODEM engine's port layer on a pseudo-terminal: its line settings,
// its messages, and writes and closes.
#include "clib/uart/NewUart.h"

#include "testsupport/PseudoLine.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <termios.h>

namespace {

using namespace std::chrono_literals;

// Gathers what the port's reader delivers, so that a test can wait for it; the lock guards bytes
// between the two.
struct Chunks {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;

    // The returned function holds a pointer to this object, which must therefore outlive every
    // port opened with it. The fixture ensures this: received is its member, while each NewUart is
    // local to a test body.
    TtyReader::Receive Receiver()
    {
        return [this](const uint8_t *data, int32_t length) {
            std::lock_guard<std::mutex> hold(lock);
            bytes.insert(bytes.end(), data, data + length);
            changed.notify_all();
        };
    }

    // count is the total since the object was made, as bytes is never emptied. Returns false if
    // fewer have come after 10 seconds.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, 10s, [&] { return bytes.size() >= count; });
    }
};

class NewUartLine : public ::testing::Test {
protected:
    // Port 7 is COM8, since ports count from 0.
    void SetUp() override { config.PointPort(7, line.device()); }

    TestFolders config;
    PseudoLine line;
    Chunks received;
};

TEST_F(NewUartLine, LineIsSetAsAskedWithNoParityWhateverItWas)
{
    const struct {
        int baud, dataBits, stopBits;
        speed_t speed;
        tcflag_t size;
        tcflag_t stop;
    } cases[] = {
        {57600, 8, 1, B57600, CS8, 0},
        {115200, 7, 2, B115200, CS7, CSTOPB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baud);
        // Whatever the line was set to before.
        termios before;
        ASSERT_EQ(tcgetattr(line.slave(), &before), 0);
        // Turns on what the opening must clear; the first case, with 1 stop bit, fails if CSTOPB
        // survives.
        before.c_cflag |= PARENB | PARODD | CMSPAR | CSTOPB;
        ASSERT_EQ(tcsetattr(line.slave(), TCSANOW, &before), 0);

        // Lives for one pass only, so the next case can open the same port, which is held
        // exclusively.
        NewUart uart(7, c.baud, c.dataBits, c.stopBits);
        ASSERT_EQ(uart.Open(false, received.Receiver()), 1) << "COM8 is the last port";
        termios seen;
        // Line settings belong to the terminal, not the descriptor, so the slave shows what the
        // port has set.
        ASSERT_EQ(tcgetattr(line.slave(), &seen), 0);
        EXPECT_EQ(cfgetospeed(&seen), c.speed);
        // A pseudo-terminal always carries 8 bits with no parity bit; only
        // the odd-parity flag shows what was left of the earlier setting.
        if (c.dataBits == 8) {
            EXPECT_EQ(seen.c_cflag & CSIZE, c.size);
        }
        EXPECT_EQ(seen.c_cflag & CSTOPB, c.stop);
        EXPECT_EQ(seen.c_cflag & (PARENB | PARODD | CMSPAR), 0u);
    }
}

TEST_F(NewUartLine, MessagesOnlyWhenAsked)
{
    NewUart uart(7, 57600, 8, 1);
    // The order matters: every case acts on the state the one before it left in the same uart.
    const struct {
        const char *what;
        std::function<int()> call;
        int result;
        const char *message; // with messages asked for
    } cases[] = {
        {"closing a closed port", [&] { return uart.Close(true); }, 0, "serrin: NewUart Error: COM has not Openned!\n"},
        {"opening", [&] { return uart.Open(true, received.Receiver()); }, 1, ""},
        {"opening again", [&] { return uart.Open(true, received.Receiver()); }, 0,
         "serrin: NewUart Error: COM has been Openned!\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(), c.result);
        // Compares the whole output, so an opening that succeeds must print nothing even with
        // messages on.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // The refused second opening left the port as it was.
    line.Send({0x43});
    // The byte arriving shows that the first opening's reader still runs; the write after it tests
    // the other direction.
    ASSERT_TRUE(received.WaitFor(1));
    const uint8_t byte = 0x06;
    EXPECT_TRUE(uart.Write(&byte, 1));
    EXPECT_EQ(line.Receive(1), std::vector<uint8_t>{byte});

    testing::internal::CaptureStderr();
    EXPECT_EQ(uart.Close(false), 1);
    // The second close finds the port closed and returns 0, the failure that would print a message
    // if asked.
    EXPECT_EQ(uart.Close(false), 0);
    EXPECT_EQ(uart.Open(false, received.Receiver()), 1) << "a closed port opens again";
    EXPECT_EQ(uart.Open(false, received.Receiver()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "silent without messages";
}

TEST_F(NewUartLine, MissingDeviceIsRefused)
{
    // Points COM8 away from the fixture's line to a path where no device exists.
    config.PointPort(7, (config.path() / "no-such-port").string());
    NewUart uart(7, 57600, 8, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(uart.Open(false, received.Receiver()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(uart.Open(true, received.Receiver()), 0);
    std::string shown = testing::internal::GetCapturedStderr();
    // Only the start is compared, as the device path and the system's error text follow it.
    EXPECT_EQ(shown.rfind("serrin: NewUart Error: COM can not open! (COM8, ", 0), 0u) << shown;

    // Beyond COM8, and writes on a closed port.
    testing::internal::CaptureStderr();
    // 8 is the first number out of range, so Open stops at its check, before it tries a device.
    NewUart beyond(8, 57600, 8, 1);
    EXPECT_EQ(beyond.Open(true, received.Receiver()), 0);
    const uint8_t byte = 0x15;
    // Both openings of uart failed, so this write meets a closed port.
    EXPECT_FALSE(uart.Write(&byte, 1));
    shown = testing::internal::GetCapturedStderr();
    // The expected text is the condition in NewUart::Open as written there; rewording that
    // condition means changing this line too.
    EXPECT_NE(shown.find("Assertion failed: 0 <= port && NEWUART_PORT_TOTAL > port && receive"), std::string::npos)
        << shown;
}

TEST_F(NewUartLine, NewSettingsTakeEffectAtTheNextOpening)
{
    PseudoLine other;
    // A second line on COM3 (port 2) lets the test tell which device a byte went to.
    config.PointPort(2, other.device());
    NewUart uart(7, 57600, 8, 1);
    ASSERT_EQ(uart.Open(false, received.Receiver()), 1);
    // Called while COM8 is open, so the values are only stored for now.
    uart.SetSettings(2, 115200, 8, 1);
    const uint8_t byte = 0x21;
    ASSERT_TRUE(uart.Write(&byte, 1));
    EXPECT_EQ(line.Receive(1), std::vector<uint8_t>{byte}) << "still on COM8";
    // Needed before the new settings can apply, as Open refuses a port that is already open.
    ASSERT_EQ(uart.Close(false), 1);
    ASSERT_EQ(uart.Open(false, received.Receiver()), 1);
    ASSERT_TRUE(uart.Write(&byte, 1));
    EXPECT_EQ(other.Receive(1), std::vector<uint8_t>{byte}) << "now on COM3";
    termios seen;
    ASSERT_EQ(tcgetattr(other.slave(), &seen), 0);
    // The speed shows that the whole set was taken over, not just the port number.
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B115200));
}

} // namespace
