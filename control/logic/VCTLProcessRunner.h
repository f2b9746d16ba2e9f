#pragma once

#include "control/logic/VCTLIOBuffers.h"
#include "control/logic/VCTLModuleListener.h"

#include <atomic>
#include <memory>
#include <vector>

class VCTLClock;
class VCTLFeedbackModuleComponent;
class VCTLModuleComponent;
class VCTLProxyBinder;

/**
    Runs a compiled control schematic on the PC: the one driver of the modules'
    run-time contract. The application does not start one (the network modules would
    open sockets); the module tests and whoever later runs control logic do.

    - `Vstart` takes the modules (not owned; they must outlive the run or be given
      back by `Vstop`), orders them by `DYNAMIC_ID` (ties keep the given order),
      sizes the IO-buffer cells from the largest buffer ID (`MAX_IO_BUF` of the
      compile, or larger when a module records a larger one), hands every module
      the runner's clock, registers as their data listener, binds every IO module
      that has a parameter reference to the proxy of that parameter (through the
      proxy binder: one user count each, held until `Vstop`) and calls
      `VinitializeProcessControl` on each.
    - `VrunCycle` is one pass: every module in order whose `VisProcessRequired` is
      true gets one `VprocessControlModule`, and every feedback module gets one at
      its place whatever it answers; a value a module writes is seen by the modules
      after it in the same pass. After the whole pass every feedback module latches
      the inputs updated in it (`VlatchFeedbackInputs`), so a value fed back leaves
      one pass later. The reported values are collected (path and text, in report
      order, the latches' last) and the updated bytes cleared at the end.
    - `VsetInputValue` writes a cell from outside (a test, a panel) before a cycle;
      `VsetParameterValue` routes a setting to a module.
    - `Vstop` calls `VreleaseProcessControl` on every module, unbinds the IO modules,
      gives every proxy's user count back and forgets the modules.

    The clock is injectable: tests hand in a `VCTLManualClock` and move it between
    cycles. One thread drives a runner; `VisDataPending` may be read from any thread
    (network modules set it from their receive threads).
*/
class VCTLProcessRunner : private VCTLModuleListener
{
public:
    /** One value a module reported during a cycle. */
    struct Change
    {
        juce::String path, text;
        bool operator== (const Change& other) const { return path == other.path && text == other.text; }
    };

    /** The system clock unless one is given; the installed proxy binder
        (`VCTLProxyBinder::VgetInstalledBinder`, asked at each start) unless one is
        given, which must then outlive the runner. */
    explicit VCTLProcessRunner (std::shared_ptr<VCTLClock> clock = nullptr, VCTLProxyBinder* binder = nullptr);
    /** Stops a run still going. */
    ~VCTLProcessRunner() override;

    /** Starts running the modules (see the class comment); a run still going is
        stopped first. Null entries are skipped. */
    void Vstart (const juce::Array<VCTLModuleComponent*>& modules, int maxIOBuffer);
    void Vstop();
    bool VisRunning() const noexcept                        { return running; }

    /** One processing pass; the changes it reported. */
    juce::Array<Change> VrunCycle();

    /** Writes a cell as a module output would (valid and updated set); false for
        an ID outside the cells. */
    bool VsetInputValue (int bufferID, const juce::var& value);
    /** Hands a setting to a module of the run; false when the module is not in it. */
    bool VsetParameterValue (VCTLModuleComponent* module, uint8_t channel, uint8_t aux, uint8_t parameter,
                             const juce::String& text);

    /** The modules in processing order. */
    const juce::Array<VCTLModuleComponent*>& VgetProcessOrder() const noexcept { return order; }
    VCTLIOBuffers& VgetBuffers() noexcept                   { return buffers; }
    const VCTLIOBuffers& VgetBuffers() const noexcept       { return buffers; }
    std::shared_ptr<VCTLClock> VgetClock() const            { return clock; }

    /** Set when a module said data waits; cleared by the next cycle. */
    bool VisDataPending() const noexcept                    { return dataPending.load(); }
    /** How many modules the last cycle processed. */
    int VgetLastProcessedCount() const noexcept             { return lastProcessed; }
    /** How many IO modules the run bound to a proxy. */
    int VgetBoundProxyCount() const noexcept                { return (int) bindings.size(); }

private:
    void VmoduleDataPending (VCTLModuleComponent& module) override;
    void vbindProxies();
    void vunbindProxies();

    struct Binding;

    std::shared_ptr<VCTLClock> clock;
    VCTLProxyBinder* const givenBinder;
    juce::Array<VCTLModuleComponent*> order;
    juce::Array<VCTLFeedbackModuleComponent*> feedbackModules;
    std::vector<std::unique_ptr<Binding>> bindings;
    VCTLIOBuffers buffers;
    std::atomic<bool> dataPending { false };
    bool running = false;
    int lastProcessed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLProcessRunner)
};
