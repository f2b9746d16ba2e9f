// A project's control schematic: the input is a `CTL_SCHEMATIC` element as a project
// file holds it. It is loaded with the built-in control-logic definitions, saved
// (a second load of that text must save the same text again), compiled into the
// scratch folder, its parameters written into a first-line netlist, and its modules
// run for two cycles: buffer IDs and counts from the file must stay inside the cells.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLLuaRuntime.h"
#include "control/logic/VCTLProcessRunner.h"
#include "control/logic/VControlSchematicContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"

namespace
{
std::unique_ptr<VControlSchematicContainer> loadControlSchematic (const juce::XmlElement& element)
{
    std::unique_ptr<VControlSchematicContainer> schematic (dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
    if (schematic == nullptr || ! schematic->VloadXML (element))
        return nullptr;
    return schematic;
}

juce::String savedControlSchematic (VControlSchematicContainer& schematic)
{
    juce::MemoryOutputStream out;
    schematic.VsaveXML (out, 1, nullptr, nullptr);
    return out.toString();
}
} // namespace

VFUZZ_TARGET (control_schematic) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr || ! element->hasTagName ("CTL_SCHEMATIC"))
        return 0;

    // The definitions are the program's own data; load them once they are missing.
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetNumDefinitions() == 0)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }

    auto schematic = loadControlSchematic (*element);
    if (schematic == nullptr)
        return 0;

    const auto first = savedControlSchematic (*schematic);
    if (auto again = juce::parseXML (first))
    {
        auto reloaded = loadControlSchematic (*again);
        VFUZZ_CHECK (reloaded != nullptr);
        VFUZZ_CHECK (savedControlSchematic (*reloaded) == first);
    }

    juce::String digest, text;
    int level = 0;
    const auto compiled = schematic->VcompileControlSchematic (VFuzzTargets::VscratchFolder().getChildFile ("ctl.xml"),
                                                               {}, {}, digest, level, text);
    VFUZZ_CHECK (compiled == digest.isNotEmpty());

    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    if (netlist->VinitializeNetlistHeader (1, 1))
    {
        uint32_t parameters = 0, meters = 0;
        schematic->VgenerateNetlistParam (parameters, meters, netlist.get(), level, text);
    }

    VCTLProcessRunner runner (std::make_shared<VCTLManualClock>());
    juce::Array<VCTLModuleComponent*> modules;
    for (auto* module : schematic->VgetControlModules())
        modules.add (module);
    runner.Vstart (modules, schematic->VgetMaxIOBuffer());
    runner.VsetInputValue (0, true);
    runner.VrunCycle();
    runner.VrunCycle();
    runner.Vstop();
    // Script modules share one Lua state; the next input starts without it.
    VCTLLuaRuntime::VdeleteInstance();
    return 0;
}
