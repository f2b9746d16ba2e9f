/*
 * Drives VSoftwareLoader against a local fake HTTP server and checks what lands on disk, what the
 * server was asked and what the listener heard. A request is first queued on the loader. runJob
 * then starts its thread and waits for it to end, so the checks that follow see a finished job.
 * Server, manual clock, listener and target folder belong to the fixture and last for the whole
 * test, so results add up from one job to the next.
 */
#include "VUpdateTestSupport.h"

#include "net/VNetTestSupport.h"
#include "support/VTestEnvironment.h"
#include "updates/VSoftwareLoader.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace VUpdateTestSupport;
using Response = VFakeHttpServer::Response;

namespace
{
class RecordingSoftwareListener : public VSoftwareLoaderListener
{
public:
    void VsoftwareLoadedHandler (bool success) override
    {
        // The lock lets the handler run on the loader's thread while the test thread reads the
        // results.
        const std::lock_guard<std::mutex> guard (lock);
        results.push_back (success);
    }

    std::vector<bool> VgetResults() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return results;
    }

private:
    mutable std::mutex lock;
    std::vector<bool> results;
};

class SoftwareLoaderTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        folder = configRoot().getChildFile ("chosen");
        ASSERT_TRUE (folder.createDirectory());
        loader = std::make_unique<VSoftwareLoader> (juce::String (server.VbaseUrl()), clock, 5000);
        loader->VaddListener (&listener);
    }

    void TearDown() override
    {
        // The listener is taken off before the loader goes, and the loader goes before the base
        // class tears down the folder it writes to.
        loader->VremoveListener (&listener);
        loader.reset();
        VTempDataFolder::TearDown();
    }

    void runJob()
    {
        loader->Vstart();
        // The wait is bounded to 20 seconds, so a stuck job fails the test instead of hanging it.
        ASSERT_TRUE (loader->waitForThreadToExit (20000));
    }

    VFakeHttpServer server;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    RecordingSoftwareListener listener;
    std::unique_ptr<VSoftwareLoader> loader;
    juce::File folder;
};
} // namespace

TEST_F (SoftwareLoaderTest, HoldsOneJobAndUnpacksItIntoTheFolder)
{
    server.Vserve ("/sw/setup.zip", Response::ok (VmakeZip ({ { "setup.bin", "installer" }, { "docs/readme.txt", "read me" } })));
    server.Vserve ("/sw/other.zip", Response::ok (VmakeZip ({ { "other.bin", "x" } })));

    ASSERT_TRUE (loader->VrequestDownload ("/sw/setup.zip", folder.getFullPathName()));
    // One job is already held, so a second is refused even though its URL differs.
    EXPECT_FALSE (loader->VrequestDownload ("/sw/other.zip", folder.getFullPathName()));
    // Requesting a download does not start the thread; Vstart in runJob does.
    EXPECT_FALSE (loader->isThreadRunning());
    runJob();

    EXPECT_EQ (listener.VgetResults(), std::vector<bool> ({ true }));
    EXPECT_EQ (VreadFile (folder.getChildFile ("setup.bin")), "installer");
    EXPECT_EQ (VreadFile (folder.getChildFile ("docs/readme.txt")), "read me");
    EXPECT_EQ (server.VgetRequestLines(), std::vector<std::string> ({ "GET /sw/setup.zip" }));
    EXPECT_FALSE (loader->VisPending());
    // The manual clock adds up the requested sleeps, and one job accounts for exactly one pause.
    EXPECT_EQ (clock->VgetSleptMs(), VSoftwareLoader::pauseAfterJobMs);

    // The next job is taken after the first has ended.
    ASSERT_TRUE (loader->VrequestDownload (juce::String (server.VbaseUrl()) + "/sw/other.zip", folder.getFullPathName()));
    runJob();
    EXPECT_EQ (listener.VgetResults(), std::vector<bool> ({ true, true }));
    EXPECT_TRUE (folder.getChildFile ("other.bin").existsAsFile());
}

TEST_F (SoftwareLoaderTest, FailuresWriteNothingAndAreReported)
{
    struct Case
    {
        const char* name;
        Response response;
        const char* url;
    };
    const Case cases[] = {
        { "not an archive", Response::ok ("<html>maintenance</html>"), "/sw/setup.zip" },
        { "error status with an archive", Response::withStatus (404, VmakeZip ({ { "setup.bin", "x" } })), "/sw/setup.zip" },
        { "an entry climbing out", Response::ok (VmakeZip ({ { "../outside.bin", "x" } })), "/sw/setup.zip" },
        { "not an http URL", Response::ok (VmakeZip ({ { "setup.bin", "x" } })), "file:///etc/passwd" },
    };
    for (const auto& c : cases)
    {
        // Names the case in a failure raised inside runJob too, where the loop variable is out of
        // reach.
        SCOPED_TRACE (c.name);
        server.Vserve ("/sw/setup.zip", c.response);
        // The listener keeps the results of earlier cases, so each case is judged by growth of
        // one.
        const auto before = listener.VgetResults().size();
        ASSERT_TRUE (loader->VrequestDownload (c.url, folder.getFullPathName()));
        runJob();
        ASSERT_EQ (listener.VgetResults().size(), before + 1);
        EXPECT_FALSE (listener.VgetResults().back());
        EXPECT_TRUE (VlistFiles (folder).empty());
        // The entry "../outside.bin" would land beside the chosen folder, where a listing of the
        // folder itself would not show it.
        EXPECT_FALSE (folder.getParentDirectory().getChildFile ("outside.bin").exists());
    }
}
