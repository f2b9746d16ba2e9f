// The start-up to the main window shown with every built-in library loaded, against a
// bare JUCE window of the same size shown in the same run. Both windows get the same
// content wrapper, whose first paint ends the measurement.
#include "app/VConsoleTestRig.h"
#include "model/definitions/VDefinitionLibraryManager.h"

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
    it; no start-up dialog, not the first run. */
struct VBenchConsoleParts
{
    VBenchConsoleParts()
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().displayStartup = false;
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
};

void BM_ConsoleStartup (benchmark::State& state)
{
    if (! VTestEnvironment::VopenTestDisplay())
        return state.SkipWithError ("no display (run under xvfb-run)");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto parts = std::make_unique<VBenchConsoleParts>();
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
        window.reset();
        console.reset();
        VdeleteAllDialogs();
        VNetworkTimerManager::VresetForTests();
        parts.reset();
        VTestEnvironment::VrunMessageLoop (20);
        state.ResumeTiming();
    }
    // Later cases find the libraries loaded as before.
    VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    VDefinitionLibraryManager::VgetInstance().VloadAllDefinitions();
}

BENCHMARK (BM_BareWindow)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_ConsoleStartup)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
} // namespace
