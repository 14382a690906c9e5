// What the sync program's tests share: the test's own folders and session
// bus, the application, and other programs of the suite started beside the
// test (the program itself, the lock and port holder, the bus tool).
#ifndef SYNC_TESTS_TIDEWELLTESTSUPPORT_H
#define SYNC_TESTS_TIDEWELLTESTSUPPORT_H

#include "testsupport/TestFolders.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class TidewellTest : public ::testing::Test {
protected:
    TidewellTest();
    ~TidewellTest() override;

    // Starts a program of the build folder; it ends with the test at the
    // latest (its input closed, then killed).
    QProcess *Start(const char *program, const QStringList &arguments);
    // The next line a program prints; "(nothing)" when none comes in 10 s.
    static QString Line(QProcess *process);
    // Runs a program to its end; its exit code, -1 when it did not end well.
    int Run(const char *program, const QStringList &arguments);

    TestFolders folders;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

#endif
