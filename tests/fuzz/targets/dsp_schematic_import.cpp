// A DSP device's schematic as bytes, as a device hands it over or a design file or
// template holds it: read into a schematic container from the bytes, written again
// (a second read of that text writes the same text again), then imported as a file
// into a DSP device of a project (the design-template and design-file import), which
// keeps a schematic, and one of its own processor.
//
// Input: a byte choosing the device (first-line DSP, second-line DSP, console), then
// the file's bytes.
#include "fuzz/VFuzzTarget.h"

#include "compiler/VSchematicContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VDSPSchematicSet.h"
#include "project/VProjectContainer.h"

namespace
{
/** Device types of the built-in definitions: a first-line DSP, a second-line DSP and a
    console that is a DSP processor. */
constexpr int32_t importDeviceTypes[] = { 701008, 700000, 200000 };

std::unique_ptr<VSchematicContainer> newSchematic()
{
    return std::unique_ptr<VSchematicContainer> (dynamic_cast<VSchematicContainer*> (
        VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr)));
}

juce::String savedSchematic (VSchematicContainer& schematic)
{
    juce::MemoryOutputStream out;
    out << "<PELORA>\n";
    schematic.VsaveXML (out, 1, nullptr, nullptr);
    out << "</PELORA>\n";
    return out.toString();
}
} // namespace

VFUZZ_TARGET (dsp_schematic_import) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::dspLibrary).VgetNumDefinitions() == 0)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }
    const juce::MemoryBlock bytes (data + 1, size - 1);

    // The bytes as a device hands them over.
    auto schematic = newSchematic();
    VFUZZ_CHECK (schematic != nullptr);
    if (schematic->VloadContainerXMLFromDataBuffer (bytes))
    {
        const auto first = savedSchematic (*schematic);
        auto again = newSchematic();
        VFUZZ_CHECK (again->VloadContainerXMLFromDataBuffer (juce::MemoryBlock (first.toRawUTF8(), first.getNumBytesAsUTF8())));
        VFUZZ_CHECK (savedSchematic (*again) == first);
    }

    // The bytes as a design file or template imported into a device.
    const auto file = VFuzzTargets::VwriteScratchFile ("design.sxml", data + 1, size - 1);
    std::unique_ptr<VProjectContainer> project (dynamic_cast<VProjectContainer*> (
        VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    VFUZZ_CHECK (project != nullptr);
    const auto type = importDeviceTypes[data[0] % 3];
    auto* object = VBaseObject::VcreateObject (type, project.get(), nullptr);
    auto* base = dynamic_cast<VConnectivityComponent*> (object);
    auto* device = dynamic_cast<VSchematicSetDSPFace*> (object);
    if (base == nullptr || device == nullptr)
    {
        delete object;
        return 0;
    }
    base->VobjectInitialize();
    base->VreConstructIOPointsFromDefinition();
    base->VsetName ("Hall");
    project->VaddChild (base);
    if (auto* container = dynamic_cast<VBaseContainer*> (object)) container->VcreateDefaultChild();

    juce::String message;
    const bool imported = device->VimportSchematic (file, message);
    VFUZZ_CHECK (imported || message.isNotEmpty());
    auto* held = device->VgetSchematic();
    VFUZZ_CHECK (held != nullptr);
    juce::MemoryOutputStream out;
    held->VsaveXML (out, 1, nullptr, nullptr);
    return 0;
}
