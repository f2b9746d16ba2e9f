// The main component's start-up: first run, the pending-step state machine, the
// start-up dialog's results and the shut-down request. The timer, the quit request
// and the adapter list are replaced, so that no test waits or quits for real.
#include "devices/values/VDSPProxyManager.h"
#include "app/Console.h"
#include "support/VTestFiles.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "app/VConsoleTestRig.h"
#include "core/VAppDataFolder.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "peers/VFakeHttpServer.h"
#include "support/VOpenFileLimitGuard.h"
#include "support/VTempFileCheck.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "texts/VEditionTable.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/editors/VEditorClipboard.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "updates/VVersionChecker.h"

#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/VBorelineTestFrames.h"
#include "peers/VSimulatedBorelineDevice.h"

#include <gtest/gtest.h>

namespace
{
/** Step 2 starts the second-line service: this one binds free ports and sends only
    to loopback, never to the network. */
VBorelineService::Options loopbackBorelineOptions (int destinationPort)
{
    VBorelineService::Options options;
    // Port 0 lets the system pick a free port, so the number is not known beforehand. The
    // second-line service test reads it back with VgetServerPort (0) to send its heartbeat there.
    options.announcePort = 0;
    options.valuePort = 0;
    options.auxiliaryPort = 0;
    options.broadcastOverride = "127.0.0.1";
    options.destinationPort = destinationPort;
    options.useInterfaces = false;
    return options;
}

// Only the service's own port is left to the system. Both the UDP destination and the device
// control port are the one passed in, so what the service sends to either reaches the same
// loopback socket.
VMarwenService::Options marwenLoopbackOptions (int destinationPort)
{
    VMarwenService::Options options;
    options.udpServerPort = 0;
    options.udpDestinationPort = destinationPort;
    options.deviceControlPort = destinationPort;
    options.broadcastOverride = "127.0.0.1";
    return options;
}

// One adapter is enough for the start to count as having a network. Its MAC address comes back as
// bytes 5 to 10 of the device-information request checked further down, so a change here has to be
// made there too.
juce::Array<juce::MACAddress> oneAdapter()
{
    const juce::uint8 bytes[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
    return { juce::MACAddress (bytes) };
}

// Makes the start-up run by hand. The Console's timer requests are only noted in timerDelays, and
// a step runs when the test calls tick(); dialogs and prompts are recorded, and VcloseDialog with
// a result plays the user. A test therefore goes from step to step and can look at the pending
// step, the delays and the launches in between.
class ConsoleStartup : public VTempDataFolder
{
protected:
    // The Console goes first, while the data folder is still in place, because it writes the
    // settings as it ends. Dialogs left over follow, and the base class comes last. A test that
    // has already destroyed its Console leaves a null pointer here, on which reset() does nothing.
    void TearDown() override
    {
        console.reset();
        VdeleteAllDialogs();
        // The Console's shut-down ends the network managers for the process; later
        // tests get fresh ones.
        VNetworkTimerManager::VresetForTests();
        VTempDataFolder::TearDown();
    }

    /** A data folder that exists already: no first-run questions. */
    void makeNotFirstRun() { VAppDataFolder::VgetDataFolder().createDirectory(); }

    // The constructor already looks at the data folder and schedules or asks the first thing, so a
    // test prepares the folder and the settings before this call. The options hold pointers to the
    // fixture's services and lambdas that use its members, so the Console must not outlive the
    // fixture.
    Console& makeConsole()
    {
        auto options = Console::Options()
                           .withStartTimer ([this] (int ms) { timerDelays.push_back (ms); })
                           .withRequestQuit ([this] { ++quitRequests; })
                           .withAdapterAddresses ([this] { return adapters; })
                           .withVersionChecker (&versionChecker)
                           .withBorelineService (&borelineService)
                           .withMarwenService (&marwenService)
                           .withIP232Service (&ip232Service)
                           .withThirdPartyService (&thirdPartyService)
                           .withGenericService (&genericService);
        // The new Console is built before the assignment deletes an earlier one. Tests that make
        // several in a row reset the pointer first, so that two never exist together.
        console = std::make_unique<Console> (options);
        return *console;
    }

    /** Runs one tick of the start-up timer, as the real timer would. */
    void tick() { console->timerCallback(); }

    // The tests that read this turn logging to the file on with VsetLogToFile (true) before the
    // step they look at.
    juce::String logText() const { return VUtility::VgetLogFile().loadFileAsString(); }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    // Step 2 starts the version checker; it asks this server, never the real one.
    VFakeHttpServer updateServer;
    // Takes its address from updateServer, so that member has to be declared above it. In the same
    // way borelineService needs borelineDevice first, and marwenService and ip232Service need
    // marwenSink, as members are initialised in the order of their declaration.
    VVersionChecker versionChecker { juce::String (updateServer.VbaseUrl()), 2000 };
    VSimulatedBorelineDevice borelineDevice;
    VBorelineService borelineService { loopbackBorelineOptions (borelineDevice.VgetPort()) };
    // The first-line service on a free port, sending only to a loopback socket.
    VConsoleTesting::LoopbackSink marwenSink;
    VMarwenService marwenService { marwenLoopbackOptions (marwenSink.port()) };
    VIP232Service ip232Service { VConsoleTesting::loopbackIP232Options (marwenSink.port()) };
    V3rdPartyService thirdPartyService;
    VGenericDSPService genericService;
    // Declared after the guards and services it uses: members are destroyed in reverse order, so
    // those would outlive it even without TearDown.
    std::unique_ptr<Console> console;
    // The delays asked for, in milliseconds and in order. Tests clear it before the step they look
    // at, so that an exact comparison sees that step's request alone.
    std::vector<int> timerDelays;
    int quitRequests = 0;
    juce::Array<juce::MACAddress> adapters = oneAdapter();
};
} // namespace

// No data folder is made beforehand, and that is what makes this a first run. Closing one dialog
// brings the next stage: the region is stored and the language asked, then the language is stored
// and step 1 scheduled. Until then timerDelays has to stay empty, or step 1 could run behind an
// open question.
TEST_F (ConsoleStartup, FirstRunAsksRegionThenLanguageThenSchedulesStep1)
{
    auto& c = makeConsole();
    const auto dataFolder = VAppDataFolder::VgetDataFolder();

    EXPECT_TRUE (c.VisFirstRun());
    // The constructor makes these folders itself, before any question has been answered.
    for (auto* sub : { "FirmwareCache", "DSPDesignTemplate", "LuaDriverCache" })
        EXPECT_TRUE (dataFolder.getChildFile (sub).isDirectory()) << sub;
    EXPECT_TRUE (timerDelays.empty());

    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    // Copied rather than referred to, because the list grows when the language dialog is launched.
    const auto region = dialogs.launcher.launches[0];
    EXPECT_EQ (region.title, "Region Setup");
    EXPECT_EQ (region.dialogID, 1);
    EXPECT_TRUE (region.resizable);
    EXPECT_FALSE (region.escapeKeyCloses);
    auto* regionDialog = VConsoleRegionSetupDialog::VgetExistingInstance();
    ASSERT_EQ (region.content, regionDialog);
    ASSERT_EQ (regionDialog->VgetNumChoices(), 1);
    EXPECT_EQ (regionDialog->VgetChoiceName (0), "Razoz");

    // Closed with the window's close button: the selected region still counts.
    dialogs.launcher.VcloseDialog (0);
    // The stored value is the region's own number, 6, and not its place in the list, which is 0
    // for the only choice.
    EXPECT_EQ (VSystemSettings::get().region, 6);
    EXPECT_TRUE (timerDelays.empty());

    ASSERT_EQ (dialogs.launcher.launches.size(), 2u);
    const auto language = dialogs.launcher.launches[1];
    EXPECT_EQ (language.title, "Language Setup");
    EXPECT_EQ (language.dialogID, 2);
    auto* languageDialog = VConsoleLanguageSetupDialog::VgetExistingInstance();
    ASSERT_EQ (language.content, languageDialog);
    ASSERT_EQ (languageDialog->VgetNumChoices(), 3);
    EXPECT_EQ (languageDialog->VgetChoiceName (1), "Simplify Chinese");

    // Here the stored language equals the index of the choice: the third entry gives 2. The
    // captions, messages and tooltips each keep a language of their own, so all three are checked.
    languageDialog->VselectChoice (2);
    languageDialog->VgetOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // triggerClick is asynchronous

    EXPECT_EQ (VSystemSettings::get().language, 2);
    EXPECT_EQ (VUtility::VgetCaptionLanguage(), 2);
    EXPECT_EQ (VUtility::VgetMessageLanguage(), 2);
    EXPECT_EQ (VUtility::VgetTooltipLanguage(), 2);
    EXPECT_EQ (timerDelays, std::vector<int> { 50 });
    EXPECT_EQ (c.VgetPendingStep(), Console::step1);
    // With both questions answered the Console must have left the listeners for dialog results
    // again.
    EXPECT_FALSE (VisModalDialogResultListener (&c));
}

// There are two saves to prove: one when the region is chosen and one when the Console ends. Each
// is checked against a file that did not exist just before it.
TEST_F (ConsoleStartup, FirstRunSettingsAreSavedWithTheChosenRegionAndAgainAtExit)
{
    makeConsole();
    const auto settingsFile = VSystemSettings::get().VgetSettingsFile();
    EXPECT_FALSE (settingsFile.existsAsFile());

    dialogs.launcher.VcloseDialog (0);
    EXPECT_TRUE (settingsFile.loadFileAsString().contains ("REGION=\"6\""));
    EXPECT_TRUE (VSystemSettings::get().settingsInitialized);

    dialogs.launcher.VcloseDialog (0);
    // Removes what the first save wrote, so the file parsed below can only come from the Console's
    // end.
    settingsFile.deleteFile();
    console.reset();

    auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName ("SYSTEM_SETTINGS");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("REGION"), "6");
    // The language dialog was closed without choosing an entry, and the value saved is 0.
    EXPECT_EQ (element->getStringAttribute ("LANGUAGE"), "0");
    EXPECT_TRUE (VfindLeftoverTempFiles (settingsFile).isEmpty());
}

TEST_F (ConsoleStartup, BadSettingsFileGivesDefaultsAndIsRewrittenAtExit)
{
    // Three ways to be unusable: an empty file, text that does not parse, and valid XML without
    // the SYSTEM_SETTINGS element.
    const char* const contents[] = { "", "not xml at all <", "<PELORA><PELORA_HEADER/></PELORA>" };
    for (auto* content : contents)
    {
        SCOPED_TRACE (content);
        // Gives each round a fresh start, so that the defaults found below answer to this round's
        // file and not to the settings of the round before.
        VTestEnvironment::VresetProcessState();
        makeNotFirstRun();
        const auto settingsFile = VAppDataFolder::VgetDataFolder().getChildFile ("Settings.xml");
        ASSERT_TRUE (VTestFiles::VwriteText (settingsFile, content));

        auto& c = makeConsole();
        // The existing folder decides this, not the state of the file: a broken file leads to the
        // defaults, region 1 among them, and not to the first-run questions.
        EXPECT_FALSE (c.VisFirstRun());
        EXPECT_EQ (VSystemSettings::get().region, 1);
        EXPECT_TRUE (VSystemSettings::get().displayStartup);
        // The file is rewritten as the Console ends, so it can be parsed only after this.
        console.reset();

        auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByName ("SYSTEM_SETTINGS"), nullptr);
    }
}

TEST_F (ConsoleStartup, LaterRunSchedulesStep1AfterFiftyMilliseconds)
{
    makeNotFirstRun();
    auto& c = makeConsole();

    EXPECT_FALSE (c.VisFirstRun());
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_EQ (timerDelays, std::vector<int> { 50 });
    EXPECT_EQ (c.VgetPendingStep(), Console::step1);
    EXPECT_EQ (c.getWidth(), 800);
    EXPECT_EQ (c.getHeight(), 600);
}

TEST_F (ConsoleStartup, TheStartRaisesTheSoftLimitOfOpenFilesToTheHardLimit)
{
    // A connection to each device found needs more descriptors than the usual soft
    // limit: the application's start asks for all it may have.
    VOpenFileLimitGuard limits;
    ASSERT_TRUE (limits.VisValid());
    // Leaves the start something to do. With a hard limit of 4096 the soft limit becomes 4095 and
    // has to come back as 4096; a process already at its hard limit would pass even if the Console
    // did nothing.
    ASSERT_TRUE (limits.VsetSoftLimit (limits.VgetHardLimit() - 1));
    makeNotFirstRun();
    makeConsole();
    EXPECT_EQ (VOpenFileLimitGuard::VgetSoftLimit(), limits.VgetHardLimit());
}

TEST_F (ConsoleStartup, Step1ShowsTheStartUpDialogAndItsResultsChooseTheStart)
{
    struct Case
    {
        int result;
        int expectedViewMode;
        // False where the result is not one the Console knows. It then asks for no timer, so the
        // start goes no further.
        bool step2Scheduled;
    };
    const Case cases[] = {
        { 0, Console::networkViewMode, true },   // closed with the close button
        { 3, Console::networkViewMode, true },
        { 1, Console::projectViewMode, true },   // new project
        { 2, Console::openProjectChoice, true },
        { 4, Console::danteViewMode, true },
        { 9, Console::networkViewMode, false },  // unknown: nothing
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.result);
        VTestEnvironment::VresetProcessState();
        makeNotFirstRun();
        // The records belong to the fixture and last through all the rounds, so each round empties
        // them before its Console is made.
        timerDelays.clear();
        dialogs.launcher.launches.clear();
        auto& c = makeConsole();
        tick();

        // Step 1 leaves nothing pending while its dialog is open: the result given below decides
        // whether step 2 follows.
        EXPECT_EQ (c.VgetPendingStep(), Console::noStep);
        ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
        const auto startUp = dialogs.launcher.launches[0];
        EXPECT_EQ (startUp.title, "Divizuve Application Startup");
        EXPECT_EQ (startUp.dialogID, 3);
        EXPECT_TRUE (startUp.resizable);
        EXPECT_FALSE (startUp.escapeKeyCloses);
        EXPECT_EQ (startUp.content, VConsoleStartUpDialog::VgetExistingInstance());
        EXPECT_EQ (VConsoleStartUpDialog::VgetExistingInstance()->VgetTitleText(), "Pelora Divizuve (Razoz) Startup");

        // Drops the 50 ms request made by the constructor, leaving only what the dialog's result
        // asks for.
        timerDelays.clear();
        dialogs.launcher.VcloseDialog (testCase.result);

        EXPECT_EQ (c.VgetViewMode(), testCase.expectedViewMode);
        if (testCase.step2Scheduled)
        {
            EXPECT_EQ (timerDelays, std::vector<int> { 10 });
            EXPECT_EQ (c.VgetPendingStep(), Console::step2);
        }
        else
        {
            EXPECT_TRUE (timerDelays.empty());
        }
        EXPECT_EQ (quitRequests, 0);
        console.reset();
    }
}

// The first tick runs step 1, which has no dialog to wait for and schedules step 2 itself, after
// 100 ms instead of the 10 ms that follow a dialog's result. The second tick runs step 2.
TEST_F (ConsoleStartup, WithoutTheStartUpDialogStep2FollowsAfterHundredMilliseconds)
{
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    auto& c = makeConsole();
    timerDelays.clear();

    tick();
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_EQ (timerDelays, std::vector<int> { 100 });
    EXPECT_EQ (c.VgetPendingStep(), Console::step2);

    tick();
    EXPECT_TRUE (c.VhasRunStep2());
}

TEST_F (ConsoleStartup, ExitInTheStartUpDialogQuitsWithoutStep2)
{
    makeNotFirstRun();
    VSystemSettings::get().VsetLogToFile (true);
    auto& c = makeConsole();
    tick();
    timerDelays.clear();

    // Presses the button instead of closing with a result, so the way from the button to the
    // Console's result callback is run as well. The click arrives through the message loop, which
    // is why the loop has to run before the checks.
    VConsoleStartUpDialog::VgetExistingInstance()->VgetChoiceButton (VConsoleStartUpDialog::exitApplication).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (quitRequests, 1);
    EXPECT_TRUE (timerDelays.empty());
    EXPECT_EQ (c.VgetPendingStep(), Console::noStep);
    EXPECT_TRUE (logText().contains ("Console->VmodalDialogResultCallback:  Exit Console Application"));
}

// Quitting takes two ticks. The first asks both questions and only schedules quitStep after 50 ms;
// the second makes the quit request. That is why quitRequests is still 0 in between.
TEST_F (ConsoleStartup, NoNetworkInterfaceAskedOfflineAndAnsweredNoQuitsThroughStep3)
{
    makeNotFirstRun();
    VSystemSettings::get().VsetLogToFile (true);
    adapters.clear();
    auto& c = makeConsole();
    timerDelays.clear();

    // Both answers are queued before the tick, as the questions are asked within it. An answer is
    // the index of a button: 1 is "No" in "Yes", "No", and 0 is "Ok" in "Ok", "Cancel".
    prompts.service.VqueueAlertAnswer (1); // "No" to offline editing
    prompts.service.VqueueAlertAnswer (0); // the abort message
    tick();

    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[0].title, "Please Select");
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (230));
    EXPECT_EQ (prompts.service.prompts[0].buttons, juce::StringArray ("Yes", "No"));
    EXPECT_EQ (prompts.service.prompts[1].text, "No Network Interface detected. Abort Application.");
    EXPECT_EQ (prompts.service.prompts[1].buttons, juce::StringArray ("Ok", "Cancel"));
    EXPECT_TRUE (logText().contains ("Console->timerCallback:  No network interface detected."));

    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_EQ (timerDelays, std::vector<int> { 50 });
    EXPECT_EQ (c.VgetPendingStep(), Console::quitStep);
    EXPECT_EQ (quitRequests, 0);

    tick();
    EXPECT_EQ (quitRequests, 1);
    EXPECT_FALSE (c.VhasRunStep2());
}

TEST_F (ConsoleStartup, NoNetworkInterfaceAnsweredYesGoesOnOffline)
{
    makeNotFirstRun();
    adapters.clear();
    makeConsole();

    // Index 0 is "Yes". The same tick then goes on to the start-up dialog, so no second tick is
    // needed.
    prompts.service.VqueueAlertAnswer (0);
    tick();

    EXPECT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches.size(), 1u); // the start-up dialog
    EXPECT_EQ (quitRequests, 0);
}

TEST_F (ConsoleStartup, Step2RemovesTheStartupCoverAndUnknownStepsAreLogged)
{
    makeNotFirstRun();
    VSystemSettings::get().VsetLogToFile (true);
    auto& c = makeConsole();
    auto* cover = dynamic_cast<juce::Label*> (c.getChildComponent (0));
    ASSERT_NE (cover, nullptr);
    EXPECT_EQ (cover->getName(), "Startup");
    EXPECT_EQ (cover->getBounds(), c.getLocalBounds());

    // Sets the pending step directly, which skips step 1 and its dialog. Other tests that only
    // need step 2 do the same.
    c.VschedulePendingStep (Console::step2, 10);
    tick();
    EXPECT_TRUE (c.VhasRunStep2());
    EXPECT_FALSE (c.VisStep2Running());
    // Goes through all the children, because after step 2 the cover could not be ruled out by
    // looking at one index.
    for (auto* child : c.getChildren())
        EXPECT_NE (child->getName(), "Startup");

    // 42 is no step the Console knows: the tick clears it and logs a line, and must not end in a
    // quit request.
    c.VschedulePendingStep (42, 10);
    tick();
    EXPECT_EQ (c.VgetPendingStep(), Console::noStep);
    EXPECT_TRUE (logText().contains ("Marwen::timerCallback: Unexpected timer event type!"));
    EXPECT_EQ (quitRequests, 0);
}

TEST_F (ConsoleStartup, FromStep2OnTheConsoleIsOpaqueAndItsOwnPaintCoversEveryPixel)
{
    // Opaque, the window paints nothing beneath it: its own paint must then cover it.
    // Before step 2 the window's background shows around the start-up cover.
    makeNotFirstRun();
    auto& c = makeConsole();
    EXPECT_FALSE (c.isOpaque());

    c.VschedulePendingStep (Console::step2, 10);
    tick();
    ASSERT_TRUE (c.VhasRunStep2());
    EXPECT_TRUE (c.isOpaque());

    const auto image = c.createComponentSnapshot (c.getLocalBounds(), false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int notOpaque = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            notOpaque += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ (notOpaque, 0);
}

TEST_F (ConsoleStartup, ShutdownRequestCoversTheWindowOnce)
{
    makeNotFirstRun();
    auto& c = makeConsole();
    // Differs from the 800 by 600 the Console starts with, so the cover has to take the size at
    // the time of the request.
    c.setSize (1000, 700);

    EXPECT_TRUE (c.VrequestShutdown());
    EXPECT_TRUE (c.VrequestShutdown()); // the Exit command asks twice

    int covers = 0;
    for (auto* child : c.getChildren())
    {
        if (child->getName() != "Shutdown")
            continue;
        ++covers;
        auto* label = dynamic_cast<juce::Label*> (child);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), "Shutting down application... ");
        EXPECT_EQ (label->getBounds(), c.getLocalBounds());
        // Colours are given as ARGB: an alpha of 0x99 is 153 of 255, so the black is 60 percent
        // opaque and the window still shows through.
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0x99000000));
        EXPECT_TRUE (label->isVisible());
    }
    EXPECT_EQ (covers, 1);
}

TEST_F (ConsoleStartup, RealTimerRunsStep1AfterTheConstructor)
{
    makeNotFirstRun();
    // Built without withStartTimer, so the Console's own timer has to fire and nothing here calls
    // tick(). The services are left out because the test ends at step 1, before they would be
    // started.
    console = std::make_unique<Console> (Console::Options()
                                             .withRequestQuit ([this] { ++quitRequests; })
                                             .withAdapterAddresses ([this] { return adapters; })
                                             .withVersionChecker (&versionChecker));

    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return ! dialogs.launcher.launches.empty(); }, 2000));
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 3);
}

TEST_F (ConsoleStartup, ShutDownEndsTheNetworkTickAndThreadCleanup)
{
    makeNotFirstRun();
    makeConsole();
    // Both managers have to exist before the end, or finding none afterwards would prove nothing.
    ASSERT_NE (VNetworkTimerManager::VgetInstance(), nullptr);
    ASSERT_NE (VNetworkThreadCleanupManager::VgetInstance(), nullptr);

    // A thread still queued at exit is stopped and deleted with the manager.
    struct Worker : juce::Thread
    {
        // Keeps a reference to the test's flag, so the flag has to outlive the thread. It is the
        // only way to see the deletion, as the pointer may not be used afterwards.
        explicit Worker (bool& deletedFlag) : juce::Thread ("queued"), deleted (deletedFlag) {}
        // The thread is stopped here, in the class that has run(), because run() must have
        // returned before this part of the object goes. The loop looks for the exit request at
        // least every 10 ms, well within the 1000 ms allowed.
        ~Worker() override { stopThread (1000); deleted = true; }
        void run() override { while (! threadShouldExit()) wait (10); }
        bool& deleted;
    };
    bool workerDeleted = false;
    auto* worker = new Worker (workerDeleted);
    worker->startThread();
    // From here on the manager owns the thread, so the test does not delete it.
    VNetworkThreadCleanupManager::VgetInstance()->VaddThread (worker);

    console.reset();
    EXPECT_EQ (VNetworkTimerManager::VfindInstance(), nullptr);
    // VfindInstance only looks, while VgetInstance makes the manager when it may. Null from both
    // means that it is closed for the rest of the process, which is why TearDown calls
    // VresetForTests.
    EXPECT_EQ (VNetworkTimerManager::VgetInstance(), nullptr);   // no object can register again
    EXPECT_EQ (VNetworkThreadCleanupManager::VfindInstance(), nullptr);
    EXPECT_TRUE (workerDeleted);
}

// The project editor makes the DSP proxy manager even when the device services never
// started (a start cut short before step 2): the Console's end deletes it all the same.
TEST_F (ConsoleStartup, TheDSPProxyManagerGoesAtExitAlsoWhenTheServicesNeverStarted)
{
    makeNotFirstRun();
    makeConsole();
    ASSERT_FALSE (console->VhasRunStep2());
    // This call makes the manager, standing in for the project editor. Step 2 has not run, so the
    // Console cannot rely on its services' shut-down to delete it.
    ASSERT_NE (VDSPProxyManager::VgetInstance(), nullptr);

    console.reset();
    EXPECT_EQ (VDSPProxyManager::VfindInstance(), nullptr);
}

TEST_F (ConsoleStartup, Step2StartsTheVersionCheckerWhichTheConsoleLeavesWhenDestroyed)
{
    makeNotFirstRun();
    auto& c = makeConsole();
    c.VschedulePendingStep (Console::step2, 10);
    tick();

    // The request is sent from the checker's own thread, so the test waits for it to arrive before
    // it reads the request line.
    ASSERT_TRUE (updateServer.VwaitForRequests (1));
    EXPECT_EQ (updateServer.VgetRequestLines()[0], "GET /divizuve/Software/PeloraDivizuveRazozVersion.xml");
    // Converted while the Console is alive. After the reset the pointer is only compared, and the
    // listener part may lie at another address than the Console itself.
    VVersionCheckerListener* const asListener = &c;
    EXPECT_TRUE (versionChecker.VhasListener (asListener));
    console.reset();
    EXPECT_FALSE (versionChecker.VhasListener (asListener));
    // The checker belongs to the fixture and not to the Console, so its thread may still be at
    // work after the reset and is given up to ten seconds to finish.
    EXPECT_TRUE (versionChecker.waitForThreadToExit (10000));
}

TEST_F (ConsoleStartup, Step2BuildsTheSharedDrawingResourcesAndTheConsoleReleasesThem)
{
    makeNotFirstRun();
    auto& c = makeConsole();
    EXPECT_FALSE (VSharedDrawingResources::VisBuilt());
    c.VschedulePendingStep (Console::step2, 10);
    tick();

    // A reference into the shared resources, so it is used only before the Console releases them.
    const auto& tile = VSharedDrawingResources::VgetImage (VSharedDrawingResources::tileImage);
    EXPECT_EQ (tile.getWidth(), 50);
    EXPECT_EQ (tile.getHeight(), 50);
    EXPECT_NE (VSharedDrawingResources::VgetShape (VSharedDrawingResources::dspLogicOutputShape), nullptr);

    console.reset();
    EXPECT_FALSE (VSharedDrawingResources::VisBuilt());
    // The getters can still be called after the release and then give an invalid image or a null
    // cursor, which a caller has to be ready for.
    EXPECT_FALSE (VSharedDrawingResources::VgetImage (VSharedDrawingResources::tileImage).isValid());
    EXPECT_EQ (VSharedDrawingResources::VgetStopCursor(), nullptr);
}

TEST_F (ConsoleStartup, ShutDownEmptiesTheEditorsClipboard)
{
    makeNotFirstRun();
    auto& c = makeConsole();
    c.VschedulePendingStep (Console::step2, 10);
    tick();
    auto copy = std::make_unique<VNamedComponent>();
    copy->VobjectInitialize();
    // The clipboard takes the copy over. It is a shared instance that outlives the Console, so the
    // Console has to empty it on its way out.
    VEditorClipboard::VgetInstance().Vadd (std::move (copy));

    // The copies go while the definitions they know are still there.
    console.reset();
    EXPECT_EQ (VEditorClipboard::VgetInstance().VgetObjectCount(), 0);
}

// With the start-up dialog off, the two ticks run step 1 and step 2. The simulated device then
// sees both sides at work: the service by its first request, the proxy manager by its answer to an
// unknown device's heartbeat.
TEST_F (ConsoleStartup, Step2StartsTheSecondLineServiceWithItsProxyManagerAndTheDestructorStopsThem)
{
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    makeConsole();
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());
    const int port = borelineService.VgetServerPort (0);
    EXPECT_GT (port, 0);

    // The first device-information request, from the PC's own MAC.
    const auto request = borelineDevice.Vreceive (2000);
    // The length is asserted first because bytes up to index 20 are read below. Bytes 5 to 10 hold
    // the sender's MAC address, here the one from oneAdapter().
    ASSERT_EQ (request.size(), 26u);
    EXPECT_EQ (request[20], 0x0E);
    EXPECT_EQ (std::vector<uint8_t> (request.begin() + 5, request.begin() + 11),
               (std::vector<uint8_t> { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 }));
    // Takes in any further requests until 100 ms pass without one. Otherwise a repeat of the first
    // request could be mistaken for the answer to the heartbeat.
    while (! borelineDevice.Vreceive (100).empty()) {}

    // The proxy manager listens: the heartbeat of a device it does not know makes it
    // ask for device information again.
    VBorelineTestFrames::Header h;
    h.source = 0x0050C2A1B2C3ULL;
    h.linkType = 2;
    // Sent to the port the system picked, which was read back above. The source set in the header
    // is a device that the proxy manager has not met.
    ASSERT_TRUE (borelineDevice.Vsend (port, VBorelineTestFrames::standard (h, VBorelineTestFrames::Payload().cpu (0x8000))));
    const auto again = borelineDevice.Vreceive (2000);
    ASSERT_EQ (again.size(), 26u);
    EXPECT_EQ (again[20], 0x0E);

    console.reset();
    // A port of 0 means that the service no longer has one, and a request made after that is
    // refused with false.
    EXPECT_EQ (borelineService.VgetServerPort (0), 0);
    EXPECT_FALSE (borelineService.VsendDeviceInfoRequest());
    // Removes the shared proxy manager, so that the next test does not begin with this one's.
    VBorelineDeviceProxyManager::VdeleteInstance();
}

TEST_F (ConsoleStartup, Step2PreparesTheAboutBoxWithTheEditionsContent)
{
    makeNotFirstRun();
    auto& c = makeConsole();
    // There is no dialog until step 2 makes one, so the content checked below comes from that
    // step.
    EXPECT_EQ (VAboutDialog::VgetExistingInstance(), nullptr);
    c.VschedulePendingStep (Console::step2, 10);
    tick();

    auto* about = VAboutDialog::VgetExistingInstance();
    ASSERT_NE (about, nullptr);
    auto* screen = about->VgetScreen();
    // The version is written out here, so a new version number has to be entered in this line as
    // well.
    EXPECT_EQ (screen->VgetTitleLine().getText(), VUtility::VgetEditionText (VEditionTable::applicationTitle) + " 4.9.0.1");
    EXPECT_EQ (screen->VgetSecondLine().getText(), VUtility::VgetEditionText (VEditionTable::noticeLine));
    EXPECT_GT (screen->VgetLogoWidth(), 0);
    EXPECT_GT (screen->VgetLogoHeight(), 0);
}

TEST_F (ConsoleStartup, ShutDownLetsTheDanteSetupDialogGoOfItsDevice)
{
    makeNotFirstRun();
    makeConsole();
    // The test owns this object, so it outlives the Console and can still be asked for its
    // listeners after the reset.
    std::unique_ptr<VBaseObject> shown (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr, nullptr));
    auto* detail = dynamic_cast<VDanteConnectionDetailDevice*> (shown.get());
    ASSERT_NE (detail, nullptr);
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    dialog->setCurrentTabIndex (3);
    VopenDanteDeviceSetupDialogOnObject (*detail);
    // Shows that the dialog did join, without which the 0 at the end would mean nothing.
    ASSERT_EQ (detail->VgetDanteConnectionListenerCount(), 1);

    // The dialog is still open when the Console goes.
    console.reset();
    EXPECT_EQ (VDanteDeviceSetupDialog::VgetExistingInstance(), nullptr);
    // A dialog deleted without leaving would stay in the object's list as a dangling pointer.
    EXPECT_EQ (detail->VgetDanteConnectionListenerCount(), 0);
}

TEST_F (ConsoleStartup, ThePleaseWaitTextShowsOnlyOnceNoStartUpDialogHidesIt)
{
    // Every start-up dialog opens centred over the window, where the text is: the
    // text waits until the user has answered them.
    auto& c = makeConsole();
    // The pointer stays good through the test because step 2, which removes the cover, is
    // scheduled at the end but never run.
    auto* cover = dynamic_cast<juce::Label*> (c.getChildComponent (0));
    ASSERT_NE (cover, nullptr);
    ASSERT_EQ (cover->getName(), "Startup");

    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_FALSE (cover->isVisible()) << "region question";
    dialogs.launcher.VcloseDialog (0);
    ASSERT_EQ (dialogs.launcher.launches.size(), 2u);
    EXPECT_FALSE (cover->isVisible()) << "language question";
    VConsoleLanguageSetupDialog::VgetExistingInstance()->VgetOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (cover->isVisible()) << "waiting for step 1";

    tick();   // step 1 shows the start-up dialog
    ASSERT_EQ (dialogs.launcher.launches.size(), 3u);
    EXPECT_FALSE (cover->isVisible()) << "start-up dialog";
    dialogs.launcher.VcloseDialog (VConsoleStartUpDialog::networkView);
    EXPECT_TRUE (cover->isVisible()) << "waiting for step 2";
}

TEST_F (ConsoleStartup, LibrariesThatFailToLoadAreReportedAtStep2AndAConsoleEndedEarlierLeavesThemEmpty)
{
    makeNotFirstRun();
    VSystemSettings::get().VsetLogToFile (true);
    VSystemSettings::get().displayStartup = false;
    // A shared instance that both Consoles below use, so the reference stays valid from one to the
    // next.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    const juce::String failure ("Console->timerCallback: Cannot load the definition libraries!");

    // A Console that ends before step 2 (the user quit at the start-up dialog) built
    // the libraries for nobody: they are left as it found them.
    definitions.VclearAllLibraries();
    makeConsole();
    console.reset();
    EXPECT_TRUE (definitions.VareBuiltInLibrariesEmpty());

    {
        // A device library that does not parse: the failure is logged in step 2, where
        // the libraries load, and the libraries after it stay empty.
        VUtility::VScopedTestResource broken ("PeloraBorelineDeviceComponentConf_xml", "<PELORA><DEFINITION");
        makeConsole();
        tick();
        ASSERT_EQ (console->VgetPendingStep(), Console::step2);
        // Step 1 has run and step 2 is only pending. The message must be missing here and present
        // after the next tick, which places the loading in step 2.
        EXPECT_FALSE (logText().contains (failure));
        tick();
        EXPECT_TRUE (console->VhasRunStep2());
        EXPECT_TRUE (logText().contains (failure));
        // Loading stops at the broken library without undoing what came before: the DSP library
        // keeps its definitions, while the one after the broken library is still empty. The start
        // itself goes on, as step 2 counts as run.
        EXPECT_GT (definitions.VgetLibrary (VDefinitionLibraryManager::dspLibrary).VgetNumDefinitions(), 0);
        EXPECT_EQ (definitions.VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetNumDefinitions(), 0);
        console.reset();
    }
    // Leaves no half-filled set of libraries behind for the tests that follow.
    definitions.VclearAllLibraries();
}
