// The start-up to the main window shown with every built-in library loaded, against a
// bare JUCE window of the same size shown in the same run. Both windows get the same
// content wrapper, whose first paint ends the measurement.
#include "app/VConsoleTestRig.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/db/db_browse.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "peers/VSimulatedConMonManager.h"
#include "peers/VSimulatedConMonServer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int windowWidth = 1280, windowHeight = 800;

/** The window's content: the console (or nothing) filling it, and a flag set by the
    first paint over it. */
struct VBenchContent : juce::Component
{
    explicit VBenchContent (juce::Component* inner) : inner (inner)
    {
        if (inner != nullptr)
            addAndMakeVisible (inner);
        setSize (windowWidth, windowHeight);
    }
    void resized() override
    {
        if (inner != nullptr)
            inner->setBounds (getLocalBounds());
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::lightgrey); }
    void paintOverChildren (juce::Graphics&) override { painted = true; }

    juce::Component* inner;
    bool painted = false;
};

struct VBenchWindow : juce::DocumentWindow
{
    explicit VBenchWindow (juce::Component* inner)
        : juce::DocumentWindow ("Bench", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true),
          content (inner)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }
    ~VBenchWindow() override { clearContentComponent(); }
    void closeButtonPressed() override {}

    VBenchContent content;
};

bool benchWaitForPaint (VBenchWindow& window)
{
    return VTestEnvironment::VrunMessageLoopUntil ([&] { return window.content.painted; }, 10000);
}

void BM_BareWindow (benchmark::State& state)
{
    if (! VTestEnvironment::VopenTestDisplay())
        return state.SkipWithError ("no display (run under xvfb-run)");
    for (auto _ : state)
    {
        auto window = std::make_unique<VBenchWindow> (nullptr);
        if (! benchWaitForPaint (*window))
            return state.SkipWithError ("the window was never painted");
        state.PauseTiming();
        window.reset();
        VTestEnvironment::VrunMessageLoop (20);
        state.ResumeTiming();
    }
}

/** The Console with its services on loopback and no real dialog, as the tests start
    it; no start-up dialog, not the first run. Dante processing starts as on a PC with
    the local Dante services installed, both answering on loopback; without them
    (`danteServices` false: their ports closed, as on a PC without them) start-up takes
    the fatal-error path, connection refused and then a question. The SAP browser
    listens on a free port and joins no group, as in the tests. */
struct VBenchConsoleParts
{
    explicit VBenchConsoleParts (bool danteServices)
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().displayStartup = false;
        VSystemSettings::get().skipDante = false;
        auto& conmon = VDanteConmonProcessor::VgetInstance();
        conmon.VsetConmonServerPort (danteServices ? conmonServer.Vport() : closedPort());
        conmon.VsetConmonManagerPort (danteServices ? conmonManager.Vport() : closedPort());
        VDanteBase::VEnvironmentFactory factory;
        factory.prepareBrowse = [] (db_browse* browse) { db_browse_set_sap_endpoint (browse, 0, nullptr); };
        VDanteBase::VgetInstance().VsetEnvironmentFactory (factory);
    }

    /** A loopback UDP port nobody listens on. */
    static uint16_t closedPort()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        return (uint16_t) socket.getBoundPort();
    }

    /** The alerts shown so far. */
    int alerts() const
    {
        int count = 0;
        for (const auto& p : prompts.service.prompts)
            count += p.kind == "alert" ? 1 : 0;
        return count;
    }

    Console::Options options()
    {
        return Console::Options()
            .withStartTimer ([] (int) {})
            .withRequestQuit ([] {})
            .withAdapterAddresses ([] { return VConsoleTesting::oneAdapter(); })
            .withVersionChecker (&versionChecker)
            .withBorelineService (&borelineService)
            .withMarwenService (&marwenService)
            .withOpenUrl ([] (const juce::String&) { return true; });
    }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    VFakeHttpServer updateServer;
    VVersionChecker versionChecker { juce::String (updateServer.VbaseUrl()), 2000 };
    VConsoleTesting::LoopbackSink sink;
    VBorelineService borelineService { VConsoleTesting::loopbackBorelineOptions (sink.port()) };
    VMarwenService marwenService { VConsoleTesting::loopbackMarwenOptions (0, sink.port()) };
    VSimulatedConMonServer conmonServer;
    VSimulatedConMonManager conmonManager;
};

/** Start-up with the local Dante services answering, or absent. The alerts counter
    says how many questions came up (the error path asks one). */
void benchConsoleStartup (benchmark::State& state, bool danteServices)
{
    if (! VTestEnvironment::VopenTestDisplay())
        return state.SkipWithError ("no display (run under xvfb-run)");
    int alerts = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto parts = std::make_unique<VBenchConsoleParts> (danteServices);
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        state.ResumeTiming();

        // Both start-up steps run at once here; the application runs them on its timer.
        auto console = std::make_unique<Console> (parts->options());
        auto window = std::make_unique<VBenchWindow> (console.get());
        console->timerCallback();
        console->timerCallback();
        if (! benchWaitForPaint (*window))
            return state.SkipWithError ("the main window was never painted");

        state.PauseTiming();
        // The error path's question comes once the start-up is over.
        VTestEnvironment::VrunMessageLoop (50);
        alerts += parts->alerts();
        window.reset();
        console.reset();
        VdeleteAllDialogs();
        VNetworkTimerManager::VresetForTests();
        parts.reset();
        VTestEnvironment::VrunMessageLoop (20);
        state.ResumeTiming();
    }
    state.counters["alerts"] = alerts;
    // Later cases find the libraries loaded as before.
    VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    VDefinitionLibraryManager::VgetInstance().VloadAllDefinitions();
}

void BM_ConsoleStartup (benchmark::State& state)                  { benchConsoleStartup (state, true); }
void BM_ConsoleStartupWithoutDanteServices (benchmark::State& state) { benchConsoleStartup (state, false); }

BENCHMARK (BM_BareWindow)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_ConsoleStartup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_ConsoleStartupWithoutDanteServices)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
} // namespace
