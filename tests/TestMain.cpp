// The test runner: JUCE's message manager exists for the whole run, so timers and
// posted messages work; the data folder points at a private temporary folder.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "app/VAllKinds.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/services/VLocalDanteServices.h"
#include "devices/families/VDeviceServices.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "net/VMarwenMessage.h"
#include "net/VNetworkTimerManager.h"
#include "support/VMissingTexts.h"
#include "support/VProcessorTimePrinter.h"
#include "support/VTestEnvironment.h"
#include "ui/editors/VEditorClipboard.h"

#include <csignal>
#include <cstdlib>

namespace
{
/** Many tests share one process (scripts/test-shards.py runs the suite in a few), so
    process-wide services that a test started end with it. The network clients start
    the process's network timer on first use; left running, its watchdog reports a
    "failed timer" into the log of any later test that keeps the message thread busy
    for a few seconds. */
class VEndProcessServices : public testing::EmptyTestEventListener
{
    void OnTestEnd (const testing::TestInfo&) override
    {
        VNetworkTimerManager::VresetForTests();
        // A malformed-bytes line one test wrote must not hold back the next test's.
        VMarwenMessage::VforgetLoggedDecodeErrors();
        // Copies of a test's objects must not meet the next test's definitions.
        VEditorClipboard::VgetInstance().Vclear();
        // A Dante processing thread left running would drive a library whose objects
        // the next test frees.
        if (VDanteBase::VfindInstance() != nullptr)
        {
            VDanteBase::VgetInstance().VstopDanteProcessing();
            VDanteBase::VdeleteInstance();
        }
        else if (VDanteBrowseProcessor::VhasInstance())
        {
            auto& thread = VDanteBrowseProcessor::VgetInstance();
            thread.VrequestStop();
            thread.stopThread (10000);
        }
        // The local Dante services hold their ports and threads.
        if (VLocalDanteServices::VhasInstance())
            VLocalDanteServices::VdeleteInstance();
    }
};

/** What a run leaves in the process-wide managers goes before the process ends, in the
    order the application's own shut-down uses, so that the leak check at exit reports
    only what a test really lost, also when a filter runs a few tests alone. */
void endProcessWideState()
{
    VdeleteAllDialogs();
    VPhysicalDeviceManager::VdeleteInstance();
    VProxyProcessorPool::VdeleteInstance();
    VDeviceServices::VdeleteProxyManagers();
    VDSPProxyManager::VdeleteInstance();
    VEditorClipboard::VgetInstance().Vclear();
    VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    VregisterAllKinds();
    VTestEnvironment::VusePrivateHome();
    // No test reaches the machine's D-Bus system bus: an avahi-daemon there would browse
    // the real network. The DNS-SD layer's own bus and daemon run in the separate
    // integration test (scripts/test-avahi.sh).
    // (scripts/test-avahi.sh also runs the whole-application Dante test of this binary
    // in its namespaces, on its own bus: PELORA_AVAHI_CONFIG is set there.)
    if (std::getenv ("PELORA_AVAHI_CONFIG") == nullptr)
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelora-tests/system_bus_socket", 1);
    testing::InitGoogleTest (&argc, argv);
    // Each result line carries the test's processor time (scripts/test-shards.py
    // tells a slow test that worked from one that waited by it).
    VProcessorTimePrinter::Vinstall (testing::UnitTest::GetInstance()->listeners());
    testing::UnitTest::GetInstance()->listeners().Append (new VEndProcessServices());
    // A text the program asks for and does not have fails the test that asked.
    VMissingTexts::VinstallFailingHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    endProcessWideState();
    VTestEnvironment::VremovePrivateHome();
    return result;
}
