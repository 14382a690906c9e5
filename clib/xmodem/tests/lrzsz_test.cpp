// The XMODEM engine against Debian's lrzsz receivers behind socat: the files
// they write are the proof.
#include "clib/xmodem/xmodem.h"

#include "clib/xmodem/tests/callbacklog.h"
#include "testsupport/FileBytes.h"
#include "testsupport/LrzszPeer.h"
#include "testsupport/TestFolders.h"
#include "testsupport/XmodemReceiver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    return bytes;
}

// A YMODEM header block as the sync program builds it: the name, its NUL,
// the size in decimal, zeros, and the CRC-16 of the 128 bytes.
std::vector<uint8_t> Header(const std::string &name, size_t size)
{
    std::vector<uint8_t> block(XMODEM_BLOCK0_SIZE, 0);
    block[0] = 0x01;
    block[1] = 0x00;
    block[2] = 0xFF;
    if (!name.empty()) {
        std::string info = name + '\0' + std::to_string(size);
        std::memcpy(block.data() + 3, info.data(), info.size());
    }
    uint16_t crc = XmodemReceiver::Crc16(block.data() + 3, 128);
    block[131] = static_cast<uint8_t>(crc >> 8);
    block[132] = static_cast<uint8_t>(crc & 0xFF);
    return block;
}

class LrzszReceiver : public ::testing::Test {
protected:
    void SetUp() override { g_callbacks.Reset(); }

    void TearDown() override
    {
        engine.Shutdown();
        g_callbacks.Reset();
    }

    // Opens the engine's port on the peer's line, which starts the receiver.
    void Connect(const LrzszPeer &peer)
    {
        config.PointPort(0, peer.device());
        ASSERT_EQ(engine.OpenPort(false), 1);
    }

    TestFolders config;
    CXmodem engine;
};

TEST_F(LrzszReceiver, XmodemFileArrivesWhole)
{
    const struct {
        const char *command;
        bool crc;
    } cases[] = {
        {"rx -c -b recv.bin", true},
        {"rx -b recv.bin", false},
    };
    std::vector<uint8_t> data = Pattern(3000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        g_callbacks.Reset();
        TempFolder folder;
        LrzszPeer peer(folder.path(), c.command);
        Connect(peer);
        ASSERT_GT(engine.SendEx(Record, data.data(), 3000, 1, 11000), 0);
        ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE)) << peer.Log();
        EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
        EXPECT_EQ(engine.ClosePort(false), 1);

        std::vector<uint8_t> got = ReadBytes(peer.out() / "recv.bin");
        ASSERT_EQ(got.size(), 3072u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin())) << "cmp -n 3000";
        EXPECT_TRUE(std::all_of(got.begin() + 3000, got.end(), [](uint8_t b) { return b == 0x1A; }));
    }
}

TEST_F(LrzszReceiver, YmodemBatchOfOneFileArrivesByteIdentical)
{
    TempFolder folder;
    LrzszPeer peer(folder.path(), "rb -b");
    Connect(peer);
    std::vector<uint8_t> data = Pattern(3000);
    std::vector<uint8_t> header = Header("app.bin", data.size()), end = Header("", 0);
    // As the sync program chains its batch: the closing header is armed
    // from FILE_DONE, and the engine shuts down after sending it.
    g_callbacks.SetHook([&](int32_t code) {
        if (code == XMODEM_MSG_FILE_DONE)
            engine.MonitorChar('C', end.data(), nullptr, 0, Record);
    });
    ASSERT_EQ(engine.MonitorChar('C', header.data(), data.data(), static_cast<int32_t>(data.size()), Record), 1);
    ASSERT_TRUE(g_callbacks.WaitForCode(XMODEM_MSG_FILE_DONE)) << peer.Log();
    EXPECT_EQ(peer.WaitForExit(), 0) << peer.Log();
    EXPECT_EQ(ReadBytes(peer.out() / "app.bin"), data);
    EXPECT_EQ(FolderEntries(peer.out()), std::vector<std::string>{"app.bin"});
    std::vector<int32_t> codes = g_callbacks.Codes();
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3, 3, 3, 10, 13}));
}

} // namespace
