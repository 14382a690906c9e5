// TidewellOutlook is built on the cable sync programs' shared library and
// nothing of Tidewell's own: the link machine, the assembler, the download
// and the window's base are in it; Tidewell's data layer, users dialog and
// window are not.
#include "platform/suitelibrary.h"
#include "testsupport/RunProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string DefinedSymbols(const std::string &program)
{
    const ProgramRun run =
        RunProgram({"nm", "--defined-only", "--demangle", (ExecutableFolder() / program).string()}, ExecutableFolder());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

TEST(TidewellOutlookBuild, SharesTheSyncLibraryAndNothingOfTidewell)
{
    const std::string symbols = DefinedSymbols("TidewellOutlook");
    for (const char *shared : {"LinkStateMachine::RxChar", "UnitAssembler::Feed", "DownloadBatch::NextDownloadFile",
                               "SyncWindow::TerminatePort", "SerrinBinding::Bind"})
        EXPECT_NE(symbols.find(shared), std::string::npos) << shared;
    for (const char *tidewells : {"SyncRun::", "FunctionLinkData::", "UsersDialogChooser::", "ProbeDesktopIdle"})
        EXPECT_EQ(symbols.find(tidewells), std::string::npos) << tidewells;
}

} // namespace
