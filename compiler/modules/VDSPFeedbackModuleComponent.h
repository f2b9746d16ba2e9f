#pragma once

#include "compiler/modules/VDSPCompilableComponent.h"

/**
    Feeds signals back against the processing order. It compiles as two halves with
    a record each: a source half at the start of the order (hop count 1) that
    produces its outputs from numbered feedback slots (128 + channel), written into
    core segment 0, and a sink half that hands its inputs to the same slots, written
    into core segment 1. It therefore needs two DSP cores.

    Counting and writing each run exactly twice per compile, in the same module
    order; the compile initialisation returns both to the first half. The module
    keeps its buffers for the whole compile. Message thread only.
*/
class VDSPFeedbackModuleComponent : public VDSPCompilableComponent
{
public:
    static constexpr uint16_t moduleTypeWord = 150;
    static constexpr uint16_t firstSlot = 128;

    VDSPFeedbackModuleComponent();
    ~VDSPFeedbackModuleComponent() override;

    bool VcheckFeedbackLoop (VConnectivityComponent*, int, int32_t) override   { return true; }
    bool VcalculateHopCount() override;
    void VassignIOBuffer (int32_t pass, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    void VreleaseCompletedIOBuffers() override {}

    /** The base initialisation twice (two modules with their points); both halves reset. */
    bool VcompileInitialization (uint16_t& moduleCount, uint16_t& pinCount) override;
    /** The first call counts the first half against core 0, the second against core 1. */
    bool VcountCoreResources (CoreCounts& moduleCounts, CoreCounts& pinCounts) override;
    void VassignIOBufferForHopCount (int32_t pass, juce::Array<VDSPCompilableComponent*>& order, int32_t& assignedCount,
                                     uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    /** Pass 1 (the source half) and the hop count (the sink half). */
    void VgetAssignmentPasses (juce::Array<int32_t>& passes) const override;
    /** The source half into core segment 0, then on the next call the sink half into core segment 1. */
    uint32_t VwriteNetlistData (VDSPPeloraNetlist* netlist, bool remap, const RemapTable& audioRemap,
                                const RemapTable& logicRemap) override;
    /** Every connected output's buffer enters the audio table; the cores are not compared. */
    void VreMapInterCoreIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                   uint16_t& logicCursor) override;
    void VreMapAllOutputIOBuffers (RemapTable&, uint16_t&, RemapTable&, uint16_t&) override {}
    int32_t VgetRequiredCoreCount() const override           { return 2; }
    /** Its hop count, passes and crossing are its own. */
    bool VtakesCompactCompileWalks() const override          { return false; }

private:
    bool countFirstHalf = true;
    bool writeFirstHalf = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPFeedbackModuleComponent)
};
