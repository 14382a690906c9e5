// A GoogleTest fixture for a tool whose window is one dialog: the test's own
// folders (so the tool's profile is the test's), a folder `files` for the
// files it picks, and the dialog, made and shown anew by Open() (a second
// Open() is a restart).
#ifndef TESTSUPPORT_TOOLDIALOGTEST_H
#define TESTSUPPORT_TOOLDIALOGTEST_H

#include "testsupport/DialogDriver.h"
#include "testsupport/TestFolders.h"

#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

template <class Dialog>
class ToolDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        files = folders / "files";
        std::filesystem::create_directories(files);
    }

    void Open()
    {
        dialog.reset();
        dialog = std::make_unique<Dialog>();
        dialog->show();
    }

    // A file of the test's files folder, as the dialog shows its path.
    QString File(const std::string &name) const { return QString::fromStdString((files / name).string()); }

    TestFolders folders;
    std::filesystem::path files;
    std::unique_ptr<Dialog> dialog;
};

#endif
