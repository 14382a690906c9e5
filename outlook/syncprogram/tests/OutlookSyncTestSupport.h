// What the Outlook sync program's tests share: a store of the Outlook
// stand-in for the user "Wei" in the test's own folders (TestStore, which
// also names it in the test's registry file, so Outlook counts as
// installed), a session bus of the test program's own, the application,
// and programs of the build folder started beside the test.
#ifndef OUTLOOK_SYNCPROGRAM_TESTS_OUTLOOKSYNCTESTSUPPORT_H
#define OUTLOOK_SYNCPROGRAM_TESTS_OUTLOOKSYNCTESTSUPPORT_H

#include "outlook/model/tests/support/TestStore.h"
#include "platform/dialogscript.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class OutlookSyncTest : public ::testing::Test {
protected:
    OutlookSyncTest();
    ~OutlookSyncTest() override;

    // Starts a program of the build folder; it ends with the test at the
    // latest (its input closed, then killed).
    QProcess *Start(const char *program, const QStringList &arguments = {});

    // Names a device for COM(index + 1) in the registry file, which then
    // names the store again (TestFolders::PointPort writes the file anew).
    void PointPort(int index, const std::string &device);

    // The texts of the message boxes shown so far.
    std::vector<QString> Boxes() const;

    TestStore store;
    TestFolders &folders = store.folders();
    DialogScript script;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

#endif
