/*
 * Compiles one feedback module as two records that meet in numbered slots, so a signal can return
 * to an earlier place in the processing order. The hop count is fixed at 1 whatever the inputs
 * have, buffers are assigned pass by pass, and counting and writing run once for each half. Two
 * switches, one for counting and one for writing, remember which half is next and flip as each
 * half is done, so an extra or skipped call would put the halves into the wrong cores.
 */
#include "compiler/modules/VDSPFeedbackModuleComponent.h"

#include "compiler/data/VDSPPeloraNetlist.h"
#include "compiler/points/VCompilableIO.h"
#include "core/VLog.h"
#include "model/definitions/VDSPModuleDefinition.h"

namespace
{
void logFeedback (const char* text)
{
    VUtility::VlogMessage (1, text);
}
} // namespace

VDSPFeedbackModuleComponent::VDSPFeedbackModuleComponent() = default;
VDSPFeedbackModuleComponent::~VDSPFeedbackModuleComponent() = default;

bool VDSPFeedbackModuleComponent::VcompileInitialization (uint16_t& moduleCount, uint16_t& pinCount)
{
    // Both switches go back to the first half here, so a compile that stopped between two halves
    // does not make the next one start with the sink half.
    countFirstHalf = writeFirstHalf = true;
    // The results are held in two variables so that the second call runs even when the first
    // fails; joining the calls with && would leave the second half out of the counts.
    const bool first = VDSPCompilableComponent::VcompileInitialization (moduleCount, pinCount);
    const bool second = VDSPCompilableComponent::VcompileInitialization (moduleCount, pinCount);
    return first && second;
}

bool VDSPFeedbackModuleComponent::VcountCoreResources (CoreCounts& moduleCounts, CoreCounts& pinCounts)
{
    // The switch picks the core and flips at once: the first call uses index 0, the second index
    // 1, and a third would count against core 0 again.
    const size_t index = countFirstHalf ? 0 : 1;
    countFirstHalf = ! countFirstHalf;
    moduleCounts[index] = (uint16_t) (moduleCounts[index] + 1);
    // Each half is charged for all the points plus one. With 2 inputs and 2 outputs, each of the
    // two cores gets 5 more pins.
    pinCounts[index] = (uint16_t) (pinCounts[index] + VgetInputCount() + VgetOutputCount() + 1);
    return true;
}

bool VDSPFeedbackModuleComponent::VcalculateHopCount()
{
    if (VisHopCountComplete())
        return true;

    const auto* definition = VgetDSPModuleDefinition();
    // A signal source has nothing to wait for, so its inputs count as ready at once.
    if (definition != nullptr && definition->VisSignalSource())
    {
        vsetInputsReady (true);
        vsetHighestInputHopCount (0);
    }
    else if (! visInputsReady())
    {
        // The inputs only decide whether the module is ready; its own hop count stays 1.
        vsetInputsReady (true);
        vsetHighestInputHopCount (0);
        for (int i = 0; i < VgetInputCount(); ++i)
        {
            auto* point = VgetCompilableInput (i);
            if (point == nullptr || ! point->VisConnected())
                continue;
            const auto hop = point->VgetInputHopCount(); // logs for a point that is no input
            if (! point->VisInput() || hop < 0)
            {
                // One connected input without a hop count is enough to stop. The ready mark is
                // taken back so that a later call scans the inputs again.
                vsetInputsReady (false);
                return false;
            }
            vsetHighestInputHopCount (juce::jmax (vgetHighestInputHopCount(), hop));
        }
    }

    VsetHopCount (1);
    // The module is marked complete before its destinations are followed. If that walk leads back
    // here through the loop, the check at the top returns at once instead of starting over.
    vsetHopCountComplete (true);
    // All connected outputs get their hop count before any destination is followed, because one
    // destination can be fed by several of them.
    for (int i = 0; i < VgetOutputCount(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
            point->VsetOutputHopCount (1);

    juce::Array<uint16_t> destinations;
    // A destination that fails does not end the loop; the others are still tried, and the module
    // then loses its complete mark so that it can be calculated again.
    bool complete = true;
    for (int i = 0; i < VgetOutputCount(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
            if (! point->VcompileDestinations (destinations))
                complete = false;
    vsetHopCountComplete (complete);
    return complete;
}

void VDSPFeedbackModuleComponent::VassignIOBufferForHopCount (int32_t pass, juce::Array<VDSPCompilableComponent*>& order,
                                                              int32_t& assignedCount, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (pass != 1 && pass != VgetHopCount())
        return;
    // Each accepted pass adds the module to the order, so it stands there twice when the hop count
    // is not 1. The ready mark must be set before VassignIOBuffer, which refuses to work without
    // it.
    ++assignedCount;
    VsetReadyForAssignment (true);
    order.add (this);
    VassignIOBuffer (pass, highestAudioID, highestLogicID);
}

void VDSPFeedbackModuleComponent::VgetAssignmentPasses (juce::Array<int32_t>& passes) const
{
    passes.add (1);
    // A hop count of 5 gives passes 1 and 5; a hop count of 1 gives just one entry, so the same
    // pass is not listed twice.
    if (VgetHopCount() != 1)
        passes.add (VgetHopCount());
}

void VDSPFeedbackModuleComponent::VassignIOBuffer (int32_t pass, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (pass != 1 && pass != VgetHopCount())
    {
        logFeedback ("VDSPFeedbackModuleComponent::VassignIOBuffer: coding logic issue. Calling assign IO buffer at wrong hop count!");
        return;
    }
    if (! VisReadyForAssignment())
    {
        logFeedback ("VDSPFeedbackModuleComponent::VassignIOBuffer: Module not ready for assignment");
        return;
    }

    // The source half serves the outputs: a connected one takes the next buffer, an unconnected
    // one the allocator's empty output buffer. The inputs are left for the sink half.
    if (pass == 1)
    {
        for (int i = 0; i < VgetOutputCount(); ++i)
        {
            auto* point = VgetCompilableOutput (i);
            if (point == nullptr)
                continue;
            const auto kind = point->VgetPointType();
            point->VsetIOBuffer (point->VisConnected() ? VgetNextIOBuffer (kind, highestAudioID, highestLogicID)
                                                       : VgetEmptyOutputIOBuffer (kind, highestAudioID, highestLogicID));
        }
        vsetReleaseGuard (false);
        return;
    }

    // The sink half gives buffers to unconnected inputs only; connected inputs are passed over.
    for (int i = 0; i < VgetInputCount(); ++i)
        if (auto* point = VgetCompilableInput (i); point != nullptr && ! point->VisConnected())
            point->VsetIOBuffer (VgetEmptyInputIOBuffer (point->VgetPointType(), highestAudioID, highestLogicID));
}

void VDSPFeedbackModuleComponent::VreMapInterCoreIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable&, uint16_t&)
{
    for (int i = 0; i < VgetOutputCount(); ++i)
    {
        auto* point = VgetCompilableOutput (i);
        // A buffer already in the table keeps its number and the cursor stays put. With the cursor
        // at 3, a new buffer 9 is mapped to 3 and the cursor moves to 4; a second output on buffer
        // 9 changes nothing.
        if (point != nullptr && point->VisConnected() && audioRemap.count (point->VgetIOBuffer()) == 0)
            audioRemap[point->VgetIOBuffer()] = audioCursor++;
    }
}

uint32_t VDSPFeedbackModuleComponent::VwriteNetlistData (VDSPPeloraNetlist* netlist, bool remap, const RemapTable& audioRemap,
                                                         const RemapTable& logicRemap)
{
    if (netlist == nullptr)
    {
        logFeedback ("VDSPFeedbackModuleComponent::VwriteNetlistData: null netlist parameter");
        return 0;
    }

    const bool source = writeFirstHalf;
    const uint32_t core = source ? 0 : 1;
    const auto inputs = (uint16_t) VgetInputCount();
    netlist->VwriteBinaryDataArray (core, moduleTypeWord);
    netlist->VwriteBinaryDataArray (core, inputs);
    netlist->VwriteBinaryDataArray (core, inputs);
    netlist->VwriteBinaryDataArray (core, 0);

    for (int i = 0; i < VgetInputGroupCount(); ++i)
    {
        auto* point = source ? VgetCompilableOutput (i) : VgetCompilableInput (i);
        if (point == nullptr)
        {
            logFeedback (source ? "VDSPFeedbackModuleComponent::VwriteNetlistData: null output point. logic error!"
                                : "VDSPFeedbackModuleComponent::VwriteNetlistData: null input point. logic error!");
            continue;
        }
        // Feedback slots carry audio only: the audio table, and no logic mark.
        const auto word = vbufferWord (point->VgetIOBuffer(), 0, remap, audioRemap, logicRemap, false);
        // Channel 3 uses slot 131 in both halves. The source half writes slot then buffer, the
        // sink half buffer then slot, and the shared slot number is what ties them together.
        const auto slot = (uint16_t) (firstSlot + i);
        netlist->VwriteBinaryDataArray (core, source ? slot : word);
        netlist->VwriteBinaryDataArray (core, source ? word : slot);
    }

    if (netlist->VgetNetlistPos (core) % 4 != 0)
        netlist->VwriteBinaryDataArray (core, 0);
    // The switch flips only after a record was written; the early return for a null netlist leaves
    // the same half next.
    writeFirstHalf = ! writeFirstHalf;
    return netlist->VgetNetlistPos (core);
}
