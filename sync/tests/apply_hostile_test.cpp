// Blocks that must change nothing: damaged or hostile ones from the link
// (answered 0, or 1 for a DeletedTable with nothing usable in it), and
// blocks the PC cannot store (answered -1). Every file stays as it was and
// no index file is left behind.
#include "sync/Function.h"

#include "sync/tests/ApplyTestSupport.h"

namespace {

// ID.dat as stored: the last PC id given out, 0x80000010, little-endian, then a word that goes
// with it. A block that used up an id would turn the first byte into 0x11 and show in the
// snapshot.
const Bytes kCounter = {0x10, 0x00, 0x00, 0x80, 0x01, 0x01};

// A size above the block's own would append zeros instead of cutting, so callers pass a smaller
// one.
Bytes Cut(Bytes block, size_t size)
{
    block.resize(size);
    return block;
}

struct HostileCase {
    std::string name;
    uint16_t table;
    uint32_t kind;
    Bytes block;
    int result;
};

class ApplyHostileTest : public ApplyTest {
protected:
    // A note table, an expense table, their logs, counters and lists.
    void MakeUserFiles()
    {
        MakeRecords(PIM_NOTE, {NoteImage(7, "Seven", 2), NoteImage(0x80000003, "Mine", 0)});
        // With these rows a handheld edit of 7 meets a PC edit, so applying it would touch the
        // records, the log and the counter together.
        MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}, {NEW_TABLE, 0x80000003}});
        WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, kCounter);
        // 5120 bytes are 256 slots of 20; the 800 bytes of the expense types below are 40 such
        // slots.
        WriteBytes(Module(PIM_NOTE) / GROUP_FILE_NAME, Bytes(5120, 0));
        MakeRecords(PIM_MONEY, {BareImage(PIM_MONEY, 5)});
        WriteBytes(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME, Bytes(800, 0x41));
    }

    // The snapshot is taken here, after the caller's preparations, so a case may start from
    // deliberately broken files. Index files are checked separately because one present both
    // before and after would leave the two snapshots equal.
    void ExpectUnchanged(const HostileCase &c)
    {
        SCOPED_TRACE(c.name);
        const Snapshot before = FolderSnapshot(user);
        EXPECT_EQ(Apply(c.table, c.kind, c.block), c.result);
        EXPECT_EQ(FolderSnapshot(user), before);
        EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    }
};

TEST_F(ApplyHostileTest, HostileBlocksChangeNothing)
{
    MakeUserFiles();
    // 28 bytes: a head of 12, one descriptor at 12 to 23 with its offset at 14 and its length at
    // 18, then the id at 24. The cuts and patches below aim at these places.
    const Bytes ids = DeletedIdsBlock(PIM_NOTE, {7});
    std::vector<HostileCase> cases;
    for (size_t size = 0; size < 12; ++size)
        cases.push_back({std::to_string(size) + " bytes", PIM_NOTE, DELETED_TABLE, Cut(ids, size), 1});
    // The values near 2^32 are picked to wrap in 32-bit sums: offset 24 plus length 0xFFFFFFFC
    // gives 20, which would pass as inside the 28 bytes.
    const HostileCase more[] = {
        {"a section count of 0xFFFF in 24 bytes", PIM_NOTE, DELETED_TABLE,
         PatchedBE16(DeletedIdsBlock(PIM_NOTE, {}), 2, 0xFFFF), 1},
        {"the descriptor cut off", PIM_NOTE, DELETED_TABLE, Cut(ids, 23), 1},
        {"an offset near 2^32", PIM_NOTE, DELETED_TABLE, PatchedBE32(ids, 14, 0xFFFFFFFE), 1},
        {"a length near 2^32", PIM_NOTE, DELETED_TABLE, PatchedBE32(ids, 18, 0xFFFFFFFC), 1},
        {"the ids past the end", PIM_NOTE, DELETED_TABLE, Cut(ids, 27), 1},
        {"kind 2 with length 4 for 4 entries", PIM_MONEY, DELETED_TABLE,
         DeletedTableBlock(PIM_MONEY, {{2, 4, Bytes(4, 'x')}}), 1},
        {"a kind the PC does not use", PIM_NOTE, DELETED_TABLE, DeletedTableBlock(PIM_NOTE, {{6, 1, Bytes(4, 0)}}), 1},
        {"a 20-byte note whose text length says 4,096", PIM_NOTE, EDITED_TABLE,
         PatchedBE16(RecordImage().Number32(7).Text("Seven!!").Number16(2).bytes(), 2, 4096), 0},
        {"an id field of 2 bytes", PIM_NOTE, NEW_TABLE, RecordImage().Number16(7).Text("Seven").Number16(2).bytes(),
         0},
        {"a text longer than its field", PIM_NOTE, EDITED_TABLE,
         RecordImage().Number32(7).Text(std::string(4096, 'x')).Number16(2).bytes(), 0},
        {"a category of 1 byte", PIM_NOTE, EDITED_TABLE,
         RecordImage().Number32(7).Text("Seven").Bytes({2}).bytes(), 0},
        {"bytes beyond the last field", PIM_NOTE, EDITED_TABLE,
         [] {
             Bytes image = NoteImage(7, "Seven");
             // The three lengths account for 6 + 4 + 6 + 2 = 18 bytes, so the image is now 20
             // bytes long with two that belong to no field.
             image.insert(image.end(), {0, 0});
             return image;
         }(),
         0},
        {"the last field cut short", PIM_NOTE, NEW_TABLE, Cut(NoteImage(9, "Nine"), 15), 0},
        {"only the length table", PIM_NOTE, NEW_TABLE, Bytes{0, 4, 0, 0, 0, 0}, 0},
        {"an empty image", PIM_NOTE, EDITED_TABLE, {}, 0},
        {"fewer lengths than the expense table has fields", PIM_MONEY, EDITED_TABLE, NoteImage(7, "Seven"), 0},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    // The files are made once for the whole list, so a case that does change something also alters
    // the start of those after it.
    for (const HostileCase &c : cases)
        ExpectUnchanged(c);
}

// What the PC cannot store gives -1 and changes nothing that was there.
TEST_F(ApplyHostileTest, WhatCannotBeStoredChangesNothing)
{
    MakeUserFiles();
    const Bytes edited = NoteImage(7, "Handheld");
    const Bytes fresh = NoteImage(9, "Nine");
    const Bytes deleted = DeletedIdsBlock(PIM_NOTE, {0x80000003, 7});

    // No PC id left: the second id would need one, the first is not
    // deleted either.
    WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01});
    // Taking this edit means moving the PC's own edited record 7 to a fresh id first, and the
    // counter already stands at 0xFFFFFFFF. The new record 9 is not tried here: it has no log row
    // and needs no PC id.
    ExpectUnchanged({"no PC id left, edited on both sides", PIM_NOTE, EDITED_TABLE, edited, -1});
    ExpectUnchanged({"no PC id left, deleted ids", PIM_NOTE, DELETED_TABLE, deleted, -1});
    // A usable counter again, so that the next -1 results come from their own causes.
    WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, kCounter);

    // A list that cannot be read stops the block before its ids.
    const Bytes cusTypes = DeletedTableBlock(
        PIM_MONEY, {{1, 1, {0, 0, 0, 5}}, NamedSection(2, {{37, "Taxes"}})});
    fs::remove(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME);
    // A folder under the file's name cannot be read as a file whatever rights the test runs with,
    // which removing read permission would not ensure.
    fs::create_directory(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME);
    ExpectUnchanged({"Cus.typ a folder", PIM_MONEY, DELETED_TABLE, cusTypes, -1});
    fs::remove(Module(PIM_MONEY) / CUS_TYPE_FILE_NAME);

    WriteFile(Module(PIM_NOTE) / MODIFY_DM_NAME, "not a DM table, but long enough to be read as its header......");
    for (uint32_t kind : {DELETED_TABLE, EDITED_TABLE, NEW_TABLE})
        ExpectUnchanged({"Modify.dm not a DM file, kind " + std::to_string(kind), PIM_NOTE, kind,
                         kind == DELETED_TABLE ? deleted : kind == EDITED_TABLE ? edited : fresh, -1});

    // The to-do folder is a plain file.
    WriteFile(Module(PIM_TODO), "a file");
    // The note table's change log is still broken at this point, but the to-do table has its own
    // folder, so its -1 comes from the plain file standing there.
    for (uint32_t kind : {DELETED_TABLE, EDITED_TABLE, NEW_TABLE})
        ExpectUnchanged({"a file where the folder should be, kind " + std::to_string(kind), PIM_TODO, kind,
                         kind == DELETED_TABLE ? DeletedIdsBlock(PIM_TODO, {7}) : TodoImage(7, 1), -1});
}

} // namespace
