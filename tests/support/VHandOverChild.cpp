/*
 * Keeps a second run of the current test on a background thread while the test thread waits for
 * it, signals it or ends it. The child writes its process ID, its lines and a closing mark to a
 * file; VwaitUntilReady polls that file and learns the ID that Vsignal and the kills need. The
 * background thread stores the result under endLock and announces the end, and it is joined before
 * the object goes.
 */
#include "support/VHandOverChild.h"

#include "support/VTestFiles.h"
#include "support/VWaitBound.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{
constexpr const char* readyLine = "ready";
}

VHandOverChild::VHandOverChild (const char* variable, std::vector<std::string> environment, std::chrono::milliseconds bound)
    : folder (juce::File::createTempFile ("hand_over"))
{
    // createTempFile only picks an unused name, so the folder has to be made here.
    folder.createDirectory();
    handOver = folder.getChildFile ("ready");
    environment.push_back (std::string (variable) + "=" + handOver.getFullPathName().toStdString());
    child = std::thread ([this, environment, bound] {
        auto ended = VrunCurrentTestAgain (environment, bound);
        // Locked only after the run, so vhasEnded can answer while the child is still running.
        const std::lock_guard<std::mutex> guard (endLock);
        result = std::move (ended);
        childEnded = true;
        endChanged.notify_all();
    });
}

VHandOverChild::~VHandOverChild()
{
    // Without a hand-over the ID is 0 and nothing is killed here; the join then lasts until the
    // child ends or its own bound passes.
    if (! vhasEnded() && childId > 0)
        ::kill (childId, SIGKILL);
    if (child.joinable())
        child.join();
    folder.deleteRecursively();
}

bool VHandOverChild::vhasEnded()
{
    const std::lock_guard<std::mutex> guard (endLock);
    return childEnded;
}

juce::StringArray VHandOverChild::VwaitUntilReady()
{
    const auto lines = [this] { return juce::StringArray::fromLines (handOver.loadFileAsString().trimEnd()); };
    // An empty file gives index -1, for which StringArray returns an empty string, so it counts as
    // not ready.
    const auto handedOver = [&] { return lines()[lines().size() - 1] == readyLine; };
    // The file is polled: the child writes it whole, at once. A child that ended
    // before handing over (a failure) ends the wait.
    const auto boundMs = VWaitBound::VboundMs (VWaitBound::VwaitFloorMs) * 5;
    for (int waited = 0; waited < boundMs && ! vhasEnded() && ! handedOver(); waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // Looked at again because the child may have handed over and ended between two polls.
    if (! handedOver())
        return {};
    auto given = lines();
    given.remove (given.size() - 1);
    // The lines "4242", "a", "ready" set childId to 4242 and return just "a".
    childId = given[0].getIntValue();
    given.remove (0);
    return given;
}

bool VHandOverChild::Vsignal (int signalNumber)
{
    // The check matters: kill with ID 0 would signal this process's own group.
    return childId > 0 && ::kill (childId, signalNumber) == 0;
}

bool VHandOverChild::VwaitForEnd()
{
    bool endedByItself = false;
    {
        // The lock is released before the join below, since the background thread needs it to
        // store its result. The predicate covers a child that ended before this wait began.
        std::unique_lock<std::mutex> guard (endLock);
        endedByItself = endChanged.wait_for (guard, VWaitBound::Vbound (std::chrono::milliseconds (VWaitBound::VwaitFloorMs)),
                                             [this] { return childEnded; });
    }
    if (! endedByItself && childId > 0)
        ::kill (childId, SIGKILL);
    if (child.joinable())
        child.join();
    return endedByItself;
}

juce::File VHandOverChild::VgetHandOverFile (const char* variable)
{
    const char* path = std::getenv (variable);
    return path != nullptr ? juce::File (juce::String (path)) : juce::File();
}

bool VHandOverChild::VhandOver (const juce::File& handOver, const juce::StringArray& lines)
{
    juce::StringArray all;
    all.add (juce::String ((int) ::getpid()));
    all.addArray (lines);
    all.add (readyLine);
    return VTestFiles::VwriteText (handOver, all.joinIntoString ("\n") + "\n", "\n");
}
