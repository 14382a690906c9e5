// Test support for sending the PC's changes: a known user's run (as for
// storing), the blocks the data layer hands out copied as the state machine
// copies them, and a record's id read from its image.
#ifndef SYNC_TESTS_SENDTESTSUPPORT_H
#define SYNC_TESTS_SENDTESTSUPPORT_H

#include "sync/tests/ApplyTestSupport.h"

#include "platform/byteorder.h"

// What one SyncGetFromPC gave: its result, the length it left (preset to a
// value no call gives) and a copy of the block when there was one.
struct Sent {
    int result;
    uint32_t length;
    Bytes block;
};

inline constexpr uint32_t kUntouchedLength = 0xDEADBEEF;

class SendTest : public ApplyTest {
protected:
    Sent Get(uint16_t table, uint32_t kind)
    {
        Sent sent{0, kUntouchedLength, {}};
        const uint8_t *block = nullptr;
        sent.result = SyncGetFromPC(&sent.length, &block, table, kind);
        if (sent.result == 1)
            sent.block.assign(block, block + sent.length);
        return sent;
    }

    // The id of a record image of the table.
    static uint32_t ImageID(int module, const Bytes &image)
    {
        return GetBE32(image.data() + 2 * size_t(FindPIMModule(module)->wFieldCount));
    }

    // Sends every record of a kind as the state machine does, each
    // acknowledged; the ids in the order sent.
    std::vector<uint32_t> SendAllOfKind(int module, uint32_t kind)
    {
        std::vector<uint32_t> ids;
        for (Sent sent = Get(uint16_t(module), kind); sent.result == 1; sent = Get(uint16_t(module), kind)) {
            ids.push_back(ImageID(module, sent.block));
            EXPECT_EQ(SyncGetOK(uint16_t(module), kind), 1);
            if (ids.size() > 0xFFFF)
                break;
        }
        return ids;
    }
};

#endif
