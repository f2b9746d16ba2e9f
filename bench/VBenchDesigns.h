#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VProjectContainer;
class VMarwenDSPDevice;
class VSchematicContainer;

/**
    Generators of realistic designs for the benchmarks, built through the model's own
    calls (the same objects the editors make), never read from checked-in files.

    A generated schematic holds `modules` DSP modules of the built-in library in
    blocks of a fan-out mixer feeding four chains of four gains that run into the
    next block's mixer, with values in three presets. A generated project holds
    first-line DSP devices, each with such a schematic, and the project presets the
    modules' presets belong to.
*/
namespace VBenchDesigns
{
    /** Loads every built-in definition library once; false (logged) on failure. */
    bool VloadBuiltInLibraries();

    /** A new project with the presets 1 to 3 named. */
    std::unique_ptr<VProjectContainer> VnewProject();

    /** A first-line DSP device added to the project, with an empty schematic. */
    VMarwenDSPDevice* VaddDSPDevice (VProjectContainer& project, const juce::String& name);

    /** Fills the schematic with `modules` linked modules (see the namespace comment). */
    bool VfillSchematic (VSchematicContainer& schematic, int modules);

    /** A project of `devices` DSP devices of `modulesEach` modules each. */
    std::unique_ptr<VProjectContainer> VmakeProject (int devices, int modulesEach);

    /** The project file the load, save and memory cases read: about 50 MB, devices
        of 1,000 modules each (`PELORA_BENCH_PROJECT_DEVICES` of them, default 44),
        generated into the scratch folder on first use; an empty file when the
        project could not be made or written. */
    const juce::File& VgetProjectFile();

    /** The number of modules in the project file. */
    int VgetProjectFileModules();

    /** A folder of this run for generated files, made on first use; removed by
        `VremoveScratchFolder` at the end of the run. */
    juce::File VgetScratchFolder();
    void VremoveScratchFolder();

    /** The number of modules per block (a mixer and four chains of four gains). */
    constexpr int blockSize = 17;
}
