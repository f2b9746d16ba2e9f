// Writing the design an online DSP processor holds (as its proxy read it during the
// online check) to a design file, for both product lines.
#include "devices/physical/VBorelinePhysicalDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"

#include <memory>

namespace
{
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
    return schematic.VloadContainerXMLFromDataBuffer (data)
           && schematic.VreGenerateCurrentValueLists ((uint32_t) (deviceID & 0xffffffffu), (uint32_t) (deviceID >> 32));
}

/** The proxy's design, copied under its lock, written into the schematic. */
void storePresetValues (VSchematicContainer& schematic, const VCachedDesignCopy& design)
{
    for (const auto& v : design.presetValues)
        schematic.VsetModulePresetValue (v.preset, v.moduleID, v.moduleType, v.channelID, v.auxID, v.paramID,
                                         juce::var (v.value));
}
} // namespace

//==============================================================================
bool VBorelineDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile (const juce::File& file)
{
    static constexpr const char* className = "VBorelineDSPPhysicalDevice";
    auto* dsp = secondLineDSPProxy;
    auto schematic = dsp != nullptr ? newExportSchematic() : nullptr;
    if (schematic == nullptr)
    {
        logExportFailure (className, ExportStep::creating);
        return false;
    }

    // The proxy's thread may replace the cached design at any moment: work on one
    // copy taken under the proxy's design lock.
    VCachedDesignCopy design;
    if (! dsp->VcopyCachedDesign (design) || design.schematic.getSize() == 0)
    {
        logExportFailure (className, ExportStep::obtaining);
        return false;
    }
    if (! loadExportSchematic (*schematic, design.schematic, VgetDeviceID()))
    {
        logExportFailure (className, ExportStep::updating);
        return false;
    }
    storePresetValues (*schematic, design);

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
    auto* dsp = firstLineDSPProxy;
    auto schematic = dsp != nullptr ? newExportSchematic() : nullptr;
    if (schematic == nullptr)
    {
        logExportFailure (className, ExportStep::creating);
        return false;
    }

    // The proxy's thread may replace the cached design at any moment: work on one
    // copy taken under the proxy's design lock.
    VCachedDesignCopy design;
    if (! dsp->VcopyCachedDesign (design) || design.schematic.getSize() == 0)
    {
        logExportFailure (className, ExportStep::obtaining);
        return false;
    }
    if (! loadExportSchematic (*schematic, design.schematic, VgetDeviceID()))
    {
        logExportFailure (className, ExportStep::updating);
        return false;
    }
    storePresetValues (*schematic, design);

    schematic->VclearAllCardModulesFromSchematic();

    if (! schematic->VsaveSchematicXML (file))
    {
        logExportFailure (className, ExportStep::saving);
        return false;
    }
    return true;
}
