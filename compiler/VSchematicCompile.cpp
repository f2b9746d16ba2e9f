// The compile of a DSP schematic: pre-compile (processing order, IO buffers, cores,
// limits) and the generation of netlist, presets and third-party data.
#include "compiler/VSchematicContainer.h"
#include "compiler/VCompileFetchAhead.h"
#include "compiler/VCompileLinkTable.h"
#include "compiler/data/VDSPNetlistDebugDump.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraNetlist.h"
#include "compiler/data/VDSPPeloraPreset.h"
#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VDSPFeedbackModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VProjectPresetSource.h"
#include "texts/VTextTables.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace
{
// Serves twice in vcheckCompileLimits: as the level above which the user is asked whether to go
// on, and as the hard ceiling for DSP types other than 0 and 1. For those types the question is
// never reached, because anything above 100 has already been refused.
constexpr double recommendedMIPSUsage = 100.0;
constexpr double memoryUsageLimit = 100.0;
constexpr double phantomUsageLimit = 100.0;
// Cost of one audio buffer that crosses cores, in the unit of mipsBudget. It becomes a percentage
// only when vpreCompileSchematic divides it by that budget.
constexpr double interCoreBufferMIPS = 300.0;
// 0x1000 is 4096, the same base as ioBufferBase for DSP type 1 in compileLimitsOf and behind the
// 4095 subtracted for the buffer counts in vpreCompileSchematic. Change the three together, or the
// counts no longer match the IDs.
constexpr uint16_t firstLineIOBufferStart = 0x1000;
constexpr int internalErrorMessage = 71;

// The limits are not all applied alike. A netlist that reaches netlistSize is already refused,
// while parameters and meters are only compared after a module's write has failed, to choose the
// message. ioBufferBase turns a buffer ID into a count, and presets is the number of preset
// indices tried.
struct CompileLimits { uint32_t netlistSize, parameters, meters; uint16_t ioBufferBase; int presets; };

// Unlisted DSP types share the netlist size and parameter limit of type 0 but get more meters and
// presets. Their buffer IDs count from 0.
CompileLimits compileLimitsOf (int32_t dspType)
{
    switch (dspType)
    {
        case 0:  return { 4092, 4094, 1024, 0, 70 };
        case 1:  return { 8188, 16384, 2048, 4096, 200 };
        default: return { 4092, 4094, 2048, 0, 200 };
    }
}

void logCompile (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Appends to the text, so messages gathered earlier in the same compile stay in front of the code.
void appendCompileCode (juce::String& errorText, const char* code)
{
    errorText << VUtility::VgetMessageText (internalErrorMessage) << code << "\n";
}

// An index outside 0 to 2 gives an empty string, so the message in vvalidateModules then ends
// without a rate.
juce::String samplingRateText (int32_t index)
{
    switch (index)
    {
        case 0:  return "48KHz";
        case 1:  return "96KHz";
        case 2:  return "192KHz";
        default: return {};
    }
}
} // namespace

//==============================================================================
void VSchematicContainer::vresetCardIOBufferBases()
{
    // For callers that have not collected the cards themselves. vrunCompile has already found them
    // in its walk over the children and calls the other overload directly.
    vresetCardIOBufferBases (vgetCardModules());
}

// Gives each card the start of its buffer range by class. Cards of different classes may share a
// base, and a card of a class not listed here keeps the base it had.
void VSchematicContainer::vresetCardIOBufferBases (const juce::Array<VDSPPhysicalIOCardComponent*>& cards)
{
    for (auto* card : cards)
    {
        // The first matching class decides: the network cards derive from one base.
        uint16_t base = 0;
        // dynamic_cast also matches derived classes, so the order of the tests is part of the
        // result. A class derived from another one in this chain must be tested before it if it
        // needs a different base.
        if (dynamic_cast<VDSPAudioPhysicalIOCardComponent*> (card) != nullptr)                base = 0;
        else if (dynamic_cast<VDSPNetworkPhysicalIOCardComponent*> (card) != nullptr)         base = 64;
        else if (dynamic_cast<VDSPNetworkLogicPhysicalIOCardComponent*> (card) != nullptr)    base = 64;
        else if (dynamic_cast<VDSPNetworkControlPhysicalIOCardComponent*> (card) != nullptr)  base = 320;
        else if (dynamic_cast<VDSPLogicPhysicalIOCardComponent*> (card) != nullptr)           base = 0;
        else if (dynamic_cast<VDSPRelayPhysicalOutputCardComponent*> (card) != nullptr)       base = 0;
        else if (dynamic_cast<VDSPTriggerActionIOCardComponent*> (card) != nullptr)           base = 128;
        else if (dynamic_cast<VDSPControlPhysicalIOCardComponent*> (card) != nullptr)         base = 256;
        else if (dynamic_cast<VDSPSerialPhysicalIOCardComponent*> (card) != nullptr)          base = 0;
        else continue;
        card->VsetIOBufferBase (base);
    }
}

bool VSchematicContainer::VcompileSchematic (VCompileDevice* device, VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                             VDSPPelora3rdPartyControlConfig* thirdParty, int32_t& status,
                                             juce::String& errorText)
{
    return vrunCompile (device, netlist, presets, thirdParty, false, status, errorText);
}

// Runs only the pre-compile, so null outputs are accepted. It is not free of effects: card bases,
// hop counts, buffer IDs, core assignment and usage figures are all updated. The limit dialogs are
// skipped, but a refusal from vassignCores still fails the check and the phantom power warning can
// still appear.
bool VSchematicContainer::VcheckCompileResources (VCompileDevice* device, int32_t& status, juce::String& errorText)
{
    return vrunCompile (device, nullptr, nullptr, nullptr, true, status, errorText);
}

bool VSchematicContainer::vrunCompile (VCompileDevice* device, VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                       VDSPPelora3rdPartyControlConfig* thirdParty, bool dryRun, int32_t& status,
                                       juce::String& errorText)
{
    CompileRun run;
    run.writesNetlist = ! dryRun;
    // Without a device the limits keep the defaults of CompileRun. The null device itself is
    // refused later, by vpreCompileSchematic with SCH0001.
    if (device != nullptr)
    {
        run.maxAudioIO = device->VgetMaxAudioIO();
        run.maxNetworkIO = device->VgetMaxNetworkIO();
        run.maxLogicIO = device->VgetMaxLogicIO();
        run.maxControlIO = device->VgetMaxControlIO();
        run.maxTriggerIO = device->VgetMaxTriggerIO();
        run.maxReservedIO = device->VgetMaxReservedIO();
    }

    // These need the device limits read above. They are also declared before the scope object that
    // makes one pair current, so that scope ends before the allocators are destroyed.
    VUniqueBorelineAudioIOBufferID secondLineAudio (run.maxAudioIO, run.maxNetworkIO, run.maxReservedIO);
    VUniqueMarwenAudioIOBufferID firstLineAudio (firstLineIOBufferStart);
    VUniqueBorelineLogicIOBufferID secondLineLogic (run.maxLogicIO, run.maxControlIO, run.maxTriggerIO);
    VUniqueMarwenLogicIOBufferID firstLineLogic (firstLineIOBufferStart);

    // The DSP modules and the option cards, found in one walk over the children.
    juce::Array<VDSPCompilableComponent*> modules;
    juce::Array<VDSPPhysicalIOCardComponent*> cards;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* child = VgetChild (i);
        // The two casts are tested independently, so a child that is both a module and a card
        // lands in both lists.
        if (auto* module = VfamilyCast<VDSPCompilableComponent> (child))
            modules.add (module);
        if (auto* card = VfamilyCast<VDSPPhysicalIOCardComponent> (child))
            cards.add (card);
    }
    // The bases are set before the pre-compile initialises any module and hands out buffer IDs.
    vresetCardIOBufferBases (cards);

    if (! dryRun && netlist == nullptr)
    {
        logCompile ("VSchematicContainer::VcompileSchematic: Null device or netlist passed in. Abort!");
        appendCompileCode (errorText, "SCH0003");
        status = 2;
        return false;
    }

    // The allocators of the product line are current until this function returns.
    std::optional<VScopedIOBufferAllocators> current;
    // The run starts one above the largest ID the allocator reports: with a largest ID of 99,
    // highestAudioID becomes 100. vpreCompileSchematic saves this value as the start of its
    // renumbering between cores.
    auto start = [&run] (VUniqueAudioIOBufferID& audio, VUniqueLogicIOBufferID& logic)
    {
        run.highestAudioID = (uint16_t) (audio.VgetLargestIOBufferID() + 1);
        run.highestLogicID = (uint16_t) (logic.VgetLargestIOBufferID() + 1);
    };
    // A DSP type other than 0 or 1 makes no allocator current here and goes on with the initial
    // IDs of CompileRun.
    if (dspType == 0)
    {
        current.emplace (secondLineAudio, secondLineLogic);
        start (secondLineAudio, secondLineLogic);
    }
    else if (dspType == 1)
    {
        current.emplace (firstLineAudio, firstLineLogic);
        start (firstLineAudio, firstLineLogic);
        if (! dryRun)
        {
            // The shared empty buffers keep their IDs when buffers are renumbered between cores.
            for (auto id : { firstLineAudio.VgetEmptyInputID(), firstLineAudio.VgetEmptyOutputID() })
                run.audioRemap[id] = id;
            for (auto id : { firstLineLogic.VgetEmptyInputID(), firstLineLogic.VgetEmptyOutputID() })
                run.logicRemap[id] = id;
        }
    }

    // The fourth argument is the alert mode: only a real compile runs vcheckCompileLimits with its
    // dialogs.
    if (! vpreCompileSchematic (device, modules, run, ! dryRun, status, errorText))
        return false;
    if (dryRun)
        return true;

    // By object ID, modules of one ID in processing order (a stable sort: inserting
    // each one after its equals walked the list once per module).
    run.sorted = run.order;
    // With object IDs 5, 3, 5 in processing order the result is 3, 5, 5, the two fives keeping
    // their order. This list drives parameters, presets and third-party data, while the module
    // data of the netlist follows run.order.
    std::stable_sort (run.sorted.begin(), run.sorted.end(), [] (const VDSPCompilableComponent* a, const VDSPCompilableComponent* b)
                      { return a->VgetObjectID() < b->VgetObjectID(); });

    // The first step that fails stops the chain. What has been written into the outputs until then
    // stays there, so a caller must not use them after a false result.
    if (! vgenerateSchematicNetlist (run, netlist, status, errorText)
        || ! vgeneratePresetData (run, presets, status, errorText)
        || ! vgenerate3rdPartyConfigData (run, thirdParty, status, errorText))
        return false;

    // The header counts were filled in at the end of vgenerateSchematicNetlist. The hash is
    // generated once the header is finalised, and the dumps come last so that they show the
    // finished netlist.
    netlist->VfinalizeNetlistHeader();
    netlist->VgenerateHash();
    VDSPNetlistDebugDump::VwriteCompileDumps (*netlist, coreCount);
    return true;
}

//==============================================================================
bool VSchematicContainer::vpreCompileSchematic (VCompileDevice* device, const juce::Array<VDSPCompilableComponent*>& modules,
                                                CompileRun& run, bool alertMode, int32_t& status, juce::String& errorText)
{
    if (device == nullptr)
    {
        logCompile ("VSchematicContainer::vpreCompileSchematic: Null device passed in. Abort!");
        appendCompileCode (errorText, "SCH0001");
        status = 2;
        return false;
    }

    // The per-core counters and the netlist hold two cores; the second product line one.
    if (coreCount > (uint32_t) maxCores || (dspType == 0 && coreCount > 1))
    {
        logCompile ("VSchematicContainer::vpreCompileSchematic: Unsupported number of DSP cores:" + juce::String (coreCount));
        appendCompileCode (errorText, "SCH0009");
        status = 2;
        return false;
    }

    // Kept before the assignment raises the highest IDs. The renumbering for two cores starts
    // again from these values, and the cost of crossing buffers is measured from them.
    const auto entryAudioID = run.highestAudioID, entryLogicID = run.highestLogicID;

    // Each walk over the modules of a large schematic reads them from memory anew:
    // what needs no other module's state is done in one walk.
    run.moduleCount = run.pinCount = 0;
    // Collected rather than returned at once, so that the error text names each offending module
    // before the compile stops.
    bool refused = false;
    // Where the hop counts start, and which modules close the processing order:
    // known from each module's own points and definition, so looked up while the
    // module is at hand rather than in a walk of their own.
    std::vector<VDSPCompilableComponent*> starts;
    std::vector<bool> sinks ((size_t) modules.size());
    // The links are copied while each module is at hand, so that the hop counts and
    // the crossing of cores need not walk modules, points and links again.
    std::optional<VCompileLinkTable> links;
    // Without the copy, links stays empty and the later steps fall back to asking the modules
    // themselves. Both paths are meant to give the same order and IDs, so a change to one needs
    // its counterpart in the other.
    if (compactCompileWalks)
        links.emplace (modules);
    const VCompileFetchAhead initialisationAhead (modules, VCompileFetchAhead::Reach::links);
    for (int i = 0; i < modules.size(); ++i)
    {
        initialisationAhead.VbeforeModule (i);
        auto* module = modules.getUnchecked (i);
        // This index is the module's place in the list, the same number that the link table,
        // sinks, passes, orderPlaces and cores are indexed by or hold.
        module->VsetCompileListIndex (i);
        // Both counters are passed on from module to module. moduleCount later bounds the passes
        // and is the number of modules the assignment has to place.
        const bool initialised = module->VcompileInitialization (run.moduleCount, run.pinCount);
        const bool source = module->VisSourceModule();
        if (source || module->VhasNoConnectedInput())
            starts.push_back (module);
        // A module that did not initialise is still added, but with -1 in place of its index.
        if (links.has_value())
            links->VaddModule (initialised ? i : -1, *module, source);
        sinks[(size_t) i] = module->VisSourceAndSinkModule() || module->VisSinkModule();
        // A feedback module writes its second half into the second core's segment.
        if (module->VgetRequiredCoreCount() > (int32_t) coreCount)
        {
            logCompile ("VSchematicContainer::vpreCompileSchematic: Module needs more DSP cores:" + module->VgetName());
            errorText << "\"" << module->VgetName() << "\" -- " << VUtility::VgetMessageText (122) << "\""
                      << module->VgetDefinitionName() << "\"" << VUtility::VgetMessageText (123) << "\n";
            refused = true;
        }
    }
    if (refused)
    {
        status = 2;
        return false;
    }

    // Worked out over the copy where it stands for the schematic; else each module
    // is asked, from where the hop counts start along its links.
    const bool compact = links.has_value() && links->VcalculateHopCounts();
    // Also taken when the copy exists but VcalculateHopCounts reports that it cannot stand for the
    // schematic. From here on, compact means that the hop counts in the copy are valid.
    if (! compact)
    {
        const VCompileFetchAhead::ScopedHopCountWalk hopCountAhead (initialisationAhead);
        for (auto* module : starts)
            module->VcalculateHopCount();
    }

    // Pass by pass from hop count 1 up, each module in schematic order within a pass.
    // The modules are sorted into their passes first: a long chain has as many passes
    // as modules, and scanning every module in every pass grew with their square. A
    // sink runs in the last pass (its own hop count only: the walks above are over).
    // Each entry is a pass and the module's place in the list. With the copy, a
    // module's one pass is its hop count, or the last for a sink, read without a walk
    // through the modules: each takes its hop count when the assignment reaches it.
    std::vector<std::pair<int32_t, int32_t>> passes;
    passes.reserve ((size_t) modules.size());
    bool passesFromCopy = compact;
    for (int i = 0; passesFromCopy && i < modules.size(); ++i)
    {
        // In a schematic of 10 modules, a sink with hop count 3 goes into pass 10, while any other
        // module with hop count 3 goes into pass 3.
        const auto pass = sinks[(size_t) i] ? (int32_t) run.moduleCount : links->VgetHopCount (i);
        // One hop count out of range ends the loop and gives up the short cut for the whole list,
        // not just for this module. The passes are then rebuilt below by asking each module.
        if (pass >= 1 && pass <= (int32_t) run.moduleCount)
            passes.emplace_back (pass, i);
        else
            passesFromCopy = false;
    }
    juce::Array<int32_t> modulePasses;
    const VCompileFetchAhead passListAhead (modules, VCompileFetchAhead::Reach::module);
    // Drops the entries gathered before the copy was given up; otherwise those modules would be
    // listed twice.
    if (! passesFromCopy)
        passes.clear();
    for (int i = 0; ! passesFromCopy && i < modules.size(); ++i)
    {
        passListAhead.VbeforeModule (i);
        auto* module = modules.getUnchecked (i);
        // The hop count must be in the module before it is asked for its passes. The sink's
        // override follows, since taking the hop count afterwards would undo it.
        if (compact)
            module->VtakeHopCount (links->VgetHopCount (i), links->VgetHighestInputHopCount (i));
        if (sinks[(size_t) i])
            module->VsetHopCount (run.moduleCount);
        modulePasses.clearQuick();
        module->VgetAssignmentPasses (modulePasses);
        // A module may name several passes and then appears once for each. Passes out of range are
        // dropped, which also keeps the index into passStarts below within its bounds.
        for (auto pass : modulePasses)
            if (pass >= 1 && pass <= (int32_t) run.moduleCount)
                passes.emplace_back (pass, i);
    }
    // Passes run from 1 to the module count: counted into their places, each pass
    // keeping schematic order, in one step per entry where a comparison sort took
    // more with every doubling of the schematic.
    std::vector<int32_t> passStarts ((size_t) run.moduleCount + 2, 0);
    // Each pass is counted one slot above its own, so that the running sum leaves its start in its
    // own slot. For passes 1, 2, 1 and three modules the counts are 0, 0, 2, 1, 0 and the sums 0,
    // 0, 2, 3, 3: pass 1 starts at 0 and pass 2 at 2.
    for (const auto& entry : passes)
        ++passStarts[(size_t) entry.first + 1];
    for (size_t p = 1; p < passStarts.size(); ++p)
        passStarts[p] += passStarts[p - 1];
    {
        std::vector<std::pair<int32_t, int32_t>> sorted (passes.size());
        // Taking the entries in their present order and moving the start up by one each time is
        // what keeps schematic order within a pass.
        for (const auto& entry : passes)
            sorted[(size_t) passStarts[(size_t) entry.first]++] = entry;
        passes.swap (sorted);
    }
    // The assignment reads each module's points, links and the modules fed, one
    // pointer after another: they are fetched a few modules ahead, in pass order.
    std::vector<VDSPCompilableComponent*> passModules;
    // Runs parallel to passes: the same index gives the pass and place in one and the module in
    // the other.
    passModules.reserve (passes.size());
    for (const auto& entry : passes)
        passModules.push_back (modules.getUnchecked (entry.second));
    const VCompileFetchAhead passAhead (passModules.data(), (int) passModules.size(), VCompileFetchAhead::Reach::farEnds);
    int32_t placed = 0;
    // With the copy, each module's place in the list, in processing order.
    std::vector<int32_t> orderPlaces;
    // The count of placed modules is tested only between passes, so a pass once begun runs to its
    // end. Only the inner loop advances i.
    for (size_t i = 0; i < passes.size() && placed < (int32_t) run.moduleCount;)
        for (const auto pass = passes[i].first; i < passes.size() && passes[i].first == pass; ++i)
        {
            passAhead.VbeforeModule ((int) i);
            auto* module = passModules[i];
            if (! compact)
            {
                module->VassignIOBufferForHopCount (pass, run.order, placed, run.highestAudioID, run.highestLogicID);
                continue;
            }
            // The module and its points take their hop counts as the modules' own
            // walk leaves them, now that the assignment reads them anyway.
            const auto place = passes[i].second;
            // Where the passes came from the modules, the loop above has already handed over these
            // hop counts, so this is done only for passes read from the copy.
            if (passesFromCopy)
            {
                module->VtakeHopCount (links->VgetHopCount (place), links->VgetHighestInputHopCount (place));
                if (sinks[(size_t) place])
                    module->VsetHopCount (run.moduleCount);
            }
            // The outputs get the hop count worked out over the links, even for a sink whose own
            // count has just been set to the module count.
            module->VsetConnectedOutputHopCounts (links->VgetHopCount (place));
            const auto ordered = run.order.size();
            module->VassignIOBufferForHopCount (pass, run.order, placed, run.highestAudioID, run.highestLogicID);
            // A module joins run.order only when the call has appended it, so its place is noted
            // only then. This keeps orderPlaces in step with run.order; the later steps compare
            // the sizes before relying on it.
            if (run.order.size() != ordered)
                orderPlaces.push_back (place);
        }

    // The highest IDs are raised to cover the device's own IO range even if few buffers were
    // assigned. With 64 network and 32 audio channels the floor is 97; a higher ID already reached
    // is left alone.
    const auto audioFloor = (uint16_t) (run.maxNetworkIO + run.maxAudioIO + 1);
    const auto logicFloor = (uint16_t) (run.maxTriggerIO + run.maxControlIO + run.maxLogicIO + 1);
    if (run.highestAudioID < audioFloor)
        run.highestAudioID = audioFloor;
    if (run.highestLogicID < logicFloor)
        run.highestLogicID = logicFloor;

    // A counted module whose passes all lie outside the range never reaches the assignment, so the
    // numbers fall short here. Going on would produce a netlist that lacks it.
    if (placed != (int32_t) run.moduleCount || run.order.size() != (int) run.moduleCount)
    {
        logCompile ("VSchematicContainer::vpreCompileSchematic: Invalid Sequence!");
        VUniqueAudioIOBufferID::VsetCurrentAllocator (nullptr);
        VUniqueLogicIOBufferID::VsetCurrentAllocator (nullptr);
        appendCompileCode (errorText, "SCH0002");
        status = 2;
        return false;
    }

    // DSP types other than 0 take the same module IDs and count formula as type 1. The second
    // system module gets an ID only there.
    const bool secondLine = dspType == 0;
    if (hardwareModule != nullptr)
        hardwareModule->VsetModuleID (secondLine ? 0x201 : 0x401);
    if (systemModule != nullptr)
        systemModule->VsetModuleID (secondLine ? 0x1FF : 0x3FF);
    if (secondSystemModule != nullptr && ! secondLine)
        secondSystemModule->VsetModuleID (0x13FF);
    if (cpuModule != nullptr)
        cpuModule->VsetModuleID (secondLine ? 0x202 : 0x402);

    // The highest ID is turned into a count. From base 0, ID 99 means 100 buffers; from base 4096,
    // ID 4100 means 4100 - 4095 = 5.
    if (secondLine)
        VsetIOBufferCounts (run.highestAudioID + 1, run.highestLogicID + 1);
    else
        VsetIOBufferCounts ((int32_t) run.highestAudioID - 4095, (int32_t) run.highestLogicID - 4095);

    usageStale = true;
    bool abort = false;
    juce::String limitText;
    // With the copy, the walk giving modules their cores notes them and their
    // layouts, for the crossing below and in place of a walk of its own here.
    CoreWalkNotes notes;
    // abort and limitText are only looked at further down, after the module layouts and the limit
    // dialogs, so that those refusals come first.
    vassignCores (audioIOBufferCount, logicIOBufferCount, run.order, &modules, compact ? &notes : nullptr, abort, limitText);
    std::vector<int32_t> cores (compact ? (size_t) modules.size() : 0);
    // The notes are used only if the three lists have the same length. Otherwise an entry could be
    // matched to the wrong module, and the cores are read from the modules below instead.
    const bool noted = compact && notes.cores.size() == orderPlaces.size() && orderPlaces.size() == (size_t) modules.size();
    // The notes are in processing order, cores in list order. With orderPlaces 2, 0, 1 and noted
    // cores 0, 0, 1, module 2 and module 0 get core 0 and module 1 gets core 1.
    if (noted)
        for (size_t i = 0; i < orderPlaces.size(); ++i)
            cores[(size_t) orderPlaces[i]] = notes.cores[i];

    // Sizes beyond a module's cost table leave figures that say nothing: the modules
    // are walked for them unless the notes say none is.
    const int layoutWalk = noted && ! notes.invalidLayout ? 0 : modules.size();
    const VCompileFetchAhead layoutAhead (modules, VCompileFetchAhead::Reach::module);
    for (int i = 0; i < layoutWalk; ++i)
    {
        layoutAhead.VbeforeModule (i);
        auto* module = modules.getUnchecked (i);
        // Relies on layoutWalk covering the full list whenever the notes are not usable; otherwise
        // the crossing check below would read core 0 for modules that were never asked.
        if (compact && ! noted)
            cores[(size_t) i] = module->VgetCoreNumber();
        if (module->VhasInvalidResourceLayout())
        {
            logCompile ("VSchematicContainer::vpreCompileSchematic: Invalid module layout:" + module->VgetName());
            errorText << "\"" << module->VgetName() << "\" -- ";
            appendCompileCode (errorText, "SCH0010");
            refused = true;
        }
    }
    if (refused)
    {
        status = 2;
        return false;
    }

    // With a single core the last inter-core ID stays the highest ID, so the header's inter-core
    // audio count equals its total audio count.
    run.multiCore = false;
    run.lastAudioID = run.highestAudioID;
    run.lastLogicID = run.highestLogicID;
    if (coreCount > 1)
    {
        run.multiCore = true;
        // Crossing buffers are numbered first and from the entry IDs, so that they form one
        // unbroken block at the start of the range. The remaining buffers follow behind it.
        uint16_t audioCursor = entryAudioID, logicCursor = entryLogicID;
        // Whether a buffer crosses cores is read at the far ends of its links: in
        // the copy, where only the few modules whose links cross are asked.
        const bool compactCrossing = compact && orderPlaces.size() == (size_t) run.order.size();
        const VCompileFetchAhead crossingAhead (run.order, VCompileFetchAhead::Reach::farEnds);
        for (int i = 0; i < run.order.size(); ++i)
        {
            // Skipping only leaves modules out and does not change the order, so the IDs are still
            // handed out in processing order.
            if (compactCrossing && ! links->VleadsToAnotherCore (orderPlaces[(size_t) i], cores))
                continue;
            if (! compactCrossing)
                crossingAhead.VbeforeModule (i);
            run.order.getUnchecked (i)->VreMapInterCoreIOBuffers (run.audioRemap, audioCursor, run.logicRemap, logicCursor);
        }
        // Must be read before the second renumbering moves the cursors on. Starting at 4098 with
        // three crossing buffers, the cursor stands at 4101 and the last ID is 4100; with none it
        // is 4097, one below the start.
        run.lastAudioID = (uint16_t) (audioCursor - 1);
        run.lastLogicID = (uint16_t) (logicCursor - 1);
        // The other buffers' new IDs only go into the netlist: a check of the
        // resources alone has no use for them.
        if (run.writesNetlist)
        {
            const VCompileFetchAhead remapAhead (run.order, VCompileFetchAhead::Reach::links);
            for (int i = 0; i < run.order.size(); ++i)
            {
                remapAhead.VbeforeModule (i);
                run.order.getUnchecked (i)->VreMapAllOutputIOBuffers (run.audioRemap, audioCursor, run.logicRemap, logicCursor);
            }
        }

        // A zero budget would divide by zero, so no cost is added then. With 4 crossing audio
        // buffers and a budget of 100000 the cost is 4 * 300 / 100000 * 100 = 1.2 percent, charged
        // in full to each core. Logic buffers are not charged.
        if (mipsBudget != 0)
        {
            const double crossing = (double) ((int) run.lastAudioID - (int) entryAudioID + 1);
            const double cost = crossing * interCoreBufferMIPS / (double) mipsBudget * 100.0;
            for (uint32_t c = 0; c < juce::jmin (coreCount, (uint32_t) maxCores); ++c)
                mipsUsage[c] += cost;
        }
    }

    // Comes after the crossing cost has been added, so the limits are judged on the final MIPS
    // figures.
    if (alertMode && ! vcheckCompileLimits (alertMode, status, errorText))
        return false;

    // The text from vassignCores replaces what errorText held. In a resource check, which skips
    // the limit dialogs, this is the refusal for exceeded resources.
    if (abort)
    {
        errorText = limitText;
        status = 2;
        return false;
    }

    // Can only raise a warning: the compile still succeeds, with status 1. Callers therefore have
    // to read status as well as the return value.
    vcheckPhantomPower (device, status);
    return true;
}

// Judges the highest MIPS figure and the highest figure of each memory kind over the cores. These
// may come from different cores, so the numbers shown need not describe any single one.
bool VSchematicContainer::vcheckCompileLimits (bool, int32_t& status, juce::String& errorText)
{
    double largestMIPS = 0.0;
    MemoryUsage largestMemory {};
    for (uint32_t c = 0; c < juce::jmin (coreCount, (uint32_t) maxCores); ++c)
    {
        largestMIPS = juce::jmax (largestMIPS, mipsUsage[c]);
        for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
            largestMemory[k] = juce::jmax (largestMemory[k], memoryUsage[c][k]);
    }

    // For DSP type 0, 115 percent leads to the question below and 125 percent is refused outright.
    // For type 1 the ceiling is 130, or 300 with the superUser setting.
    const double maximumMIPS = dspType == 0 ? 120.0
                             : dspType == 1 ? (VSystemSettings::get().superUser ? 300.0 : 130.0)
                                            : recommendedMIPSUsage;
    // Sets errorText anew instead of appending, so earlier messages are lost when a limit is
    // refused.
    auto refuse = [&]
    {
        status = 2;
        errorText = VUtility::VgetMessageText (267);
        return false;
    };

    // The dialog only informs; its answer is not used and the compile is refused either way.
    if (largestMIPS > maximumMIPS)
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (264) + juce::String (largestMIPS) + "%\n\n"
                                        + VUtility::VgetMessageText (268));
        return refuse();
    }
    // Answering yes accepts the MIPS load only; the memory check below still applies.
    if (largestMIPS > recommendedMIPSUsage && ! VUtility::VaskYesNo (VUtility::VgetMessageText (265)))
        return refuse();

    bool overMemory = false;
    for (auto usage : largestMemory)
        overMemory = overMemory || usage > memoryUsageLimit;
    if (overMemory)
    {
        // Each name after the first begins with the percent sign of the figure before it, and the
        // last sign is added after the loop. The names must stay in the order of the memory kinds,
        // with at least numMemoryKinds of them.
        const char* names[] { "Data Mem A ", "% : Data Mem B ", "% : Program Mem A ", "% : Program Mem B ",
                              "% : Instruction Mem A ", "% : Instruction Mem B ", "% : External Mem " };
        juce::String text = VUtility::VgetMessageText (266);
        for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
            text << names[k] << juce::String (largestMemory[k]);
        text << "%\n\n" << VUtility::VgetMessageText (268);
        VUtility::VshowWarningOkCancel (text);
        return refuse();
    }
    return true;
}

// Needs a device that is not null, which vpreCompileSchematic has checked before it calls this.
void VSchematicContainer::vcheckPhantomPower (VCompileDevice* device, int32_t& status)
{
    // Stays at -1 when the device has no phantom channels, which sets that case apart from a usage
    // of 0 and avoids a division by zero.
    phantomUsage = -1.0;
    const auto maximum = device->VgetMaxPhantomChannels();
    if (maximum == 0)
        return;

    int count = 0;
    if (hardwareModule != nullptr && hardwareModule->VgetDSPModuleDefinition() != nullptr
        && hardwareModule->VgetCurrentValueList() != nullptr)
        count = hardwareModule->VcountLimitValues();

    // Ten counted values on a device with eight channels give 125 percent and the warning; exactly
    // 100 percent passes. Without a hardware module, its definition or its value list, the count
    // is 0.
    phantomUsage = (double) count * 100.0 / (double) maximum;

    if (phantomUsage > phantomUsageLimit)
    {
        status = 1;
        auto* named = dynamic_cast<VNamedComponent*> (device);
        VUtility::VshowWarningOkCancel ("Device " + (named != nullptr ? named->VgetName() : juce::String()) + "\n"
                                        + VUtility::VgetMessageText (495));
    }
}

//==============================================================================
bool VSchematicContainer::vgenerateSchematicNetlist (const CompileRun& run, VDSPPeloraNetlist* netlist, int32_t& status,
                                                     juce::String& errorText)
{
    const auto limits = compileLimitsOf (dspType);
    const auto cores = juce::jmin (coreCount, (uint32_t) maxCores);
    VDSPCompilableComponent::CoreCounts moduleCounts {}, pinCounts {};

    for (auto* module : run.order)
    {
        // A module that returns false here writes no netlist data, but it remains in run.sorted
        // and still takes part in the parameter writing below.
        if (! module->VcountCoreResources (moduleCounts, pinCounts))
            continue;
        if (module->VwriteNetlistData (netlist, run.multiCore, run.audioRemap, run.logicRemap) >= limits.netlistSize)
        {
            logCompile ("VSchematicContainer::vgenerateSchematicNetlist: Netlist overflow");
            errorText << VUtility::VgetMessageText (64) << "\n";
            status = 2;
            return false;
        }
    }

    // Both totals run on through the system modules and then the DSP modules.
    uint32_t parameters = 0, meters = 0;
    // Called after a failed write to explain it from the totals. Parameters are looked at first,
    // so if both totals are too high only they are reported; if neither is, the given code tells
    // which group of modules failed.
    auto classify = [&] (const char* code)
    {
        if (parameters > limits.parameters)
        {
            logCompile ("VSchematicContainer::vgenerateSchematicNetlist: Parameter count exceed system limit. Count is:"
                        + juce::String (parameters));
            errorText << VUtility::VgetMessageText (65) << juce::String (parameters) << "\n"
                      << VUtility::VgetMessageText (164) << juce::String (limits.parameters) << "\n";
        }
        else if (meters > limits.meters)
        {
            logCompile ("VSchematicContainer::vgenerateSchematicNetlist: Meter count exceed system limit. Count is:"
                        + juce::String (meters));
            errorText << VUtility::VgetMessageText (66) << juce::String (meters) << "\n"
                      << VUtility::VgetMessageText (164) << juce::String (limits.meters) << "\n";
        }
        else
        {
            logCompile ("VSchematicContainer::vgenerateSchematicNetlist: Unknown compile error!");
            appendCompileCode (errorText, code);
        }
        status = 2;
        return false;
    };

    for (auto* module : { cpuModule.get(), hardwareModule.get(), systemModule.get(), secondSystemModule.get() })
        if (module != nullptr && ! module->VwriteNetlistParam (parameters, meters, netlist))
            return classify ("SCH0005");

    // The trigger parameters are written between those of the system modules and those of the DSP
    // modules. A CPU module of another class is passed over without an error.
    if (dspType == 1)
    {
        if (auto* triggers = dynamic_cast<VDSPActionTriggerCompilableComponent*> (cpuModule.get()))
        {
            if (! triggers->VwriteActionTriggerParameters (netlist))
            {
                logCompile ("VSchematicContainer::vgenerateSchematicNetlist: error generating action trigger parameter!");
                appendCompileCode (errorText, "SCH0008");
                status = 2;
                return false;
            }
        }
    }

    for (auto* module : run.sorted)
        if (! module->VwriteNetlistParam (parameters, meters, netlist))
            return classify ("SCH0006");

    // The pins were counted per core by VcountCoreResources in the first loop. Reaching
    // maxPinsPerCore exactly is still accepted.
    for (uint32_t c = 0; c < cores; ++c)
    {
        if (pinCounts[c] > maxPinsPerCore)
        {
            logCompile ("VSchematicContainer::vgenerateSchematicNetlist: Maximum # of IO pin has reached per core limit!");
            errorText << VUtility::VgetMessageText (399) << juce::String (pinCounts[c]) << "\n"
                      << VUtility::VgetMessageText (164) << juce::String (maxPinsPerCore) << "\n";
            status = 2;
            return false;
        }
    }

    // Module and pin counts are each core's own, while the buffer counts are those of the whole
    // schematic, repeated for each core. With base 4096 and highest ID 4195 the count is 4195 -
    // 4096 + 1 = 100.
    for (uint32_t c = 0; c < cores; ++c)
    {
        netlist->VsetHeaderNumOfModule (c, moduleCounts[c]);
        netlist->VsetHeaderNumOfAudioIOBuffer (c, (uint16_t) (run.highestAudioID - limits.ioBufferBase + 1));
        netlist->VsetHeaderNumOfLogicIOBuffer (c, (uint16_t) (run.highestLogicID - limits.ioBufferBase + 1));
        netlist->VsetHeaderNumOfIOPin (c, pinCounts[c]);
        netlist->VsetHeaderNumOfEQ (c, 0);
        netlist->VsetHeaderNumOfBand (c, 0);
        // lastAudioID ends the block of crossing buffers, so this count also includes the IDs
        // between the base and the first renumbered buffer.
        netlist->VsetHeaderNumOfInterCoreAudioBuffer (c, (uint16_t) (run.lastAudioID - limits.ioBufferBase + 1));
        netlist->VsetHeaderNumOfIIR (c, 0);
        netlist->VsetHeaderNumOfFIR (c, 0);
        netlist->VsetHeaderSamplingRate (c, (uint8_t) samplingRateIndex);
    }
    return true;
}

bool VSchematicContainer::vgeneratePresetData (const CompileRun& run, VDSPPeloraPreset* presets, int32_t& status,
                                               juce::String& errorText)
{
    auto* project = VgetProjectContainer<VProjectPresetSource>();
    // A schematic outside a project, or in one without a preset list, has nothing to write, and
    // that counts as success.
    if (project == nullptr || ! project->VhasProjectPresetList())
        return true;

    auto fail = [&] (const char* log)
    {
        logCompile (log);
        errorText << VUtility::VgetMessageText (94);
        status = 2;
        return false;
    };

    const int count = compileLimitsOf (dspType).presets;
    // The presets are written index by index, the system modules before the DSP modules within
    // each. An index with no defined preset is skipped without a gap being reported.
    for (int index = 0; index < count; ++index)
    {
        if (! project->VisPresetDefined (index))
            continue;
        for (auto* module : { cpuModule.get(), hardwareModule.get(), systemModule.get(), secondSystemModule.get() })
            if (module != nullptr && ! module->VwritePresetData (index, presets))
                return fail ("VSchematicContainer::vgeneratePresetData: Error generating system module preset");
        for (auto* module : run.sorted)
            if (! module->VwritePresetData (index, presets))
                return fail ("VSchematicContainer::vgeneratePresetData: Error generating DSP  module preset");
    }
    return true;
}

// Uses the same module order as the presets, with the system modules first and then the DSP
// modules by object ID. The first module that fails ends it.
bool VSchematicContainer::vgenerate3rdPartyConfigData (const CompileRun& run, VDSPPelora3rdPartyControlConfig* data,
                                                       int32_t& status, juce::String& errorText)
{
    auto fail = [&] (const char* log)
    {
        logCompile (log);
        errorText << VUtility::VgetMessageText (157);
        status = 2;
        return false;
    };
    for (auto* module : { cpuModule.get(), hardwareModule.get(), systemModule.get(), secondSystemModule.get() })
        if (module != nullptr && ! module->Vwrite3rdPartyControlConfigData (data))
            return fail ("VSchematicContainer::vgenerate3rdPartyConfigData: Error generating system module config");
    for (auto* module : run.sorted)
        if (! module->Vwrite3rdPartyControlConfigData (data))
            return fail ("VSchematicContainer::vgenerate3rdPartyConfigData: Error generating DSP  module config");
    return true;
}

//==============================================================================
bool VSchematicContainer::VvalidateDSPModules (VCompileDevice* device, juce::String& errorText)
{
    if (device == nullptr)
    {
        logCompile ("VSchematicContainer::VvalidateDSPModules: Null device passed in. Abort!");
        appendCompileCode (errorText, "SCH0007");
        return false;
    }
    // With false, the sampling rate is checked only for DSP type 1, whereas
    // VvalidateModulesForModel checks it for each type.
    return vvalidateModules (device->VgetProcessorName(), false, errorText);
}

bool VSchematicContainer::VvalidateModulesForModel (const juce::String& processorName, juce::String& errorText)
{
    return vvalidateModules (processorName, true, errorText);
}

// Goes through all children instead of stopping at the first problem, so the error text lists each
// unsupported module and each has its valid flag updated.
bool VSchematicContainer::vvalidateModules (const juce::String& processorName, bool checkRateOnEveryType,
                                            juce::String& errorText)
{
    bool appended = false;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* module = dynamic_cast<VDSPModuleComponent*> (VgetChild (i));
        if (module == nullptr)
            continue;
        // Clears the verdict of an earlier validation, so that a module becomes valid again after
        // a change of processor or rate.
        module->VsetValid (true);
        const auto* definition = module->VgetDSPModuleDefinition();
        auto line = [&] (int message)
        {
            errorText << "\"" << module->VgetName() << "\" -- " << VUtility::VgetMessageText (122) << "\""
                      << (definition != nullptr ? definition->VgetName() : juce::String()) << "\""
                      << VUtility::VgetMessageText (message);
            appended = true;
        };
        // A module without a definition is reported with an empty definition name but keeps its
        // valid flag; only a definition that lacks the processor clears it. The rate is not looked
        // at after this, so a module gets at most one line.
        if (definition == nullptr || ! definition->VisProcessorSupported (processorName))
        {
            if (definition != nullptr)
                module->VsetValid (false);
            line (123);
            errorText << "\n";
        }
        else if ((checkRateOnEveryType || dspType == 1) && ! definition->VisSamplingRateSupported (samplingRateIndex))
        {
            module->VsetValid (false);
            line (373);
            errorText << samplingRateText (samplingRateIndex) << "\n";
        }
    }
    // Depends on the lines added by this call, not on errorText being empty, so a caller may pass
    // in text that already holds messages.
    return ! appended;
}
