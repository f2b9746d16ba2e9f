#pragma once

#include "compiler/modules/VDSPCompilableComponent.h"

#include <cstdint>
#include <vector>

/**
    A compact copy of the links between the DSP modules of one compile, made while
    the compile's initialisation walk has each module at hand, so that the hop counts
    and the crossing of cores are worked out over a few bytes per module and link
    instead of walking modules, points and links again.

    Each module, point and link of a large schematic lies in memory of its own: once
    the schematic outgrows the processor's caches, every walk through them waits for
    memory at each step. This copy holds, per module, its place in the compile's list,
    the modules feeding its connected inputs and the modules its links lead to.

    The copy only stands for schematics whose shape the plain steps handle alike: every
    module takes the plain hop count, passes and crossing
    (`VtakesCompactCompileWalks`), every connected point has its direction, every link
    of a connected output is compilable and leads to a listed module's connected input,
    each connected input is fed by exactly one such link, and the modules one module's
    links lead to differ in their IDs (its walk asks each ID once). Anything else, and a
    signal loop or an input no listed module feeds (modules the hop-count walk never
    finishes), makes the copy unusable: the compile then asks the modules as before.

    Lives for one compile, on the compile's thread; the modules are only referenced.
*/
class VCompileLinkTable : private VCompilableComponent::CompileLinkVisitor
{
public:
    /** An empty copy for the modules of the compile's list. */
    explicit VCompileLinkTable (const juce::Array<VDSPCompilableComponent*>& modules);

    /** Copies the links of the module at `index` of the list: call once for each, in
        list order, after its compile initialisation. */
    void VaddModule (int index, const VDSPCompilableComponent& module, bool sourceModule);

    /** Works out every module's hop count, as the plain hop-count walk would; false
        when the copy cannot stand for the schematic or a module would be left without
        a hop count. */
    bool VcalculateHopCounts();

    /** Whether the copy stands for the schematic and has its hop counts. */
    bool VisUsable() const noexcept                             { return usable && calculated; }

    /** A module's hop count (before a sink module is moved to the last pass) and the
        highest hop count among its inputs. */
    int32_t VgetHopCount (int index) const noexcept             { return hops[(size_t) index]; }
    int32_t VgetHighestInputHopCount (int index) const noexcept { return highestInputs[(size_t) index]; }

    /** Whether one of the module's links leads to a module on another core, `cores`
        holding each listed module's core. */
    bool VleadsToAnotherCore (int index, const std::vector<int32_t>& cores) const noexcept;

private:
    void VvisitConnectedInput (int32_t index) override;
    void VvisitOutputLink (const VConnectivityComponent* destination, uint16_t destinationID,
                           int32_t destinationIndex) override;
    int vfindModule (const void* module) const noexcept;

    // The list's modules by address: an open table, looked up without reading a module.
    std::vector<const void*> keys;
    std::vector<int32_t> places;
    size_t mask = 0;

    // Per module: where its connected inputs and its links start in the lists below.
    std::vector<int32_t> inputStarts, linkStarts;
    std::vector<uint8_t> sources;
    // Per connected input: its index among the module's points, then the module feeding it.
    std::vector<int32_t> inputIndexes, inputFeeds;
    // Per link: the module it leads to, that module's input index and its ID.
    std::vector<int32_t> linkModules, linkInputs;
    std::vector<uint16_t> linkIDs;

    std::vector<int32_t> hops, highestInputs;
    int count = 0;
    bool usable = true, calculated = false;
};
