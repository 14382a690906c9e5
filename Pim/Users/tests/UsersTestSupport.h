// Test support for the user list and its dialogs: a fresh data folder per
// test (ZELKOR_HOME), rows put into and read out of Users.dm with the engine
// as another program would, and a driver that acts on modal dialogs when
// they come up.
#ifndef PIM_USERS_TESTS_USERSTESTSUPPORT_H
#define PIM_USERS_TESTS_USERSTESTSUPPORT_H

#include "Pim/Data/GbkName.h"
#include "Pim/Users/PIMUser.h"
#include "TempFolder.h"
#include "dialogscript.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "pimusers_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

inline std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct UserRow {
    std::string name;
    std::string path;
    bool operator==(const UserRow &) const = default;
};

inline void PrintTo(const UserRow &row, std::ostream *out)
{
    *out << "{\"" << row.name << "\", \"" << row.path << "\"}";
}

// A data folder of its own for each test, in English.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = top / "data";
        fs::create_directory(data);
        setenv("ZELKOR_HOME", data.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        EnsureApplication();
    }

    fs::path UsersDM() const { return data / USERS_DM_NAME; }

    // Appends a row the way the sync program does, straight through the engine.
    void AddRow(const std::string &name, const std::string &path)
    {
        const std::string dm = UsersDM().string();
        DMInitial();
        if (!fs::exists(dm)) {
            ASSERT_GE(DMDBCreate(dm.c_str(), UserDMField, 2), 0);
        }
        DMCS *list = DMDBOpen(dm.c_str());
        ASSERT_NE(list, nullptr);
        EXPECT_GE(DMAppend(list), 0);
        EXPECT_GE(DMWrite(list, USER_NAME_FIELD, name.c_str(), DWORD(name.size() + 1)), 0);
        EXPECT_GE(DMWrite(list, USER_PATH_FIELD, path.c_str(), DWORD(path.size() + 1)), 0);
        EXPECT_GE(DMFlush(list), 0);
        EXPECT_GE(DMDBClose(list), 0);
        DMTerminate();
    }

    // Adds a user with a folder holding a file.
    void AddUser(const std::string &name)
    {
        AddRow(name, name);
        fs::create_directory(data / name);
        WriteFile(data / name / "Note.dm", "data");
    }

    // Every row in storage order.
    std::vector<UserRow> Rows() const
    {
        std::vector<UserRow> rows;
        DMInitial();
        DMCS *list = DMDBOpen(UsersDM().c_str());
        EXPECT_NE(list, nullptr);
        if (!list)
            return rows;
        for (WORD i = 0; i < DMGetRecordCount(list); ++i) {
            char name[USER_NAME_SIZE] = {};
            char path[USER_PATH_SIZE] = {};
            DWORD length = sizeof name;
            DMSeek(list, i, DMSEEK_SET);
            DMRead(list, USER_NAME_FIELD, name, &length);
            length = sizeof path;
            DMRead(list, USER_PATH_FIELD, path, &length);
            rows.push_back({std::string(FieldText(name, sizeof name)), std::string(FieldText(path, sizeof path))});
        }
        DMDBClose(list);
        DMTerminate();
        return rows;
    }

    TempFolder folder;
    fs::path top = folder.path();
    fs::path data;
};

// Acts on modal dialogs as they come up: each step waits for the next
// dialog to be shown and then runs on it from the event loop. A dialog that
// no step expects fails the test and is closed; so is every dialog still
// open when the watchdog fires, so a broken test ends instead of hanging.
class DialogDriver : public QObject {
public:
    DialogDriver()
    {
        qApp->installEventFilter(this);
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                    ADD_FAILURE() << "dialog left open: " << dialog->metaObject()->className();
                    dialog->reject();
                }
        });
        watchdog.start(20000);
    }
    ~DialogDriver() override
    {
        qApp->removeEventFilter(this);
        EXPECT_TRUE(steps.empty()) << steps.size() << " expected dialog(s) never came up";
    }

    template <class Dialog>
    void When(std::function<void(Dialog *)> act)
    {
        steps.push_back([act](QDialog *shown) {
            auto *dialog = qobject_cast<Dialog *>(shown);
            if (dialog)
                act(dialog);
            return dialog != nullptr;
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow() && dialog->isModal()) {
                QPointer<QDialog> shown(dialog);
                QMetaObject::invokeMethod(this, [this, shown] { Run(shown); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void Run(const QPointer<QDialog> &dialog)
    {
        if (!dialog || !dialog->isVisible())
            return;
        bool done = false;
        if (!steps.empty()) {
            std::function<bool(QDialog *)> step = std::move(steps.front());
            steps.pop_front();
            done = step(dialog);
        }
        if (!done) {
            ADD_FAILURE() << "unexpected dialog: " << dialog->metaObject()->className();
            dialog->reject();
        }
    }

    std::deque<std::function<bool(QDialog *)>> steps;
    QTimer watchdog;
};

#endif
