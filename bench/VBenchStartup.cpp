// The start-up to the main window shown with every built-in library loaded, with Dante
// processing on (and the application's own local Dante services) and off, against a
// bare JUCE window of the same size shown in the same run. Both windows get the same
// content wrapper, whose first paint ends the measurement: the paint notes its own
// time. The timer message that ran the paint goes on to the other timers due with it:
// once a tooltip window or a text field exists, one of them asks the X server for the
// pointer, which waits until the server has copied the painted image. None of that is
// the paint, and the bare window has no such timer.
#include "bench/VBenchConsoleParts.h"
#include "dante/services/VLocalDanteServices.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
    void paintOverChildren (juce::Graphics&) override
    {
        if (! painted)
            paintedAtMs = juce::Time::getMillisecondCounterHiRes();
        painted = true;
    }

    juce::Component* inner;
    bool painted = false;
    double paintedAtMs = 0;   ///< when the first paint of the window's content ended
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

/** Each start's time as the iteration's, and the median of them all as `median_ms`:
    one start that the machine held up does not make the figure. */
struct VBenchStartTimes
{
    void Vadd (benchmark::State& state, double ms)
    {
        state.SetIterationTime (ms / 1e3);
        times.push_back (ms);
    }
    void Vreport (benchmark::State& state)
    {
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        const auto n = times.size();
        state.counters["median_ms"] = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
    std::vector<double> times;
};

void BM_BareWindow (benchmark::State& state)
{
    if (! VTestEnvironment::VopenTestDisplay())
        return state.SkipWithError ("no display (run under xvfb-run)");
    // The first window of the process is made and painted untimed, as each Console case
    // first starts once untimed: every case measures starts that find the process's
    // one-time work done.
    {
        VBenchWindow first (nullptr);
        if (! benchWaitForPaint (first))
            return state.SkipWithError ("the window was never painted");
    }
    VTestEnvironment::VrunMessageLoop (20);
    VBenchStartTimes times;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto window = std::make_unique<VBenchWindow> (nullptr);
        if (! benchWaitForPaint (*window))
            return state.SkipWithError ("the window was never painted");
        times.Vadd (state, window->content.paintedAtMs - start);
        window.reset();
        VTestEnvironment::VrunMessageLoop (20);
    }
    times.Vreport (state);
}

/** Watches, from the moment it is made, for both local Dante services to answer a
    keepalive, and keeps the time they first both did. */
struct VBenchServicesWatch
{
    VBenchServicesWatch (uint16_t serverPort, uint16_t managerPort)
        : start (juce::Time::getMillisecondCounterHiRes()),
          thread ([this, serverPort, managerPort]
          {
              while (! stop)
              {
                  if (VLocalDanteServices::Vprobe (serverPort, true, 20) == 1
                      && VLocalDanteServices::Vprobe (managerPort, false, 20) == 1)
                  {
                      answeredMs = juce::Time::getMillisecondCounterHiRes() - start;
                      return;
                  }
                  std::this_thread::sleep_for (std::chrono::microseconds (500));
              }
          })
    {
    }
    ~VBenchServicesWatch()
    {
        stop = true;
        thread.join();
    }
    /** The time from the start until both answered (waiting up to `timeoutMs`), or -1. */
    double VwaitForAnswer (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (answeredMs < 0 && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return answeredMs;
    }

    const double start;
    std::atomic<double> answeredMs { -1 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** One start of the Console in its window, from its making to the first paint, then
    what came after it and its end. */
struct VBenchConsoleStart
{
    explicit VBenchConsoleStart (bool withDante) : dante (withDante)
    {
        parts = std::make_unique<VBenchConsoleParts> (dante);
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        if (dante)
            watch = std::make_unique<VBenchServicesWatch> (parts->services.serverPort, parts->services.managerPort);
    }

    /** The start: false when the window was never painted. */
    bool Vrun()
    {
        start = juce::Time::getMillisecondCounterHiRes();
        // Both start-up steps run at once here; the application runs them on its timer.
        console = std::make_unique<Console> (parts->options());
        window = std::make_unique<VBenchWindow> (console.get());
        console->timerCallback();
        console->timerCallback();
        processingMs = juce::Time::getMillisecondCounterHiRes() - start;
        const bool painted = benchWaitForPaint (*window);
        paintedMs = window->content.paintedAtMs - start;
        return painted;
    }

    /** Outside the timed part: the time until Dante processing had started and both
        local services answered (-1: they never did, or no Dante), the alerts shown,
        then the end of the Console. */
    double Vend (int& alerts)
    {
        double readyMs = -1;
        if (dante)
        {
            const auto answered = watch->VwaitForAnswer (5000);
            const auto offset = watch->start - start;   // the watch started first: negative
            if (answered >= 0)
                readyMs = juce::jmax (processingMs, answered + offset);
        }
        watch.reset();
        // A question would come once the start-up is over.
        VTestEnvironment::VrunMessageLoop (50);
        alerts += parts->alerts();
        window.reset();
        console.reset();
        VdeleteAllDialogs();
        VNetworkTimerManager::VresetForTests();
        parts.reset();
        VTestEnvironment::VrunMessageLoop (20);
        return readyMs;
    }

    const bool dante;
    std::unique_ptr<VBenchConsoleParts> parts;
    std::unique_ptr<VBenchServicesWatch> watch;
    std::unique_ptr<Console> console;
    std::unique_ptr<VBenchWindow> window;
    double start = 0, processingMs = 0, paintedMs = 0;
};

/** Start-up to the first paint of the main window, with Dante processing on or off.
    With it on, `dante_ready_ms` is the median time from the start until Dante processing
    has started (it runs inside the second start-up step) and both local services
    answer; the alerts counter says how many questions came up (none expected).

    The first Console of the process also does what every later one finds done (the
    system's fonts are scanned as the look-and-feel is first made, the first paint fills
    the glyph caches): it starts once untimed, its time kept as `first_start_ms`, so
    that neither case carries that work for the other. */
void benchConsoleStartup (benchmark::State& state, bool dante)
{
    if (! VTestEnvironment::VopenTestDisplay())
        return state.SkipWithError ("no display (run under xvfb-run)");
    int alerts = 0;
    {
        VBenchConsoleStart first (dante);
        if (! first.Vrun())
            return state.SkipWithError ("the main window was never painted");
        first.Vend (alerts);
        state.counters["first_start_ms"] = first.paintedMs;
    }
    std::vector<double> readyMs;
    VBenchStartTimes times;
    for (auto _ : state)
    {
        auto run = std::make_unique<VBenchConsoleStart> (dante);
        if (! run->Vrun())
            return state.SkipWithError ("the main window was never painted");
        times.Vadd (state, run->paintedMs);

        if (const auto ready = run->Vend (alerts); ready >= 0)
            readyMs.push_back (ready);
        run.reset();
    }
    times.Vreport (state);
    state.counters["alerts"] = alerts;
    // The median: one start that a busy machine held up does not make the figure.
    if (dante)
    {
        std::sort (readyMs.begin(), readyMs.end());
        state.counters["dante_ready_ms"] = ! readyMs.empty() && readyMs.size() == (size_t) state.iterations()
                                               ? readyMs[readyMs.size() / 2] : -1;
    }
    // Later cases find the libraries loaded as before.
    VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    VDefinitionLibraryManager::VgetInstance().VloadAllDefinitions();
}

void BM_ConsoleStartup (benchmark::State& state)        { benchConsoleStartup (state, true); }
void BM_ConsoleStartupDanteOff (benchmark::State& state) { benchConsoleStartup (state, false); }

// Fifteen starts each: a start takes some 20 to 30 ms, and the display's paint comes
// on a 10 ms tick, so a handful of starts says little.
BENCHMARK (BM_BareWindow)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (15);
BENCHMARK (BM_ConsoleStartup)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (15);
BENCHMARK (BM_ConsoleStartupDanteOff)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (15);
} // namespace
