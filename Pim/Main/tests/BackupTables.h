// What the backup and restore tests share: a window of their user "u", and
// what they put into module folders and read back (note tables, change logs,
// ID.dat and Group.grp, through the engine and the data units, and a whole
// folder's bytes to see that nothing changed).
#ifndef PIM_MAIN_TESTS_BACKUPTABLES_H
#define PIM_MAIN_TESTS_BACKUPTABLES_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Main/Backup.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Main/tests/RecordingFrame.h"
#include "testsupport/FileBytes.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

struct NoteRow {
    uint32_t id;
    uint16_t group;
    bool operator==(const NoteRow &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const NoteRow &row)
{
    return out << "(0x" << std::hex << row.id << ", " << std::dec << row.group << ")";
}

inline bool operator==(const ModifyEntry &a, const ModifyEntry &b)
{
    return a.ModifyType == b.ModifyType && a.UID == b.UID;
}

inline std::ostream &operator<<(std::ostream &out, const ModifyEntry &row)
{
    return out << "(" << row.ModifyType << ", 0x" << std::hex << row.UID << std::dec << ")";
}

// Note.dm in folder (made) holding rows in this order, each with a text.
inline void WriteNoteTable(const std::filesystem::path &folder, const std::vector<NoteRow> &rows)
{
    std::filesystem::create_directories(folder);
    DMSession table;
    ASSERT_EQ(table.Open(folder / "Note.dm", {}, NoteDMField), DMOpenResult::Opened);
    for (const NoteRow &row : rows) {
        const std::string text = "note " + std::to_string(row.id);
        ASSERT_GE(DMAppend(table.Handle()), 0);
        ASSERT_GE(DMWrite(table.Handle(), 0, &row.id, 4), 0);
        ASSERT_GE(DMWrite(table.Handle(), 1, text.c_str(), DWORD(text.size() + 1)), 0);
        ASSERT_GE(DMWrite(table.Handle(), 2, &row.group, 2), 0);
        ASSERT_GE(DMFlush(table.Handle()), 0);
    }
}

inline std::vector<NoteRow> ReadNoteTable(const std::filesystem::path &folder)
{
    std::vector<NoteRow> rows;
    DMSession table;
    EXPECT_EQ(table.Open(folder / "Note.dm"), DMOpenResult::Opened);
    if (!table.IsOpen())
        return rows;
    for (WORD i = 0; i < DMGetRecordCount(table.Handle()); ++i) {
        NoteRow row{};
        DWORD length = 4;
        EXPECT_GE(DMSeek(table.Handle(), i, DMSEEK_SET), 0);
        EXPECT_GE(DMRead(table.Handle(), 0, &row.id, &length), 0);
        length = 2;
        EXPECT_GE(DMRead(table.Handle(), 2, &row.group, &length), 0);
        rows.push_back(row);
    }
    return rows;
}

// A Group.grp whose given slots are named.
inline void WriteGroups(const std::filesystem::path &file, const std::vector<unsigned> &named)
{
    PIMGroupTable table{};
    for (unsigned slot : named)
        SetGroupSlot(table, slot, "group " + std::to_string(slot));
    ASSERT_TRUE(WriteGroupTable(file, table));
}

// Every file under folder with its bytes, and every folder, by relative path.
inline std::map<std::string, std::string> TreeBytes(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        tree[name] = entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path());
    }
    return tree;
}

// The user u of the test's data folder, and the window on u's notes with
// recording frames.
class BackupFixture : public RecordingFixture {
protected:
    BackupFixture()
    {
        AddUser("u");
        user = {"u", data / "u"};
    }

    TPIMForm &OpenU()
    {
        WritePimDat("u", "u", 400, 600, PIM_NOTE);
        TPIMForm &window = StartForm(kRecordingFrames);
        EXPECT_FALSE(window.Terminated);
        TakeFrameLog();
        return window;
    }

    QString Text(int id) { return strings.Text(id); }

    BackupUser user;
};

#endif
