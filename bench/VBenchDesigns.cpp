/*
 * Builds synthetic projects for the bench and saves one as a file. VmakeProject starts from
 * VnewProject, adds each device with VaddDSPDevice and fills its schematic through VfillSchematic,
 * which lays down blocks of one mixer feeding parallel chains of gains. A failure at any of these
 * steps gives an empty result, so a partly built project is not handed out. VgetProjectFile does
 * this once per process and keeps the answer, writing into a scratch folder whose path the folder
 * functions share.
 */
#include "bench/VBenchDesigns.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "model/connectivity/VIO.h"
#include "core/VLog.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"

namespace VBenchDesigns
{
namespace
{
// Built-in DSP modules and the first-line DSP processor the designs use.
constexpr int32_t gainType = 1, mixerType = 2, dspDeviceType = 701008;
// A block is one mixer and chains x chainLength gains, 1 + 4 x 4 = 17 modules. The mixer is given
// `chains` inputs and outputs, one for each chain.
constexpr int chains = 4, chainLength = 4;

// The group counts are set before the I/O points are rebuilt, so that a mixer asked for 4 outputs
// has the points benchLink looks up by index. The pointer returned is for linking; the module has
// been added to the schematic.
VDSPCompilableComponent* benchAddModule (VSchematicContainer& schematic, int32_t type, const juce::String& name,
                                         int inputs, int outputs)
{
    auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, &schematic, nullptr));
    if (module == nullptr)
        return nullptr;
    module->VsetName (name);
    module->VsetInputGroupCount (inputs);
    module->VsetOutputGroupCount (outputs);
    module->VreConstructIOPointsFromDefinition();
    module->vreGenerateCurrentValueList (false, false, 0, 0);
    schematic.VaddChild (module);
    return module;
}

// The link is made from the source's output point and names both ends by object ID. False when
// that output has no point or the link is refused.
bool benchLink (VDSPCompilableComponent* from, int output, VDSPCompilableComponent* to, int input)
{
    auto* point = from->VgetOutputPoint (output);
    return point != nullptr && point->VcreateNewOutputLink (from->VgetObjectID(), output, to->VgetObjectID(), input) != nullptr;
}

/** Values in presets 1 to 3: a level per preset, the mute in the last. */
void benchFillPresets (VDSPCompilableComponent& module, int seed)
{
    // The remainder keeps levels between 0 and -5900 and makes neighbouring gains differ: seed 1
    // gives -200, -300 and -400 in presets 1 to 3.
    for (uint16_t preset = 1; preset <= 3; ++preset)
        module.VsetPresetValueByAddress (preset, 0, 0, 0, 0, -100 * ((seed + preset) % 60));
    module.VsetPresetValueByAddress (3, 0, 0, 0, 1, seed % 2);
}

// An empty path means that no folder has been made yet; both folder functions rely on that.
juce::File& benchScratch()
{
    static juce::File folder;
    return folder;
}
} // namespace

// Made on the first call under a name not yet taken in the temp directory; later calls return the
// same path.
juce::File VgetScratchFolder()
{
    auto& folder = benchScratch();
    if (folder == juce::File())
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelora_bench", {}, false);
        folder.createDirectory();
    }
    return folder;
}

// Tests the remembered path, so a run that never needed a folder does not create one here. The
// project file lies inside, so this belongs after its last use.
void VremoveScratchFolder()
{
    if (benchScratch() != juce::File())
        benchScratch().deleteRecursively();
}

// A device library that already holds definitions counts as loaded, which makes repeated calls
// cheap.
bool VloadBuiltInLibraries()
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetNumDefinitions() > 0)
        return true;
    return manager.VloadAllDefinitions();
}

std::unique_ptr<VProjectContainer> VnewProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    // Ownership moves only once the cast has succeeded; on the failure path above, `object` still
    // deletes what was created.
    object.release();
    std::unique_ptr<VProjectContainer> owned (project);
    owned->VsetName ("Bench");
    // The numbers match the presets benchFillPresets writes.
    if (auto* presets = owned->VgetPresetContainer())
        for (int number = 1; number <= 3; ++number)
            presets->VaddProjectPresetData (number, "Scene " + juce::String (number), false);
    return owned;
}

VMarwenDSPDevice* VaddDSPDevice (VProjectContainer& project, const juce::String& name)
{
    auto* object = VBaseObject::VcreateObject (dspDeviceType, &project, nullptr);
    auto* device = dynamic_cast<VMarwenDSPDevice*> (object);
    if (device == nullptr)
    {
        // Not yet added to the project, so it has to be deleted here. After VaddChild below, a
        // failure returns null but leaves the device in the project.
        delete object;
        return nullptr;
    }
    device->VobjectInitialize();
    device->VreConstructIOPointsFromDefinition();
    device->VsetName (name);
    project.VaddChild (device);
    // The built-in model names no schematic template: an empty schematic as the
    // editor's new-device path leaves it.
    auto* schematic = VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, device, nullptr);
    if (dynamic_cast<VSchematicContainer*> (schematic) == nullptr)
    {
        delete schematic;
        return nullptr;
    }
    device->VaddChild (schematic);
    device->VapplyDefinitionToSchematics();
    return device;
}

// Makes exactly `modules` modules, mixers included, cutting the last block short if need be; zero
// or less makes none and succeeds. With 1000, 58 full blocks give 986, and the last block adds a
// mixer and 13 gains.
bool VfillSchematic (VSchematicContainer& schematic, int modules)
{
    VDocumentContainer::DeferredFit fit (&schematic);
    VDSPCompilableComponent* previousTails[chains] {};
    int made = 0;
    for (int block = 0; made < modules; ++block)
    {
        const auto prefix = "B" + juce::String (block) + "_";
        auto* mixer = benchAddModule (schematic, mixerType, prefix + "Mix", chains, chains);
        if (mixer == nullptr)
            return false;
        ++made;
        // The last gain of each chain in the block before feeds the same-numbered input here. The
        // first block has no tails, so its mixer inputs stay unlinked.
        for (int c = 0; c < chains; ++c)
            if (previousTails[c] != nullptr && ! benchLink (previousTails[c], 0, mixer, c))
                return false;
        for (int c = 0; c < chains && made < modules; ++c)
        {
            VDSPCompilableComponent* previous = mixer;
            // The first gain of chain c takes mixer output c; the later ones take output 0 of the
            // gain before.
            int previousOutput = c;
            previousTails[c] = nullptr;
            for (int g = 0; g < chainLength && made < modules; ++g)
            {
                auto* gain = benchAddModule (schematic, gainType, prefix + "G" + juce::String (c) + "_" + juce::String (g), 1, 1);
                if (gain == nullptr || ! benchLink (previous, previousOutput, gain, 0))
                    return false;
                benchFillPresets (*gain, made);
                ++made;
                previous = gain;
                previousOutput = 0;
                previousTails[c] = gain;
            }
        }
    }
    return true;
}

std::unique_ptr<VProjectContainer> VmakeProject (int devices, int modulesEach)
{
    auto project = VnewProject();
    if (project == nullptr)
        return {};
    for (int d = 0; d < devices; ++d)
    {
        auto* device = VaddDSPDevice (*project, "DSP " + juce::String (d + 1));
        if (device == nullptr || device->VgetSchematic() == nullptr || ! VfillSchematic (*device->VgetSchematic(), modulesEach))
            return {};
    }
    return project;
}
namespace
{
constexpr int benchProjectModulesEach = 1000;

// Unset, non-numeric, zero or negative values all fall back to 44.
int benchProjectDevices()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("PELORA_BENCH_PROJECT_DEVICES", {}).getIntValue();
    return fromEnvironment > 0 ? fromEnvironment : 44;
}
} // namespace

// The static initialiser runs once, so a failure is kept too: callers then get an empty File each
// time, with no second attempt.
const juce::File& VgetProjectFile()
{
    static const juce::File file = []
    {
        const auto target = VgetScratchFolder().getChildFile ("bench_project.pjxml");
        auto project = VmakeProject (benchProjectDevices(), benchProjectModulesEach);
        if (project == nullptr || ! project->VsaveProjectXML (target))
            return juce::File();
        std::printf ("generated project: %s, %.1f MB\n", target.getFullPathName().toRawUTF8(),
                     (double) target.getSize() / 1.0e6);
        return target;
    }();
    return file;
}

// Computed, not read from the file: 44 devices give 44000. It agrees with the file as long as the
// environment variable stays unchanged.
int VgetProjectFileModules()
{
    return benchProjectDevices() * benchProjectModulesEach;
}
} // namespace VBenchDesigns
