#pragma once

#include "compiler/modules/VDSPModuleComponent.h"

#include <array>
#include <map>

class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPPelora3rdPartyControlConfig;

/**
    A DSP module the schematic compiler turns into processor data. On top of the DSP
    module it keeps the DSP core that runs it (`CORE`), its processing and memory
    cost with their shares of the core's budgets (`MIPS`, `Memory`), and the channel
    bounds of the hardware module's mic-pre and logic-out parameters.

    It writes what one module contributes to a compile: its record in its core's
    netlist segment (header, point buffers, physical hardware IDs), its parameters
    into the netlist's parameter sections, its values into each compiled preset and
    its third-party control configurations. The containers receiving the data and the
    order of the modules are the compile's.

    Resource figures follow the definition's per-line cost model, with fixed tables
    for the room combiner (type 125, channel products 1..32) and the FIR filters
    (types 65 and 66, band counts 1..12). A module beyond its tables keeps its
    previous figures and reports an invalid layout (`VhasInvalidResourceLayout`),
    which the pre-compile refuses.

    Message thread only; the definition is referenced, never owned.
*/
class VDSPCompilableComponent : public VDSPModuleComponent
{
public:
    /** Maps a buffer that crosses DSP cores to its new ID. */
    using RemapTable = std::map<uint16_t, uint16_t>;
    static constexpr int numMemoryKinds = 7;
    using MemoryFigures = std::array<uint32_t, numMemoryKinds>;
    /** Per-core counters of one compile; a processor has at most two DSP cores. */
    static constexpr int maxCores = 2;
    using CoreCounts = std::array<uint16_t, maxCores>;

    /** Read-only property rows: the core (shown from 1), the MIPS share, the seven memory shares. */
    static constexpr int coreProperty = 60;
    static constexpr int mipsShareProperty = 61;
    static constexpr int firstMemoryShareProperty = 62;
    static constexpr Family family = dspModuleFamily;

    VDSPCompilableComponent();
    ~VDSPCompilableComponent() override;

    //==============================================================================
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The base rebuild, then the resource listeners are told. */
    bool VreConstructIOPointsFromDefinition() override;
    bool VisSourceModule() override;
    bool VisSinkModule() override;
    int32_t VgetCoreNumber() override                       { return coreNumber; }

    //==============================================================================
    // Compile steps

    /** Counts the module and its points, resets its compile state and prepares its
        points; false without a definition or when a point cannot be prepared. */
    virtual bool VcompileInitialization (uint16_t& moduleCount, uint16_t& pinCount);
    /** Counts the module and its points against its core; false (logged, nothing
        counted) for a core number outside the counters, as a file may hold. */
    virtual bool VcountCoreResources (CoreCounts& moduleCounts, CoreCounts& pinCounts);
    /** In the pass of the module's hop count: counts it, marks it ready, appends it to
        the order and assigns its buffers. */
    virtual void VassignIOBufferForHopCount (int32_t pass, juce::Array<VDSPCompilableComponent*>& order,
                                             int32_t& assignedCount, uint16_t& highestAudioID, uint16_t& highestLogicID);
    /** Whether the module's hop count, passes and crossing of cores are those the
        plain steps here work out, so that a compile may work them out over a compact
        copy of the links instead of asking the module: true here, false for a module
        that overrides those steps. */
    virtual bool VtakesCompactCompileWalks() const          { return true; }
    /** The passes in which `VassignIOBufferForHopCount` acts, each once, ascending:
        the module's hop count. */
    virtual void VgetAssignmentPasses (juce::Array<int32_t>& passes) const  { passes.add (VgetHopCount()); }
    /** Writes the module's record into its core's segment; the segment's byte
        position after it, 0 without a netlist. */
    virtual uint32_t VwriteNetlistData (VDSPPeloraNetlist* netlist, bool multiCore, const RemapTable& audioRemap,
                                        const RemapTable& logicRemap);
    /** Gives new IDs to the buffers of outputs linked to a module on another core. */
    virtual void VreMapInterCoreIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                           uint16_t& logicCursor);
    /** Gives new IDs to the buffers of every connected output. */
    virtual void VreMapAllOutputIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                           uint16_t& logicCursor);

    /** Writes the module's parameters (values from the current-value list, else the
        defaults) into the netlist; false when a limit is passed or a section is full.
        The counters are shared by every module of one netlist. */
    bool VwriteNetlistParam (uint32_t& parameterCounter, uint32_t& meterCounter, VDSPPeloraNetlist* netlist);
    /** Writes the module's values of one preset. On the second line every netlist
        entry takes one value index (disabled when the preset has no value), so value
        i and entry i stay on the same parameter. */
    bool VwritePresetData (int presetIndex, VDSPPeloraPreset* presets);
    bool Vwrite3rdPartyControlConfigData (VDSPPelora3rdPartyControlConfig* data);
    /** The action-trigger table of a first-line netlist from triggers 0 .. NUM_IN - 1. */
    bool VwriteActionTriggerParameters (VDSPPeloraNetlist* netlist);

    //==============================================================================
    // Resources

    /** Computes the module's MIPS and memory figures and their shares of the budgets.
        Sampling-rate index 0 base rate, 1 double, 2 quadruple. */
    void VcalculateModuleResource (uint32_t mipsBudget, const uint32_t* memoryBudgets, int32_t samplingRateIndex);
    void VgetModuleResources (uint32_t& mips, MemoryFigures& memory) const noexcept { mips = mipsFigure; memory = memoryFigures; }
    /** The number of DSP cores whose segments receive the module's records: 1 here;
        a feedback module writes its sink half into core 1 and needs two. */
    virtual int32_t VgetRequiredCoreCount() const           { return 1; }
    /** True when the last calculation found a size beyond its fixed cost table. */
    bool VhasInvalidResourceLayout() const noexcept         { return invalidResourceLayout; }
    /** The definition, core, resource figures and layout flag: what the core assignment reads. */
    const void* VgetResourceStateBegin() const noexcept     { return &moduleDefinition; }
    const void* VgetResourceStateEnd() const noexcept       { return &invalidResourceLayout + 1; }

    void VsetChannelLimits (uint16_t micPreChannels, uint16_t logicOutChannels) noexcept
    {
        micPreChannelCount = micPreChannels;
        logicOutChannelCount = logicOutChannels;
    }

    void VsetCoreNumber (int32_t core) noexcept             { coreNumber = core; }
    uint32_t VgetMIPS() const noexcept                      { return mipsFigure; }
    void VsetMIPS (uint32_t mips) noexcept                  { mipsFigure = mips; }
    double VgetMIPSShare() const noexcept                   { return mipsShare; }
    double VgetMemoryShare (int index) const noexcept       { return memoryShares[(size_t) juce::jlimit (0, numMemoryKinds - 1, index)]; }
    const VDSPModuleDefinition* VgetModuleDefinition() const noexcept { return moduleDefinition; }

protected:
    /** The definition, looked up again. */
    const VDSPModuleDefinition* vlookUpDefinition();
    /** Resets figures and shares before a compile. */
    void vresetResourceFigures() noexcept;
    /** The word for a point's buffer: re-mapped when crossing cores, bit 15 for logic and control. */
    static uint16_t vbufferWord (uint16_t bufferID, int32_t pointKind, bool multiCore, const RemapTable& audioRemap,
                                 const RemapTable& logicRemap, bool markLogic);
    static juce::String vformatShare (double share);
    /** Reads the memory shares of a saved "Memory" text: numbers parted by spaces, tabs
        or line ends, the first `numMemoryKinds` of them; shares past the text's end keep
        their values. */
    void vreadMemoryShares (const char* text);

private:
    struct ChannelLayout { int32_t channels, parameterLimit, meterLimit, auxCount; };
    ChannelLayout vgetChannelLayout() const;
    bool vwriteParameterEntry (VDSPPeloraNetlist* netlist, const VParameterDefinition& parameter, uint8_t channelByte,
                               uint8_t aux, uint8_t parameterNumber, const juce::var& value, class VDSPPeloraParameterID& id);
    void vwritePhysicalWord (VDSPPeloraNetlist* netlist, int32_t kind, bool output, int repetition, int index);
    void vremapOutputs (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap, uint16_t& logicCursor,
                        bool onlyCrossing);

    const VDSPModuleDefinition* moduleDefinition = nullptr;
    uint16_t micPreChannelCount = 0, logicOutChannelCount = 0;
    int32_t coreNumber = 0;
    uint32_t mipsFigure = 0;
    MemoryFigures memoryFigures {};
    double mipsShare = 0.0;
    std::array<double, numMemoryKinds> memoryShares {};
    bool invalidResourceLayout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPCompilableComponent)
};

/** The CPU module of a first-line schematic: its channels are the action triggers. */
class VDSPActionTriggerCompilableComponent : public VDSPCompilableComponent
{
public:
    static constexpr int maxTriggers = 64;
    VDSPActionTriggerCompilableComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPActionTriggerCompilableComponent)
};
