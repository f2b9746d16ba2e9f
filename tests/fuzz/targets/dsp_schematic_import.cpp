// A DSP device's schematic as bytes, as a device hands it over or a design file or
// template holds it: read into a schematic container from the bytes, written again
// (a second read of that text writes the same text again), then imported as a file
// into a DSP device of a project (the design-template and design-file import).
// After the import the device holds a schematic: a refused import leaves the
// schematic it had, the same object writing the same text, and says why; an accepted
// one gives a schematic of the device's own DSP type, and what the device then
// holds, saved as a design file, imports into another device of its kind to the same
// text (but for the drawing order, numbered afresh where the file's had gaps); the
// project keeps its one device.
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

/** A project holding one DSP device of the type, as a new device is set up. */
struct ImportingDevice
{
    explicit ImportingDevice (int32_t type)
    {
        project.reset (dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
        VFUZZ_CHECK (project != nullptr);
        auto* object = VBaseObject::VcreateObject (type, project.get(), nullptr);
        auto* base = dynamic_cast<VConnectivityComponent*> (object);
        device = dynamic_cast<VSchematicSetDSPFace*> (object);
        if (base == nullptr || device == nullptr)
        {
            delete object;
            device = nullptr;
            return;
        }
        base->VobjectInitialize();
        base->VreConstructIOPointsFromDefinition();
        base->VsetName ("Hall");
        project->VaddChild (base);
        if (auto* container = dynamic_cast<VBaseContainer*> (object))
            container->VcreateDefaultChild();
    }

    std::unique_ptr<VProjectContainer> project;
    VSchematicSetDSPFace* device = nullptr;
};

/** The text without the modules' drawing order, which an import numbers afresh when
    the file's has gaps. */
juce::String withoutDrawingOrder (const juce::String& text)
{
    juce::String rest (text), kept;
    for (int at = rest.indexOf (" DISPLAY_ORDER=\""); at >= 0; at = rest.indexOf (" DISPLAY_ORDER=\""))
    {
        kept << rest.substring (0, at);
        rest = rest.substring (at + 16).fromFirstOccurrenceOf ("\"", false, false);
    }
    return kept + rest;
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
    const auto type = importDeviceTypes[data[0] % 3];
    ImportingDevice first (type);
    if (first.device == nullptr)
        return 0;
    auto* device = first.device;
    auto& project = first.project;
    auto* before = device->VgetSchematic();
    VFUZZ_CHECK (before != nullptr);
    const auto textBefore = savedSchematic (*before);
    const auto dspTypeBefore = before->VgetDSPType();

    juce::String message;
    const bool imported = device->VimportSchematic (file, message);
    VFUZZ_CHECK (imported || message.isNotEmpty());
    auto* held = device->VgetSchematic();
    VFUZZ_CHECK (held != nullptr);
    VFUZZ_CHECK (project->VgetChildCount() == 1);
    if (! imported)
    {
        VFUZZ_CHECK (held == before);
        VFUZZ_CHECK (savedSchematic (*held) == textBefore);
        return 0;
    }
    // The default schematic a device starts with is of its own processor's type.
    VFUZZ_CHECK (held->VgetDSPType() == dspTypeBefore);
    // What the device holds now, saved as a design file, is one another device of
    // its kind takes as it stands.
    const auto after = savedSchematic (*held);
    const auto saved = VFuzzTargets::VwriteScratchFile ("saved.sxml", reinterpret_cast<const uint8_t*> (after.toRawUTF8()),
                                                        after.getNumBytesAsUTF8());
    ImportingDevice second (type);
    VFUZZ_CHECK (second.device != nullptr);
    VFUZZ_CHECK (second.device->VimportSchematic (saved, message));
    VFUZZ_CHECK (second.device->VgetSchematic() != nullptr
                 && withoutDrawingOrder (savedSchematic (*second.device->VgetSchematic())) == withoutDrawingOrder (after));
    return 0;
}
