#pragma once

#include "compiler/modules/VCompilableComponent.h"
#include "control/logic/VCTLClock.h"
#include "control/logic/VCTLIOBuffers.h"

#include <atomic>
#include <memory>

class VCTLModuleListener;
class VDSPParameterID;

/**
    The base of every control-logic module of the project's control schematic.

    Beside the compilable module base it holds
    - one optional parameter reference (`DSP_CONTROL`, `THIRD_PARTY_CONTROL` or
      `3RD_PARTY_CONTROL`, `GENERIC_CONTROL`): the device parameter an IO module is
      bound to; owned, loaded, saved and deep-copied with the module;
    - `COMPILED_ID`, stored and copied but never assigned by the program;
    - the run-time state every module shares: the pending mark, the module lock, the
      module listeners and the wall clock.

    Run-time contract (nothing in the application drives it; `VCTLProcessRunner` is
    the one driver, and the module tests use it):
    1. `VinitializeProcessControl`: read the settings from the current-value list
       (`vreadSetting`), build the parameter paths under which values are reported
       (`vbuildValuePath`), reset the run-time state, then set the pending mark
       (`vsetPending`). The base only sets the mark.
    2. Each cycle, in `DYNAMIC_ID` order: `VisProcessRequired` (the base: false;
       `VCTLCompilableComponent`: pending or an updated input), and when true one
       `VprocessControlModule` pass, which holds `moduleLock`, reads inputs from and
       writes outputs to the IO-buffer cells, reports every value it wants shown
       (`vreportValue`: a path owned by the module and the value's text) and ends by
       clearing the pending mark. Time-based modules read `VgetClock()`.
    3. `VsetParameterValue`: a new setting as text; the module parses and stores it,
       then sets the pending mark. The base only sets the mark.
    4. `VreleaseProcessControl`: drop timers, sockets and queues. A concrete module's
       destructor calls its own release first, so a module destroyed while running
       leaves nothing behind.

    Texts of values: logic "1"/"0", numbers with six significant digits ("%.6g"),
    byte streams as lower-case hex digits without separators (`VgetValueText`).

    Threads: the model operations run on the message thread. The run-time operations
    run on the driver's thread under `moduleLock` (re-entrant); the pending mark is
    atomic, so `VisProcessRequired` reads it without the lock and a transport thread
    may set it. Listeners are called without the lock held.
*/
class VCTLModuleComponent : public VCompilableComponent
{
public:
    /** Value kinds of control IO points (their point kinds). */
    static constexpr int32_t logicPointKind = 17;
    static constexpr int32_t numericPointKind = 18;
    static constexpr int32_t byteStreamPointKind = 19;
    /** The processor type of control-logic paths ("/CTL/"). */
    static constexpr int32_t controlPathKind = 1;
    /** Module types of control parameters: run-time states, settings, kept states. */
    static constexpr uint8_t stateModuleType = 9;
    static constexpr uint8_t settingModuleType = 0;
    static constexpr uint8_t keptStateModuleType = 5;
    /** The channel byte of module-wide values. */
    static constexpr uint8_t moduleWideChannel = 255;
    /** Object type of a module's editing attributes. */
    static constexpr int32_t editingAttributesTypeID = 231000;

    VCTLModuleComponent();
    /** Deletes the parameter reference; listeners are forgotten, not deleted. */
    ~VCTLModuleComponent() override;

    //==============================================================================
    // Object operations

    /** Reference deleted, `COMPILED_ID` 0, pending cleared; then the compilable base,
        the control IO element names and flag bit 0x100. */
    void VobjectInitialize() override;
    /** The compilable copy, then `COMPILED_ID` and a deep copy of the reference (the
        target keeps its own when this module has none). A target of another class
        is logged ("VCTLModuleComponent::VobjectClone: Invalid object type!"). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The compilable load, then the reference children: every `DSP_CONTROL`, then
        `THIRD_PARTY_CONTROL`, `3RD_PARTY_CONTROL`, `GENERIC_CONTROL`, each in
        document order; the last read wins. A child that fails to load is logged and
        fails the load (the children read before stay). */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The compilable attributes (`DSP_TYPE` among them), then `COMPILED_ID`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<COMPONENT", the compilable content, the reference's element, "\n</COMPONENT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The compilable attributes, then `COMPILED_ID`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** The definition's `NAME`; empty without a module definition. */
    juce::String VgetDefinitionName() override;
    /** 1: control paths. */
    int32_t VgetParameterProcessorType (int32_t valueType) override;
    /** The module's editing attributes, made by the object factory (231000, parent
        this module) on first use; null when the factory makes none. */
    VComponentEditingAttributes* VobtainEditingAttributes() override;
    /** Every control point kind maps to 1. */
    static int32_t VmapPointKind (int32_t pointKind) noexcept;

    //==============================================================================
    // Parameter reference

    /** Installs a copy of `id` (its key recomputed) when the module has none yet,
        marks the module modified and answers true; false (nothing changed) when a
        reference exists or `id` is null or of no known kind. */
    bool VassignParameterReference (const VDSPParameterID* id);
    bool VhasParameterReference() const noexcept            { return parameterReference != nullptr; }
    VDSPParameterID* VgetParameterReference() const noexcept { return parameterReference.get(); }
    /** The reference's `DESC_NAME`; empty without a reference. */
    juce::String VgetReferenceDescription() const;

    uint16_t VgetCompiledID() const noexcept                { return compiledID; }
    void VsetCompiledID (uint16_t id) noexcept              { compiledID = id; }

    /** A new identifier of the same kind as `id`, filled from it, key recomputed;
        null for null or an unknown kind. */
    static std::unique_ptr<VDSPParameterID> VcopyParameterID (const VDSPParameterID* id);

    //==============================================================================
    // Run time (see the class comment)

    virtual void VinitializeProcessControl();
    virtual void VreleaseProcessControl();
    /** Whether this cycle must process the module; false in this base. */
    virtual bool VisProcessRequired (const VCTLIOBuffers& buffers);
    /** One processing pass; the base only clears the pending mark (under the lock). */
    virtual void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                        juce::Array<const juce::String*>& changedPaths,
                                        juce::StringArray& changedTexts);
    /** A new value of one setting (channel 255 = module-wide); the base only sets
        the pending mark. */
    virtual void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text);

    bool VisProcessPending() const noexcept                 { return processPending.load(); }
    juce::CriticalSection& VgetModuleLock() noexcept        { return moduleLock; }

    /** The clock time-based modules read; the system clock unless one was given. */
    std::shared_ptr<VCTLClock> VgetClock() const;
    /** Hands the module the clock it is to read (null: the system clock). */
    void VsetClock (std::shared_ptr<VCTLClock> newClock);
    /** The clock's time in ms since 1970 UTC. */
    int64_t VgetNowMilliseconds() const;

    /** Listeners of pending data; not owned, each added once. */
    void VaddModuleListener (VCTLModuleListener* listener);
    void VremoveModuleListener (VCTLModuleListener* listener);
    /** Tells the listeners, the last registered first, without the lock held. */
    void VnotifyDataPending();

    /** The text of a value by its point kind (see the class comment); the value's
        own text for another kind. */
    static juce::String VgetValueText (int32_t pointKind, const juce::var& value);

protected:
    /** Sets or clears the pending mark under the module lock. */
    void vsetPending (bool pending);

    /** The current value (module type, channel, aux, parameter) of the current-value
        list; false (value untouched) when the list or the entry is missing. */
    bool vreadSetting (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter, juce::var& value) const;
    /** "/CTL/<definition name>/<COMP_ID>/<type>/<channel>/<aux>/<parameter>". */
    juce::String vbuildValuePath (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter);
    /** Appends a reported value: the path (owned by the module, alive while it is)
        and its text, in step. */
    static void vreportValue (const juce::String& path, const juce::String& text,
                              juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);

private:
    bool vloadReferenceChildren (const juce::XmlElement& element);

    std::unique_ptr<VDSPParameterID> parameterReference;
    std::atomic<bool> processPending { false };
    juce::CriticalSection moduleLock;
    juce::Array<VCTLModuleListener*> moduleListeners;
    juce::CriticalSection listenerLock;
    uint16_t compiledID = 0;
    std::shared_ptr<VCTLClock> clock;
    mutable juce::CriticalSection clockLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLModuleComponent)
};
