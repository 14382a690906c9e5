// Quaylink.ini and Quaylink.log on disk.
#include "sync/QuaylinkFiles.h"

#include "Pim/Data/PIMFiles.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(QuaylinkIni, LastSyncTimeIsFourLittleEndianBytesAndAnythingShortIsNever)
{
    const struct {
        const char *what;
        std::vector<uint8_t> bytes; // empty with missing set: no file
        bool missing;
        int32_t time;
    } cases[] = {
        {"missing", {}, true, 0},
        {"empty", {}, false, 0},
        {"three bytes", {0x78, 0x56, 0x34}, false, 0},
        {"four bytes", {0x78, 0x56, 0x34, 0x12}, false, 0x12345678},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, false, -1},
        {"more than four", {0x01, 0x00, 0x00, 0x00, 0x09}, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder user;
        if (!c.missing)
            WriteBytes(user / QUAYLINK_INI_NAME, c.bytes);
        EXPECT_EQ(ReadLastSyncTime(user.path()), c.time);
    }
}

TEST(QuaylinkIni, WritingReplacesTheWholeFile)
{
    TempFolder user;
    WriteBytes(user / QUAYLINK_INI_NAME, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(WriteLastSyncTime(user.path(), 0x665F1A2B));
    EXPECT_EQ(ReadBytes(user / QUAYLINK_INI_NAME), (std::vector<uint8_t>{0x2B, 0x1A, 0x5F, 0x66}));
    EXPECT_EQ(ReadLastSyncTime(user.path()), 0x665F1A2B);
    EXPECT_EQ(FolderEntries(user.path()), std::vector<std::string>{QUAYLINK_INI_NAME}) << "no temporary file left";

    EXPECT_FALSE(WriteLastSyncTime(user / "no such folder", 1));
}

TEST(QuaylinkLog, EntryIsDateTimeTableAndMessage)
{
    const QDateTime when(QDate(2024, 5, 17), QTime(9, 5, 7));
    const QLocale locale = QLocale::system();
    const QString stamp =
        locale.toString(when.date(), QLocale::ShortFormat) + ' ' + locale.toString(when.time(), QLocale::LongFormat);
    EXPECT_EQ(QuaylinkLogEntry(when, "NOTE", "begin to sync..."), stamp + " : NOTE begin to sync... \n");
    EXPECT_EQ(QuaylinkLogEntry(when, "MONEY", "Quaylink succeed!!\n"), stamp + " : MONEY Quaylink succeed!!\n \n");
}

TEST(QuaylinkLog, EntriesAreAppended)
{
    TempFolder folder;
    const std::filesystem::path log = folder / QUAYLINK_LOG_NAME;
    WriteFile(log, "earlier\n");
    ASSERT_TRUE(AppendQuaylinkLog(log, "TODO", "begin to sync..."));
    ASSERT_TRUE(AppendQuaylinkLog(log, "TODO", "Quaylink succeed!!\n"));
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u);
    EXPECT_NE(text.find(" : TODO begin to sync... \n"), std::string::npos);
    const std::string last = " : TODO Quaylink succeed!!\n \n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    EXPECT_FALSE(AppendQuaylinkLog(folder / "no such folder" / QUAYLINK_LOG_NAME, "TODO", "x"));
}

} // namespace
