// The walk over a DeletedTable's sections: which sections the PC takes,
// on blocks built byte by byte, the damaged ones included.
#include "sync/DeletedTable.h"

#include "testsupport/HandheldUnits.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A section taken: kind, offset of its entries in the block, count.
struct Taken {
    uint16_t kind;
    // Kept as a distance from the block's start, so that expected values can be written down; a
    // pointer would differ from run to run.
    size_t offset;
    uint16_t count;
    bool operator==(const Taken &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Taken;
// failures then show the three numbers.
void PrintTo(const Taken &t, std::ostream *out)
{
    *out << "{" << t.kind << ", " << t.offset << ", " << t.count << "}";
}

std::vector<Taken> Walk(const Bytes &block)
{
    std::vector<Taken> taken;
    // The entries point into the block itself, which must outlive the walk; subtracting its start
    // gives the offset.
    for (const DeletedTableSection &s : ReadDeletedTable(block.data(), block.size()))
        taken.push_back({s.kind, size_t(s.entries - block.data()), s.count});
    return taken;
}

TEST(DeletedTableWalk, SectionsTakenAndSkipped)
{
    // Head 12, descriptor 12, three ids of 4: 36 bytes with the entries at 24.
    const Bytes ids = DeletedIdsBlock(1, {5, 9, 0x80000004});
    // Four descriptors put the first entries at 12 + 4 * 12 = 60. Two names of 20 bytes lead to
    // 100, the empty section adds nothing, and one currency of 32 leads to 132.
    const Bytes expense = DeletedTableBlock(
        3, {NamedSection(2, {{36, "A"}, {37, "B"}}), NamedSection(3, {}), CurrencySection({{33, "C", "$", "1"}}),
            NamedSection(8, {{2, "D"}})});
    struct WalkCase {
        const char *name;
        Bytes block;
        std::vector<Taken> taken;
    };
    // The values near 2^32 would wrap in 32-bit sums: offset 0xFFFFFFF8 plus 12 bytes gives 4, and
    // 24 plus length 0xFFFFFFF4 gives 12, both inside the block. A count of 0xFFFF still yields
    // the one descriptor that is there.
    const WalkCase cases[] = {
        {"deleted ids", ids, {{1, 24, 3}}},
        {"every list kind, an empty one too", expense, {{2, 60, 2}, {3, 100, 0}, {4, 100, 1}, {8, 132, 1}}},
        {"head only", Bytes(ids.begin(), ids.begin() + 12), {}},
        {"11 bytes", Bytes(ids.begin(), ids.begin() + 11), {}},
        {"no block", {}, {}},
        {"a count of 0xFFFF in 24 bytes", PatchedBE16(DeletedIdsBlock(1, {}), 2, 0xFFFF), {{1, 24, 0}}},
        {"a count of 0", PatchedBE16(ids, 2, 0), {}},
        {"the descriptor cut off", Bytes(ids.begin(), ids.begin() + 23), {}},
        {"the entries cut off", Bytes(ids.begin(), ids.begin() + 35), {}},
        {"an offset near 2^32", PatchedBE32(ids, 14, 0xFFFFFFF8), {}},
        {"a length near 2^32", PatchedBE32(ids, 18, 0xFFFFFFF4), {}},
        {"4 bytes for 4 entries of 20", DeletedTableBlock(3, {{2, 4, Bytes(4, 0)}}), {}},
        {"10 bytes for 3 entries", DeletedTableBlock(1, {{8, 3, Bytes(10, 0)}}), {}},
        {"length without count", DeletedTableBlock(1, {{1, 0, Bytes(4, 0)}}), {}},
        {"count without length", DeletedTableBlock(1, {{1, 1, {}}}), {}},
        {"kinds the PC does not use", DeletedTableBlock(1, {{0, 0, {}}, {6, 1, Bytes(4, 0)}, {9, 0, {}}}), {}},
        {"a section skipped, the next one taken",
         DeletedTableBlock(4, {{8, 2, Bytes(20, 0)}, NamedSection(8, {{3, "E"}})}), {{8, 56, 1}}},
        // The head's own sizes are not used.
        {"head sizes wrong", PatchedBE32(PatchedBE32(ids, 4, 0), 8, 0xFFFFFFFF), {{1, 24, 3}}},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(c.block), c.taken);
    }
}

} // namespace
