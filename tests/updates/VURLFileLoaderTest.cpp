/*
 * Exercises the queued file downloader with a fake HTTP server and a manual clock, then tests the
 * URL and path rules directly. Most tests queue jobs through VaddDownloadRequest, start the
 * thread, wait for it to end and compare three records: the server's requests, the listener's
 * calls and the files in the data folder. Tests of a job in progress use a delayed answer and wait
 * until the server has seen the request before they act. The fixture's listener outlives the
 * loaders made in a test, so its calls pile up across them.
 */
#include "VUpdateTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VAppDataFolder.h"
#include "net/VNetTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "updates/VDownloadResource.h"
#include "updates/VURLFileLoader.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

using namespace VUpdateTestSupport;
using Response = VFakeHttpServer::Response;

namespace
{
/** Records every call; optionally runs a hook inside the call. */
class RecordingListener : public VURLFileLoaderListener
{
public:
    void VurlFileLoadedHandler (juce::String path, bool success) override
    {
        // The hook runs before the lock is taken, so it may call back into this listener without a
        // deadlock. The call is recorded after it, even when the hook has removed the listener
        // from the loader.
        if (hook)
            hook();
        const std::lock_guard<std::mutex> guard (lock);
        calls.emplace_back (path.toStdString(), success);
    }

    std::vector<std::pair<std::string, bool>> VgetCalls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    // Set it before the loader starts, since the handler reads it without the lock.
    std::function<void()> hook;

private:
    mutable std::mutex lock;
    std::vector<std::pair<std::string, bool>> calls;
};

class URLFileLoaderTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        data = VAppDataFolder::VgetDataFolder();
        data.createDirectory();
    }

    // The fixture's listener is registered on each new loader, so a test need not do it. The
    // caller owns the loader and must let it go before the fixture's members are destroyed.
    std::unique_ptr<VURLFileLoader> makeLoader (int timeoutMs = 5000)
    {
        auto loader = std::make_unique<VURLFileLoader> (juce::String (server.VbaseUrl()), clock, timeoutMs);
        loader->VaddListener (&listener);
        return loader;
    }

    /** Starts the loader and waits (bounded) until its queue is done. */
    static void runAll (VURLFileLoader& loader)
    {
        loader.Vstart();
        ASSERT_TRUE (loader.waitForThreadToExit (20000));
    }

    // Gives the absolute form that VaddDownloadRequest requires; relative local paths are refused.
    juce::String path (const char* relative) const { return data.getChildFile (relative).getFullPathName(); }

    VFakeHttpServer server;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    RecordingListener listener;
    juce::File data;
};
} // namespace

TEST_F (URLFileLoaderTest, QueuesOneJobPerPathFetchesBasePathsAndPausesAfterEachJob)
{
    server.Vserve ("/a.zip", Response::ok (VmakeZip ({ { "driver.lua", "return 1" }, { "sub/more.txt", "more" } })));
    server.Vserve ("/b.bin", Response::ok ("bee"));
    auto loader = makeLoader();

    // The archive is stored in the same folder it is unpacked into, so its entries end up beside
    // it.
    const auto archive = path ("LuaDriverCache/a.zip");
    const auto folder = path ("LuaDriverCache");
    EXPECT_TRUE (loader->VaddDownloadRequest (archive, folder, "/a.zip", true));
    // A job is identified by its local path. The second request names another URL but the same
    // archive path, so it is refused and /other.zip must not be fetched.
    EXPECT_FALSE (loader->VaddDownloadRequest (archive, folder, "/other.zip", true));
    // A full URL on the same server is accepted as well as a path below the base. The unzip folder
    // may stay empty because the unzip flag is off.
    EXPECT_TRUE (loader->VaddDownloadRequest (path ("b.bin"), {}, juce::String (server.VbaseUrl()) + "/b.bin", false));

    runAll (*loader);

    EXPECT_EQ (server.VgetRequests().size(), 2u);
    EXPECT_EQ (server.VcountRequests ("GET", "/a.zip"), 1);
    EXPECT_EQ (server.VcountRequests ("GET", "/b.bin"), 1);
    EXPECT_EQ (server.VcountRequests ("GET", "/other.zip"), 0);
    // Two jobs give two pauses, so the last job is followed by one as well.
    EXPECT_EQ (clock->VgetSleptMs(), 2 * VURLFileLoader::pauseAfterJobMs);

    EXPECT_EQ (VreadFile (data.getChildFile ("LuaDriverCache/driver.lua")), "return 1");
    EXPECT_EQ (VreadFile (data.getChildFile ("LuaDriverCache/sub/more.txt")), "more");
    EXPECT_EQ (VreadFile (data.getChildFile ("b.bin")), "bee");

    auto calls = listener.VgetCalls();
    // Sorting keeps the check independent of job order. Both paths share the data folder as
    // prefix, and the upper-case L of "LuaDriverCache" sorts before the b of "b.bin", so the
    // archive comes first.
    std::sort (calls.begin(), calls.end());
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], std::make_pair (archive.toStdString(), true));
    EXPECT_EQ (calls[1], std::make_pair (path ("b.bin").toStdString(), true));

    // Once done, the same path may be queued again and the thread starts anew.
    EXPECT_TRUE (loader->VaddDownloadRequest (path ("b.bin"), {}, "/b.bin", false));
    runAll (*loader);
    EXPECT_EQ (server.VcountRequests ("GET", "/b.bin"), 2);
}

TEST_F (URLFileLoaderTest, RefusesUrlsAndPathsOutsideTheDataFolderWithALogLine)
{
    VLogCapture log;
    auto loader = makeLoader();
    // Begins with the data folder's own path but resolves to its sibling "x", so a plain prefix
    // comparison would wrongly accept it.
    const auto outside = data.getFullPathName() + "/../x";

    struct Case
    {
        const char* what;
        juce::String local, unzipFolder, url;
        bool unzip;
    };
    // Each row breaks one rule and keeps the other arguments acceptable, so a refusal can be
    // traced to that rule. The unzip rows use a valid local path and URL, which leaves the unzip
    // folder as the only reason.
    const Case cases[] = {
        { "file URL", path ("f.xml"), {}, "file:///etc/passwd", false },
        { "ftp URL", path ("f.xml"), {}, "ftp://127.0.0.1/f.xml", false },
        { "relative URL", path ("f.xml"), {}, "f.xml", false },
        { "protocol-relative URL", path ("f.xml"), {}, "//evil.example/f.xml", false },
        { "local path outside", outside, {}, "/f.xml", false },
        { "relative local path", "f.xml", {}, "/f.xml", false },
        { "the data folder itself", data.getFullPathName(), {}, "/f.xml", false },
        { "unzip folder outside", path ("a.zip"), outside, "/a.zip", true },
        { "unzip without folder", path ("a.zip"), {}, "/a.zip", true },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (loader->VaddDownloadRequest (c.local, c.unzipFolder, c.url, c.unzip)) << c.what;

    // A refused request leaves nothing behind in the queue, so the run that follows sends no
    // request and calls no listener.
    EXPECT_EQ (loader->VgetQueuedCount(), 0);
    runAll (*loader);
    EXPECT_TRUE (server.VgetRequests().empty());
    EXPECT_TRUE (listener.VgetCalls().empty());
    // At least one line per refused request, nine here; further lines are tolerated.
    EXPECT_GE (log.lines().size(), std::size (cases));
    EXPECT_TRUE (log.text().contains ("VURLFileLoader::VaddDownloadRequest: Refused"));
    EXPECT_FALSE (data.getParentDirectory().getChildFile ("x").exists());
}

TEST_F (URLFileLoaderTest, AnswersThatAreNoDataWriteNothingAndTheNextJobStillRuns)
{
    // Announces 100 bytes but sends the 4 of "half", so the transfer ends 96 bytes short and must
    // not count as complete.
    Response cut = Response::ok ("half");
    cut.announcedLength = 100;

    struct Case
    {
        const char* what;
        Response response;
        const char* file;
        bool unzip;
    };
    // The X.ZIP row has the unzip flag off, yet its HTML answer must fail as well. The error rows
    // carry a body, so having received data is not enough to succeed.
    const Case cases[] = {
        { "not a zip, unzip flag", Response::ok ("plain text"), "u.zip", true },
        { "HTML for a .ZIP", Response::ok ("<html><body>moved</body></html>"), "X.ZIP", false },
        { "404 with a body", Response::withStatus (404, "<html>not found</html>"), "f.xml", false },
        { "500 with a body", Response::withStatus (500, "oops"), "f.xml", false },
        { "empty 200", Response::ok (""), "f.xml", false },
        { "cut transfer", cut, "f.xml", false },
    };

    for (const auto& c : cases)
    {
        server.Vserve ("/bad", c.response);
        server.Vserve ("/good", Response::ok ("good"));
        // A new loader per case, but the shared listener keeps the calls of the earlier ones.
        auto loader = makeLoader();
        const auto unzipFolder = path ("unzipped");
        ASSERT_TRUE (loader->VaddDownloadRequest (path (c.file), c.unzip ? unzipFolder : juce::String(), "/bad", c.unzip)) << c.what;
        // The thread has ended after the failed job, so the next request also shows that the
        // loader can be started again.
        runAll (*loader);
        // Queued after the failure, like a later request of the owner.
        ASSERT_TRUE (loader->VaddDownloadRequest (path ("next.txt"), {}, "/good", false));
        runAll (*loader);

        const auto calls = listener.VgetCalls();
        ASSERT_GE (calls.size(), 2u);
        // The last two calls belong to this case: first the failure, then the good job. Earlier
        // entries come from previous cases.
        EXPECT_EQ (calls[calls.size() - 2], std::make_pair (path (c.file).toStdString(), false)) << c.what;
        EXPECT_EQ (calls.back(), std::make_pair (path ("next.txt").toStdString(), true)) << c.what;
        EXPECT_FALSE (data.getChildFile (c.file).exists()) << c.what;
        EXPECT_FALSE (data.getChildFile ("unzipped").exists()) << c.what;
        // Only the good file may remain, so a partial or temporary file left in the data folder by
        // the failed job would show up here.
        EXPECT_EQ (VlistFiles (data), std::vector<std::string> ({ "next.txt" })) << c.what;
        // Removed so that the next case starts without files and its listing is not satisfied by
        // this one.
        data.getChildFile ("next.txt").deleteFile();
    }
}

TEST_F (URLFileLoaderTest, ReplacesAnExistingFileWholeAndKeepsItWhenTheDownloadFails)
{
    const auto target = data.getChildFile ("FirmwareCache/fw.vfw");
    target.getParentDirectory().createDirectory();
    // The old text has 25 characters and the new one 3, so writing over the start of the file
    // without cutting it would leave a visible tail.
    VTestFiles::VwriteText (target, "a much longer old content");

    server.Vserve ("/fw.vfw", Response::ok ("new"));
    auto loader = makeLoader();
    ASSERT_TRUE (loader->VaddDownloadRequest (target.getFullPathName(), {}, "/fw.vfw", false));
    runAll (*loader);
    EXPECT_EQ (VreadFile (target), "new");

    server.Vserve ("/fw.vfw", Response::withStatus (404, "gone"));
    ASSERT_TRUE (loader->VaddDownloadRequest (target.getFullPathName(), {}, "/fw.vfw", false));
    runAll (*loader);
    // The 404 comes with the body "gone"; neither that text nor an empty file may replace the
    // stored "new".
    EXPECT_EQ (VreadFile (target), "new");
    // No temporary file may stay beside the target after either the success or the failure.
    EXPECT_EQ (VlistFiles (target.getParentDirectory()), std::vector<std::string> ({ "fw.vfw" }));
}

TEST_F (URLFileLoaderTest, ASilentOrUnreachableServerFailsTheJobWithinTheTimeOut)
{
    Response silent;
    // The server takes the request but sends no answer, so the loader's own time-out has to end
    // the job.
    silent.holdSilent = true;
    server.Vserve ("/silent", silent);
    server.Vserve ("/good", Response::ok ("good"));

    // A port nobody listens on: a server that was stopped.
    VFakeHttpServer closed;
    // The address is read while the server still runs, as its port is needed after the stop.
    const auto unreachable = closed.VbaseUrl() + "/x";
    closed.Vstop();

    {
        // A one second time-out keeps the test short. The failing jobs are queued before the good
        // one, which must still be served.
        auto loader = makeLoader (1000);
        ASSERT_TRUE (loader->VaddDownloadRequest (path ("silent.txt"), {}, "/silent", false));
        ASSERT_TRUE (loader->VaddDownloadRequest (path ("gone.txt"), {}, juce::String (unreachable), false));
        ASSERT_TRUE (loader->VaddDownloadRequest (path ("good.txt"), {}, "/good", false));
        loader->Vstart();
        // Destroying the loader waits for its queue; it must return.
    }

    auto calls = listener.VgetCalls();
    std::sort (calls.begin(), calls.end());
    ASSERT_EQ (calls.size(), 3u);
    // Sorted by path: "gone" precedes "good" because n comes before o in the third letter, and
    // "silent" is last.
    EXPECT_EQ (calls[0], std::make_pair (path ("gone.txt").toStdString(), false));
    EXPECT_EQ (calls[1], std::make_pair (path ("good.txt").toStdString(), true));
    EXPECT_EQ (calls[2], std::make_pair (path ("silent.txt").toStdString(), false));
    EXPECT_FALSE (data.getChildFile ("silent.txt").exists());
}

TEST_F (URLFileLoaderTest, AListenerRemovedWhileAJobRunsIsNotCalledAndOneMayRemoveItself)
{
    Response slow = Response::ok ("slow");
    // The delay keeps the first job running long enough for the listener to be removed in the
    // middle of it.
    slow.delay = std::chrono::milliseconds (300);
    server.Vserve ("/slow", slow);

    auto loader = makeLoader();
    RecordingListener selfRemoving;
    // Removes itself from inside the loader's call, which must neither deadlock nor upset the loop
    // over the listeners.
    selfRemoving.hook = [&] { loader->VremoveListener (&selfRemoving); };
    loader->VaddListener (&selfRemoving);

    ASSERT_TRUE (loader->VaddDownloadRequest (path ("one.txt"), {}, "/slow", false));
    // Same URL but another local path, so it counts as a separate job.
    ASSERT_TRUE (loader->VaddDownloadRequest (path ("two.txt"), {}, "/slow", false));
    loader->Vstart();
    // Once the first request has arrived, the job has left the queue but its listeners have not
    // been told, which is the moment the removal must cover.
    ASSERT_TRUE (server.VwaitForRequests (1));
    loader->VremoveListener (&listener);
    ASSERT_TRUE (loader->waitForThreadToExit (20000));

    EXPECT_TRUE (listener.VgetCalls().empty());
    // Told about the first job, then gone: the second job finds no listener left, so the count is
    // 1 and not 2.
    EXPECT_EQ (selfRemoving.VgetCalls().size(), 1u);
}

TEST_F (URLFileLoaderTest, BodiesWithoutLengthOrChunkedAreReadWhole)
{
    const std::string body (20000, 'z');
    // Neither mode gives a content length: one ends the body by closing the connection, the other
    // marks its end in the chunks. The loader's queue is not involved; the download function is
    // called directly.
    for (auto mode : { VFakeHttpServer::BodyMode::none, VFakeHttpServer::BodyMode::chunked })
    {
        Response r = Response::ok (body);
        r.mode = mode;
        server.Vserve ("/body", r);
        juce::MemoryBlock block;
        int status = 0;
        ASSERT_TRUE (VUtility::VdownloadResource (juce::String (server.VbaseUrl()) + "/body", block, 5000, &status));
        EXPECT_EQ (status, 200);
        // Compares size and content together, so a body cut after the first read would fail.
        EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), block.getSize()), body);
    }
    const auto requests = server.VgetRequests();
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests[0].method, "GET");
}

TEST (DownloadPathsTest, ResolvesUrlsAndConfinesPaths)
{
    // The slash ending the base and the one starting the path are merged into one.
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1/", "/a.zip"), "http://h:1/a.zip");
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "https://other/x"), "https://other/x");
    // The scheme is recognised in any letter case and the URL is handed back unchanged.
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "HTTP://other/x"), "HTTP://other/x");
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "file:///etc/passwd"), "");
    // A scheme without a host is no URL; an empty result stands for a refusal.
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "http://"), "");
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "javascript:x"), "");
    // A line break around a job's URL went on into the request line.
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "HTTP://Host/x\n\n"), "HTTP://Host/x");
    // White space is trimmed from both the base and the path before they are joined.
    EXPECT_EQ (VUtility::VresolveDownloadUrl (" http://h:1/ \r\n", " /a.zip\r\n"), "http://h:1/a.zip");
    // Trimming covers the ends only; a blank inside the URL leads to refusal.
    EXPECT_EQ (VUtility::VresolveDownloadUrl ("http://h:1", "http://h/a b"), "");

    const juce::File folder ("/data/app");
    EXPECT_TRUE (VUtility::VisPathInsideFolder ("/data/app/a/b", folder, false));
    // Dots are resolved before the comparison: this becomes /data/app/b, which is inside.
    EXPECT_TRUE (VUtility::VisPathInsideFolder ("/data/app/./a/../b", folder, false));
    // The last argument decides whether the folder itself counts as inside; it does not widen
    // anything else.
    EXPECT_TRUE (VUtility::VisPathInsideFolder ("/data/app", folder, true));
    EXPECT_FALSE (VUtility::VisPathInsideFolder ("/data/app", folder, false));
    EXPECT_FALSE (VUtility::VisPathInsideFolder ("/data/app/../x", folder, true));
    // Shares the characters "/data/app" with the folder, but the match must end at a path
    // separator.
    EXPECT_FALSE (VUtility::VisPathInsideFolder ("/data/application/x", folder, true));
    // Two steps up already reach the root and the other two stay there, so the path ends as /x,
    // outside.
    EXPECT_FALSE (VUtility::VisPathInsideFolder ("/data/app/../../../../x", folder, true));
    EXPECT_FALSE (VUtility::VisPathInsideFolder ("app/x", folder, true));
}

TEST_F (URLFileLoaderTest, AJobCountsWhileQueuedOrRunningAndNotOnceItsListenersAreTold)
{
    auto slow = Response::ok ("slow");
    slow.delay = std::chrono::milliseconds (300);
    server.Vserve ("/slow.bin", slow);
    auto loader = makeLoader();
    const auto file = path ("slow.bin");

    // The start value -1 separates a hook that did not run from one that saw no job (0) or a job
    // (1).
    std::atomic<int> countedDuringCall { -1 };
    listener.hook = [&] { countedDuringCall = loader->VhasJob (file) ? 1 : 0; };

    EXPECT_FALSE (loader->VhasJob (file));
    ASSERT_TRUE (loader->VaddDownloadRequest (file, {}, "/slow.bin", false));
    EXPECT_TRUE (loader->VhasJob (file));
    EXPECT_FALSE (loader->VhasJob (path ("other.bin")));

    loader->Vstart();
    ASSERT_TRUE (server.VwaitForRequests (1));
    // The queue count leaves out the job in progress while VhasJob includes it, so an owner asking
    // whether a file is still due must use VhasJob.
    EXPECT_EQ (loader->VgetQueuedCount(), 0);
    EXPECT_TRUE (loader->VhasJob (file));   // taken, still running

    ASSERT_TRUE (loader->waitForThreadToExit (20000));
    // The job is already gone when the listeners are told, so a handler that asks about its own
    // file gets no.
    EXPECT_EQ (countedDuringCall.load(), 0);
    EXPECT_FALSE (loader->VhasJob (file));
}

TEST_F (URLFileLoaderTest, DroppedJobsAreNeitherFetchedNorReportedWhileTheRunningOneEnds)
{
    auto slow = Response::ok ("slow");
    slow.delay = std::chrono::milliseconds (300);
    server.Vserve ("/slow.bin", slow);
    server.Vserve ("/next.bin", Response::ok ("next"));
    auto loader = makeLoader();
    ASSERT_TRUE (loader->VaddDownloadRequest (path ("slow.bin"), {}, "/slow.bin", false));
    loader->Vstart();
    ASSERT_TRUE (server.VwaitForRequests (1));
    // Both are added while the first answer is held back, so they are still waiting when the queue
    // is dropped.
    ASSERT_TRUE (loader->VaddDownloadRequest (path ("next.bin"), {}, "/next.bin", false));
    ASSERT_TRUE (loader->VaddDownloadRequest (path ("last.bin"), {}, "/next.bin", false));

    // Returns the local paths of the dropped jobs, which is how the owner learns of them, since
    // listeners get no call.
    auto dropped = loader->VdropQueuedJobs();
    dropped.sort (false);
    EXPECT_EQ (dropped, juce::StringArray (path ("last.bin"), path ("next.bin")));
    EXPECT_EQ (loader->VgetQueuedCount(), 0);
    ASSERT_TRUE (loader->waitForThreadToExit (20000));

    // Both dropped jobs point at /next.bin, so a count of 0 covers the two of them.
    EXPECT_EQ (server.VcountRequests ("GET", "/next.bin"), 0);
    EXPECT_EQ (listener.VgetCalls(), (std::vector<std::pair<std::string, bool>> { { path ("slow.bin").toStdString(), true } }));
    EXPECT_FALSE (data.getChildFile ("next.bin").exists());
    // A dropped path may be queued again.
    EXPECT_TRUE (loader->VaddDownloadRequest (path ("next.bin"), {}, "/next.bin", false));
}
