#include "support/VTestEnvironment.h"
#include "support/VWaitBound.h"

#include "core/VDataFolderCheck.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/identity/VSystemDevice.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "texts/VTextTables.h"

#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::File privateHome;
int folderCounter = 0;
juce::File currentRoot;
} // namespace

namespace VTestEnvironment
{
void VusePrivateHome()
{
    VProxyProcessorPool::VwatchDeletions (10000, [] (const juce::String& running) {
        std::fprintf (stderr, "FAILURE: a proxy worker still runs 10 s after it was asked to end: %s\n",
                      running.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    });
    privateHome = juce::File::createTempFile ("pelora_tests");
    privateHome.createDirectory();
    setenv ("HOME", privateHome.getFullPathName().toRawUTF8(), 1);
    VresetProcessState();
}

void VremovePrivateHome()
{
    if (privateHome != juce::File())
        privateHome.deleteRecursively();
}

juce::File VgetConfigRoot()
{
    return currentRoot;
}

void VresetProcessState()
{
    currentRoot = privateHome.getChildFile ("config_" + juce::String (++folderCounter));
    currentRoot.createDirectory();
    setenv ("XDG_CONFIG_HOME", currentRoot.getFullPathName().toRawUTF8(), 1);
    // Proxy workers an earlier test started, and connections it handed to the
    // clean-up, may still be running, and they log through the settings (and read the
    // PC's device record) about to be replaced: let them end first. A worker that
    // does not end ends the process, naming its command, rather than run on into the
    // next test's state.
    VProxyProcessorPool::VdeleteInstance();
    VNetworkThreadCleanupManager::VdeleteInstance();
    VSystemSettings::VresetForTests();
    VSystemDevice::VreleaseSystemDevice();
    VUtility::VresetLogForTests();
    VDataFolderCheck::VresetForTests();
    VUtility::VsetTextLanguage (0);
}

juce::String VgetSystemPython()
{
    return juce::File ("/usr/bin/python3").existsAsFile() ? "/usr/bin/python3" : "python3";
}

void VrunMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool VrunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return VrunMessageLoopFor (condition, VWaitBound::VboundMs (timeoutMs));
}

bool VrunMessageLoopFor (const std::function<bool()>& condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace VTestEnvironment
