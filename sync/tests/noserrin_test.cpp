// Open Port and Download where the serial library beside the program is
// missing or lacks one of the plain port's exports (this test program is
// built once into a folder of each kind).
#include "sync/MainForm.h"

#include "platform/broadcast.h"
#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "sync/tests/TidewellTestSupport.h"
#include "testsupport/FormControls.h"

#include <QSignalSpy>

namespace {

using NoSerrinTest = TidewellTest;

TEST_F(NoSerrinTest, OpenPortSaysSoAndTheWindowCloses)
{
    TForm1 form;
    form.show();
    MessageSubscription stopped(MsgSyncStopped);
    QSignalSpy told(&stopped, &MessageSubscription::Received);
    DialogScript script;
    Click(&form, "Button1");

    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, "Open Dll Error...");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::None);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.PortOpen());
    // Closed as any window closes.
    EXPECT_TRUE(told.wait(10000));
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "COMPort"), 1);
}

TEST_F(NoSerrinTest, DownloadSaysSoAndShowsNoList)
{
    TForm1 form;
    form.show();
    DialogScript script;
    form.DownloadAP1->trigger();

    ASSERT_EQ(script.Shown().size(), 1u) << "no file dialog either";
    EXPECT_EQ(script.Shown()[0].text, "Can't find Important DLL!!");
    EXPECT_EQ(script.Shown()[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Downloading());
    EXPECT_TRUE(form.DownloadAP1->isEnabled());
}

} // namespace
