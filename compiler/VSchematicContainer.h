#pragma once

#include "compiler/VCompileDevice.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VModuleComponentListener.h"
#include "model/containers/VDocumentContainer.h"
#include "model/definitions/VDSPModuleDefinition.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class VDSP3rdPartyControlConfigEntry;
class VDSPValue;
class VUniqueName;
class VDSPModuleComponent;
class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPPelora3rdPartyControlConfig;

/**
    The DSP schematic of one processor device (`SCHEMATIC`, object type 130005): the
    document of DSP, IO and option-card modules and their links, the processor's four
    fixed system modules (hardware 2, CPU 1, system 3, second-core system 4; owned,
    not children), the processor settings the compiler needs and the usage figures.

    Usage. The design usage spreads the whole design's MIPS (with the per-core
    overhead reserved) and memory evenly over the cores; the core assignment walks the
    modules in processing order, fills core 1 and moves to core 2 when the balance
    target, the MIPS budget or a memory budget demands it (a sink always goes to the
    last core), and numbers the modules per core (core c from c * 4096). Both honour
    the definitions' per-core instance limits and their shared MIPS and memory groups.
    The memory-1 capacity is its budget less the IO-buffer memory (64 per audio buffer
    plus the logic buffers); a capacity that is zero or negative shows
    `overCapacityUsage`, which every limit refuses.

    Compiling. The compile orders the modules by hop count, hands out IO buffers
    from the allocators of the schematic's product line (current only while it
    runs), numbers the modules per core, checks MIPS, memory and phantom power and
    then writes netlist, presets and third-party data in that order. It refuses a
    processor with more than two cores (or two cores on DSP type 0), a module whose
    size lies beyond its cost table and a feedback module on a one-core processor.
    Failures report through a caller-owned status (2 failure, 1 phantom warning)
    and error text.

    Files. "Schematic.xml" is written through a temporary file beside the target that
    is renamed onto it; a failed save leaves the target as it was.

    Message thread only; no locks.
*/
class VSchematicContainer : public VDocumentContainer,
                            public VModuleComponentListener
{
public:
    static constexpr int32_t objectTypeID = 130005;
    static constexpr int32_t editorTypeID = 220001;
    static constexpr uint32_t kindMask = 2;
    static constexpr int numMemoryKinds = VDSPCompilableComponent::numMemoryKinds;
    static constexpr int maxCores = VDSPCompilableComponent::maxCores;
    static constexpr int numIOTypes = 21;
    static constexpr int xmlFileType = 1;
    /** Usage shown for a memory whose capacity the IO buffers already exhaust. */
    static constexpr double overCapacityUsage = 1.0e6;
    static constexpr uint32_t ioBufferMemoryPerAudioBuffer = 64;

    enum SystemModuleID : uint16_t { cpuModuleID = 1, hardwareModuleID = 2, systemModuleID = 3, secondSystemModuleID = 4 };

    using MemoryBudgets = std::array<uint32_t, numMemoryKinds>;
    using MemoryUsage = std::array<double, numMemoryKinds>;

    VSchematicContainer();
    ~VSchematicContainer() override;

    //==============================================================================
    // Container and component operations

    bool VcloneChildrenTo (VBaseContainer* target) override;
    bool VloadContainerXMLFromResource (const juce::String& resourceName) override;
    bool VloadContainerXMLFromDataBuffer (const juce::MemoryBlock& data) override;
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    bool VisContainerKindInMask (uint32_t mask) const override;
    /** A child of the component-ID map, else the system module of IDs 1 to 4. */
    VBaseObject* VgetChildByCompID (uint16_t id) const override;
    juce::String VgetChildNameByCompID (uint16_t id) const override;
    /** A DSP module takes the schematic's DSP type and reports its resource changes
        here; the drawing area grows to fit; the usage becomes stale. */
    void VaddChild (VBaseObject* child) override;
    /** A DSP module's third-party configurations go first; the usage becomes stale. */
    void VremoveChild (VBaseObject* child) override;

    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VsetModifiedWithChildren (bool flag) override;
    /** The document rows, then the usage rows (44 to 59, by core) with 210 (phantom)
        and 43 (sampling rate, index + 1, with the allowed rates as choices). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The document rows first; 43 sets the sampling rate and recomputes the usage. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void VcurrentValueUpdatedHandler (uint32_t key, bool bulk) override;
    void VmoduleResourceChangedHandler (VCompilableComponent* module) override;

    //==============================================================================
    // Schematic operations

    bool VloadSchematicXML (const juce::File& file);
    /** Writes "\<envelope\>SCHEMATIC\</envelope\>" of XML type 1 through a temporary
        file renamed onto the target; clears every modified flag on success. */
    bool VsaveSchematicXML (const juce::File& target);
    /** The same document written to the stream, flags untouched; false when a part
        of it could not be written (logged). */
    bool VwriteSchematicXML (juce::OutputStream& stream);

    void VsetDSPTypeAndCoreCount (int32_t dspType, uint32_t coreCount);
    /** Channel counts (NUM_IN) of the system modules, their points rebuilt; the
        hardware module also takes the mic-pre and logic-out bounds. */
    void VsetIOModuleSizes (uint16_t hardwareChannels, uint16_t systemChannels, uint16_t cpuChannels,
                            uint16_t micPreChannels, uint16_t logicOutChannels);
    /** Stores the channel counts of an IO type (0 to 20; others are ignored) and gives
        each IO module of that kind its active physical count: a signal source the
        input count (as outputs), the others the output count (as inputs). */
    void VsetIOTypeRange (int ioType, int32_t inputCount, int32_t outputCount);
    void VsetHardwarePanelName (const juce::String& name)   { hardwarePanelName = name; }
    /** Stores the budgets; a sampling-rate index outside a non-empty list becomes its
        first entry; the usage is recomputed with every module's figures. */
    void VsetDSPResourceConfig (uint32_t mipsBudget, const MemoryBudgets& memoryBudgets, int32_t maxAudioIO,
                                int32_t maxNetworkIO, const juce::Array<int32_t>& samplingRates);

    /** Adopts a system module (hardware, CPU, system or second-core system by its
        component ID 2, 1, 3, 4), deleting the one it replaces. */
    void VsetSystemModule (uint16_t id, std::unique_ptr<VDSPCompilableComponent> module);
    VDSPCompilableComponent* VgetSystemModule (uint16_t id) const;

    /** The first IO module child of object type 3, the hardware, system and CPU
        modules (each possibly none) and the hardware panel name. */
    void VgetSystemModules (VDSPCompilableComponent*& ioModule, VDSPCompilableComponent*& hardware,
                            VDSPCompilableComponent*& system, VDSPCompilableComponent*& cpu, juce::String& panelName) const;

    //==============================================================================
    // Requests passed to every module: the system modules (hardware, system,
    // second-core system, CPU), then the DSP module children. A module named by its
    // component ID is the first of that order with the ID. Preset indexes 0 to 199.

    bool VapplyPreset (int presetIndex);
    bool VremovePreset (int presetIndex);
    /** False at the first module that cannot copy. */
    bool VcopyPreset (int sourceIndex, int targetIndex);
    bool VsetCurrentValueToPreset (int presetIndex);
    bool VhasPreset (int presetIndex) const;
    /** True once a module has the ID, whatever it stored. */
    bool VsetModulePresetValue (int presetIndex, uint16_t componentID, uint8_t moduleType, uint8_t channel, uint8_t aux,
                                uint8_t parameter, const juce::var& value);
    void VcollectPresetValues (juce::Array<VDSPValue*>& list, int presetIndex, const juce::String& listText);
    bool VreGenerateCurrentValueLists (uint32_t deviceIDLow, uint32_t deviceIDHigh);
    bool VaddModule3rdPartyConfig (uint32_t key, uint16_t componentID, const juce::String& name, VUniqueName& names,
                                   int32_t& deviceCount);
    /** Component ID 0: every module removes the key (true). */
    bool VremoveModule3rdPartyConfig (int64_t key, uint16_t componentID, VUniqueName& names, int32_t& deviceCount);
    void VcountModule3rdPartyConfigs (int32_t& count) const;
    bool VhasModule3rdPartyConfig() const;
    void VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                        uint16_t deviceValue, const juce::String& deviceName) const;
    void VcollectModule3rdPartyConfigNames (VUniqueName& names) const;

    //==============================================================================
    // Compiling

    using RemapTable = VDSPCompilableComponent::RemapTable;
    static constexpr int maxPinsPerCore = 1536;

    /** Netlist, presets and third-party data of the device; the data objects are set
        up by the caller (header initialised, presets enabled). True when all of it
        was written; on failure `status` is 2 and `errorText` says why. */
    bool VcompileSchematic (VCompileDevice* device, VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                            VDSPPelora3rdPartyControlConfig* thirdParty, int32_t& status, juce::String& errorText);
    /** The pre-compile alone, without questions: hop counts, buffers, cores, module
        IDs and usage figures stay in the schematic. */
    bool VcheckCompileResources (VCompileDevice* device, int32_t& status, juce::String& errorText);
    /** Every DSP module's definition must accept the device's processor (and, on DSP
        type 1, the sampling rate); one line per refused module. */
    bool VvalidateDSPModules (VCompileDevice* device, juce::String& errorText);
    /** The same for a processor name, the sampling rate checked on every DSP type. */
    bool VvalidateModulesForModel (const juce::String& processorName, juce::String& errorText);

    /** Whether a compile works out hop counts and the crossing of cores over a compact
        copy of the links where the copy stands for the schematic (on by default).
        Off, every module is asked through its own steps: the same outcome, with more
        walks through modules, points and links; kept to compare the two. */
    void VsetCompactCompileWalks (bool compact) noexcept    { compactCompileWalks = compact; }
    bool VgetCompactCompileWalks() const noexcept           { return compactCompileWalks; }

    /** Gives every option-card module its IO-buffer base. */
    void vresetCardIOBufferBases();

    //==============================================================================
    // Option cards (first product line)

    static constexpr int32_t noCardDefinition = 9999999;

    bool VreplaceCardModuleToSchematic (int32_t cardDefinitionID, int32_t slot, int32_t pointsPerCard);
    bool VreplaceNetworkCardModuleToSchematic (int32_t cardDefinitionID, int32_t slot, int32_t pointsPerCard);
    bool vclearCardModuleFromSchematic (int32_t slot);
    bool VclearAllCardModulesFromSchematic();
    void vreOrderCardModulesInSchematic();
    void VsetPhysicalIOCardModulePointLabel (int32_t cardKind, int32_t direction, int32_t pointIndex, const juce::String& label);
    void VsetIOModulePointLabel (int32_t ioModuleKind, int32_t direction, int32_t pointIndex, const juce::String& label);

    //==============================================================================
    // Resource accounting

    /** The design usage (nothing happens unless the usage is stale); totals out. */
    void vcalculateDesignResources (bool recompute, int32_t audioBuffers, int32_t logicBuffers, uint32_t& totalMIPS,
                                    MemoryBudgets& totalMemory);
    /** Cores and module IDs in processing order; per-core usage. A per-core instance
        limit exhausted on the last core sets `abort` with messages 356 and 357; the
        module is still placed. Nothing happens unless the usage is stale. */
    void vassignModulesToCores (int32_t audioBuffers, int32_t logicBuffers,
                                const juce::Array<VDSPCompilableComponent*>& order, bool& abort,
                                juce::String& errorText);
    void VmarkUsageStale() noexcept                         { usageStale = true; }
    bool VisUsageStale() const noexcept                     { return usageStale; }

    //==============================================================================
    int32_t VgetDSPType() const noexcept                    { return dspType; }
    uint32_t VgetCoreCount() const noexcept                 { return coreCount; }
    int32_t VgetSamplingRateIndex() const noexcept          { return samplingRateIndex; }
    void VsetSamplingRateIndex (int32_t index) noexcept     { samplingRateIndex = index; }
    uint32_t VgetMIPSBudget() const noexcept                { return mipsBudget; }
    double VgetMIPSUsage (int core) const noexcept          { return mipsUsage[(size_t) juce::jlimit (0, maxCores - 1, core)]; }
    double VgetMemoryUsage (int core, int memory) const noexcept
    {
        return memoryUsage[(size_t) juce::jlimit (0, maxCores - 1, core)][(size_t) juce::jlimit (0, numMemoryKinds - 1, memory)];
    }
    double VgetPhantomUsage() const noexcept                { return phantomUsage; }
    void VsetPhantomUsage (double usage) noexcept           { phantomUsage = usage; }
    int32_t VgetAudioIOBufferCount() const noexcept         { return audioIOBufferCount; }
    int32_t VgetLogicIOBufferCount() const noexcept         { return logicIOBufferCount; }
    void VsetIOBufferCounts (int32_t audio, int32_t logic) noexcept { audioIOBufferCount = audio; logicIOBufferCount = logic; }
    int32_t VgetIOTypeInputCount (int ioType) const noexcept  { return ioInputCounts[(size_t) juce::jlimit (0, numIOTypes - 1, ioType)]; }
    int32_t VgetIOTypeOutputCount (int ioType) const noexcept { return ioOutputCounts[(size_t) juce::jlimit (0, numIOTypes - 1, ioType)]; }
    const juce::String& VgetHardwarePanelName() const noexcept { return hardwarePanelName; }
    const juce::Array<int32_t>& VgetSamplingRates() const noexcept { return samplingRates; }

    /** The DSP compilable modules among the children, in child order. */
    juce::Array<VDSPCompilableComponent*> VgetDSPModules() const;

private:
    using LimitMap = std::unordered_map<int32_t, int32_t>;
    struct Charge { uint32_t mips = 0; MemoryBudgets memory {}; };

    /** The working values of one compile or dry run. */
    struct CompileRun
    {
        RemapTable audioRemap, logicRemap;
        juce::Array<VDSPCompilableComponent*> order, sorted;
        uint16_t moduleCount = 0, pinCount = 0;
        uint16_t highestAudioID = 0, highestLogicID = 0, lastAudioID = 0, lastLogicID = 0;
        bool multiCore = false;
        /** False for a check of the resources alone: what only the netlist reads is left out. */
        bool writesNetlist = true;
        uint16_t maxAudioIO = 0, maxNetworkIO = 0, maxLogicIO = 0, maxControlIO = 0, maxTriggerIO = 0, maxReservedIO = 0;
    };

    bool vrunCompile (VCompileDevice* device, VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                      VDSPPelora3rdPartyControlConfig* thirdParty, bool dryRun, int32_t& status, juce::String& errorText);
    /** The modules are the schematic's DSP modules in child order. */
    bool vpreCompileSchematic (VCompileDevice* device, const juce::Array<VDSPCompilableComponent*>& modules, CompileRun& run,
                               bool alertMode, int32_t& status, juce::String& errorText);
    void vresetCardIOBufferBases (const juce::Array<class VDSPPhysicalIOCardComponent*>& cards);
    bool vcheckCompileLimits (bool alertMode, int32_t& status, juce::String& errorText);
    void vcheckPhantomPower (VCompileDevice* device, int32_t& status);
    bool vgenerateSchematicNetlist (const CompileRun& run, VDSPPeloraNetlist* netlist, int32_t& status, juce::String& errorText);
    bool vgeneratePresetData (const CompileRun& run, VDSPPeloraPreset* presets, int32_t& status, juce::String& errorText);
    bool vgenerate3rdPartyConfigData (const CompileRun& run, VDSPPelora3rdPartyControlConfig* data, int32_t& status,
                                      juce::String& errorText);
    bool vvalidateModules (const juce::String& processorName, bool checkRateOnEveryType, juce::String& errorText);

    /** What the walk that gives modules their cores notes of each, in processing
        order, so that the compile need not walk the modules again for it. */
    struct CoreWalkNotes
    {
        std::vector<int32_t> cores;
        bool invalidLayout = false;
    };
    /** `vcalculateDesignResources` over a list of the DSP modules already made. */
    void vcalculateResourcesOf (const juce::Array<VDSPCompilableComponent*>& modules, bool recompute, int32_t audioBuffers,
                                int32_t logicBuffers, uint32_t& totalMIPS, MemoryBudgets& totalMemory);
    /** `vassignModulesToCores` with the DSP modules' list (null: made here) and, when
        asked, the notes of the walk. */
    void vassignCores (int32_t audioBuffers, int32_t logicBuffers, const juce::Array<VDSPCompilableComponent*>& order,
                       const juce::Array<VDSPCompilableComponent*>* modules, CoreWalkNotes* notes, bool& abort,
                       juce::String& errorText);

    juce::Array<class VDSPPhysicalIOCardComponent*> vgetCardModules() const;
    juce::Array<VDSPModuleComponent*> vallModules() const;
    VDSPModuleComponent* vfindModule (uint16_t componentID) const;
    void vplaceCard (int32_t cardDefinitionID, int32_t slot, int32_t pointsPerCard, juce::Point<int> position);

    std::unique_ptr<VDSPCompilableComponent>& vsystemSlot (uint16_t id);
    /** Hardware, system, second-core system, CPU: the order of visits. */
    juce::Array<VDSPCompilableComponent*> vsystemModulesInOrder() const;
    void vgiveCardModulesSystemReferences();
    /** Deletes the links that name a module the schematic does not hold. */
    void vdropLinksToMissingModules();
    void vgrowToFit();

    double voverheadFactor() const noexcept;
    uint32_t vioBufferMemory (int32_t audioBuffers, int32_t logicBuffers) const noexcept;
    /** Budget of memory k less, for memory 1, the IO-buffer memory (may be negative). */
    int64_t vcapacity (int memory, uint32_t ioMemory) const noexcept;
    double vusage (uint64_t amount, uint32_t cores, int memory, uint32_t ioMemory) const noexcept;

    Charge vgetModuleCoreResources (VDSPCompilableComponent& module, bool recompute,
                                    const juce::Array<int32_t>& mipsGroups, const juce::Array<int32_t>& memoryGroups);
    void vassignObjectPerCoreLimit (VDSPCompilableComponent& module, juce::Array<int32_t>& mipsGroups,
                                    juce::Array<int32_t>& memoryGroups, LimitMap& limits);
    bool visObjectPerCoreLimitReached (VDSPCompilableComponent& module, const LimitMap& limits) const;
    const VDSPModuleDefinition::ResourceData* vresourceData (VDSPCompilableComponent& module) const;
    void vcloseCore (int core, uint64_t coreMIPS, const MemoryBudgets& coreMemory, uint32_t ioMemory);

    std::unique_ptr<VDSPCompilableComponent> hardwareModule, cpuModule, systemModule, secondSystemModule;
    juce::String hardwarePanelName;
    std::array<int32_t, numIOTypes> ioInputCounts {}, ioOutputCounts {};
    int32_t dspType = 0;
    uint32_t coreCount = 1;
    int32_t samplingRateIndex = 0;
    juce::Array<int32_t> samplingRates;
    uint32_t mipsBudget = 0;
    MemoryBudgets memoryBudgets {};
    int32_t maxAudioIO = 0, maxNetworkIO = 0;
    std::array<double, maxCores> mipsUsage {};
    std::array<MemoryUsage, maxCores> memoryUsage {};
    double phantomUsage = -1.0;
    int32_t audioIOBufferCount = 0, logicIOBufferCount = 0;
    bool usageStale = true;
    bool compactCompileWalks = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchematicContainer)
};
