// Writing the design an online DSP processor holds (as its proxy read it during the
// online check) to a design file, for both product lines.
#include "devices/VBorelinePhysicalDevice.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "core/VLog.h"
#include "devices/VBorelineDSPDeviceProxy.h"
#include "devices/VMarwenDeviceProxy.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <memory>

namespace
{
// The stage at which an export stopped; it selects the text that is logged.
enum class ExportStep
{
    creating,
    obtaining,
    updating,
    saving
};

void logExportFailure (const char* className, ExportStep step)
{
    const char* text = "";
    switch (step)
    {
        case ExportStep::creating:  text = "error creating schematic. Operation aborted!"; break;
        case ExportStep::obtaining: text = "cannot obtain device schematic or preset data. operation aborted!"; break;
        case ExportStep::updating:  text = "Error updating schamatic with current value. operation aborted!"; break;
        case ExportStep::saving:    text = "Error saving schematic to file. operation aborted!"; break;
    }
    VUtility::VlogMessageString (1, juce::String (className) + "::VexportDeviceSchamaticAndPresetToFile: " + text);
}

// The factory returns a base pointer, so the type is checked before ownership is released. On a
// mismatch the first smart pointer still owns the object and deletes it.
std::unique_ptr<VSchematicContainer> newExportSchematic()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr));
    if (dynamic_cast<VSchematicContainer*> (object.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<VSchematicContainer> (dynamic_cast<VSchematicContainer*> (object.release()));
}

/** Loads the device's schematic and regenerates its current values for the device. */
bool loadExportSchematic (VSchematicContainer& schematic, const juce::MemoryBlock& data, uint64_t deviceID)
{
    // Values are regenerated only if the load succeeded. The 64-bit device ID is passed as its low
    // word, then its high word: 0x0000000500000007 gives 7 and 5.
    return schematic.VloadContainerXMLFromDataBuffer (data)
           && schematic.VreGenerateCurrentValueLists ((uint32_t) (deviceID & 0xffffffffu), (uint32_t) (deviceID >> 32));
}

// Maps the identifier's module, type, channel, aux and parameter fields to the schematic's preset
// entry.
void storePresetValue (VSchematicContainer& schematic, int preset, const VDSPParameterID& id, int32_t value)
{
    schematic.VsetModulePresetValue (preset, id.VgetModuleID(), id.VgetModuleType(), id.VgetChannelID(), id.VgetAuxID(),
                                     id.VgetParamID(), juce::var (value));
}
} // namespace

//==============================================================================
bool VBorelineDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile (const juce::File& file)
{
    static constexpr const char* className = "VBorelineDSPPhysicalDevice";
    auto* dsp = dynamic_cast<VBorelineDSPDeviceProxy*> (proxy);
    // A proxy of another type and a failed creation both end up as a null schematic, so one check
    // covers both.
    auto schematic = dsp != nullptr ? newExportSchematic() : nullptr;
    if (schematic == nullptr)
    {
        logExportFailure (className, ExportStep::creating);
        return false;
    }

    juce::MemoryBlock data;
    juce::String text;
    auto& netlist = dsp->VgetCachedNetlist();
    // The netlist is required as well as the schematic, because this product line's presets hold
    // values by netlist index and the netlist tells which parameter an index means.
    if (netlist.VgetUsedSize() == 0 || ! dsp->VcopyCachedSchematic (data, text) || data.getSize() == 0)
    {
        logExportFailure (className, ExportStep::obtaining);
        return false;
    }
    if (! loadExportSchematic (*schematic, data, VgetDeviceID()))
    {
        logExportFailure (className, ExportStep::updating);
        return false;
    }

    // Every parameter the netlist lists, with the value each preset stored for it.
    auto& presets = dsp->VgetCachedPresets();
    // The first index the netlist cannot resolve ends the list; the constant only bounds the loop.
    for (int index = 0; index < (int) VDSPBorelineNetlist::maxParameterEntries; ++index)
    {
        VDSPPeloraParameterID id;
        if (! netlist.VobtainParamIDFromIndex (index, id))
            break;
        for (int preset = 0; preset < VBorelineDSPDeviceProxy::numPresets; ++preset)
        {
            int32_t value = 0;
            // A preset without a value at this index is skipped, so the schematic keeps what it
            // already had there.
            if (presets.VgetPresetDataValue (preset, index, value))
                storePresetValue (*schematic, preset, id, value);
        }
    }

    // Saving comes last, so a failure in an earlier step returns before the target file is
    // touched.
    if (! schematic->VsaveSchematicXML (file))
    {
        logExportFailure (className, ExportStep::saving);
        return false;
    }
    return true;
}

//==============================================================================
bool VMarwenDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile (const juce::File& file)
{
    static constexpr const char* className = "VMarwenDSPPhysicalDevice";
    // Presets are numbered 0 to 199 here.
    static constexpr int numPresets = 200;
    auto* dsp = dynamic_cast<VMarwenDSPDeviceProxy*> (proxy);
    auto schematic = dsp != nullptr ? newExportSchematic() : nullptr;
    if (schematic == nullptr)
    {
        logExportFailure (className, ExportStep::creating);
        return false;
    }

    juce::MemoryBlock data;
    juce::String text;
    if (! dsp->VcopyCachedSchematic (data, text) || data.getSize() == 0)
    {
        logExportFailure (className, ExportStep::obtaining);
        return false;
    }
    if (! loadExportSchematic (*schematic, data, VgetDeviceID()))
    {
        logExportFailure (className, ExportStep::updating);
        return false;
    }

    // Each segment moves the position forward inside a bounded block; the cap only
    // guards against a reader that would stop advancing.
    auto& presets = dsp->VgetCachedPresets();
    for (int preset = 0; preset < numPresets; ++preset)
    {
        // Presets the device does not hold are passed over, leaving their schematic entries as
        // loaded.
        if (! presets.VhasPreset (preset))
            continue;
        // Starts at 0 again for each preset. The reader advances it through the reference, so it
        // must not be reset between segments.
        uint32_t position = 0;
        VDSPPeloraParameterID id;
        id.VsetDSPType (1);
        int32_t value = 0;
        // The guard is tested before the reader is called, and a value is stored only when the
        // reader reports success. The first failed read ends this preset, and the outer loop goes
        // on to the next.
        for (uint32_t guard = 0; guard < VDSPMarwenPreset::maxValueSize
                                 && presets.VobtainParamIDAndDateFromBuffer (preset, position, id, value); ++guard)
            storePresetValue (*schematic, preset, id, value);
    }
    // Must stay between the preset loop and the save: the values are stored by then, and the
    // change still reaches the file.
    schematic->VclearAllCardModulesFromSchematic();

    if (! schematic->VsaveSchematicXML (file))
    {
        logExportFailure (className, ExportStep::saving);
        return false;
    }
    return true;
}
