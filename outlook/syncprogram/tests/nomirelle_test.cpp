// Open Port where the Outlook sync library beside the program is missing,
// or lacks one of the names the program looks up (this test program is
// built once into a folder of each kind, with the serial link library).
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"
#include "platform/registry.h"
#include "sync/TidewellSettings.h"
#include "testsupport/FormControls.h"
#include "testsupport/PseudoLine.h"

namespace {

using NoMirelleTest = OutlookSyncTest;

// The library is not used at all: none of its exports is called (the one
// that lacks a name aborts in each).
TEST_F(NoMirelleTest, OpenPortSaysSoAndTheProgramEnds)
{
    PseudoLine line;
    PointPort(1, line.device());
    TForm1 form;
    form.show();
    Click(&form, "Button1");

    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0], "找不到重要的DLL档！");
    EXPECT_EQ(script.Shown()[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(Boxes()[1].startsWith("Error Code: ")) << Boxes()[1].toStdString();
    EXPECT_TRUE(Boxes()[1].contains(MIRELLE_MISSING)) << Boxes()[1].toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.PortOpen());
    EXPECT_FALSE(form.Mirelle().Bound());
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 1);
    line.CloseSlave();
    std::vector<uint8_t> arrived;
    EXPECT_TRUE(line.AwaitHangUp(std::chrono::seconds(10), arrived)) << "the port just opened is closed";
    EXPECT_TRUE(arrived.empty());
}

} // namespace
