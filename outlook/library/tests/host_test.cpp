// Outlook's main window is the configured store's host: MyGetOutlook sees
// it, MyReleaseOutlook and the end of a run end it and nothing else, and
// the thread that ends it after a run never outlives the library.
#include "outlook/library/tests/support/MirelleTest.h"

#include <csignal>
#include <dlfcn.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class HostTest : public MirelleTest {
protected:
    // A folder that is not the configured store, for a host of its own.
    fs::path Decoy() const
    {
        fs::create_directories(folders / "decoy");
        return folders / "decoy";
    }
};

} // namespace

TEST_F(HostTest, GetOutlookSeesTheHostOfTheConfiguredStoreOnly)
{
    EXPECT_EQ(mirelle->GetOutlook(), 0);
    HostProcess decoy(Decoy());
    ASSERT_TRUE(decoy.Ready());
    EXPECT_EQ(mirelle->GetOutlook(), 0) << "a host of another folder is not this Outlook";
    HostProcess host(store);
    ASSERT_TRUE(host.Ready());
    EXPECT_EQ(mirelle->GetOutlook(), 1);
}

TEST_F(HostTest, ReleaseOutlookEndsTheHostAndNothingElse)
{
    HostProcess decoy(Decoy());
    ASSERT_TRUE(decoy.Ready());
    HostProcess host(store);
    ASSERT_TRUE(host.Ready());
    mirelle->ReleaseOutlook();
    int signal = 0;
    EXPECT_TRUE(host.Ended(0ms, &signal)) << "ended before the call returns";
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_FALSE(decoy.Ended(0ms));
    EXPECT_EQ(mirelle->GetOutlook(), 0);
    mirelle->ReleaseOutlook();  // none left: nothing to do
    EXPECT_FALSE(decoy.Ended(0ms));
}

TEST_F(HostTest, AHostThatIgnoresTerminationIsKilledASecondLater)
{
    HostProcess host(store, true);
    ASSERT_TRUE(host.Ready());
    const auto before = std::chrono::steady_clock::now();
    mirelle->ReleaseOutlook();
    const auto took = std::chrono::steady_clock::now() - before;
    int signal = 0;
    EXPECT_TRUE(host.Ended(0ms, &signal));
    EXPECT_EQ(signal, SIGKILL);
    EXPECT_GE(took, 900ms) << "it was given its second first";
}

TEST_F(HostTest, TheEndOfARunClosesOutlookOnlyWhenItWasNotOpenBefore)
{
    {
        HostProcess host(store);
        ASSERT_TRUE(host.Ready());
        ASSERT_EQ(mirelle->GetOutlook(), 1);
        ASSERT_EQ(Start("bob"), 1);
        End();
        End();
        EXPECT_FALSE(host.Ended(0ms)) << "it was open before the run: it stays";
        // The caller asks again and finds none; the host it meets later goes.
        mirelle->ReleaseOutlook();
    }
    ASSERT_EQ(mirelle->GetOutlook(), 0);
    HostProcess host(store);
    ASSERT_TRUE(host.Ready());
    ASSERT_EQ(Start("Wei"), 0);
    End();
    EXPECT_TRUE(host.Ended(30s));
    ASSERT_EQ(Start("Wei"), 0) << "the next start waits for the closing thread";
    End();
}

TEST_F(HostTest, AnUnloadJustAfterTheEndWaitsForTheClosingThread)
{
    HostProcess host(store, true);  // so the thread still waits when the unload comes
    ASSERT_TRUE(host.Ready());
    ASSERT_EQ(Start("bob"), 1);
    End();
    mirelle.reset();
    EXPECT_EQ(dlopen("libMirelle.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";
    int signal = 0;
    EXPECT_TRUE(host.Ended(0ms, &signal)) << "the thread had done its work before the unload returned";
    EXPECT_EQ(signal, SIGKILL);
}
