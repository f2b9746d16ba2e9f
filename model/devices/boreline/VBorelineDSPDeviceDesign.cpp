/*
 * Takes a second-line design from schematic to bound unit in two stages. VcompileDeviceDesign
 * fills the holder's compiled objects and, when the unit is online, derives a state code from
 * hashes; VgenerateDeviceDesignFiles later hands the same objects to the unit and releases them,
 * so compiling must come first. The static routines receive the device and the objects as
 * arguments and do not touch the holder, which lets another device class use them. The resource
 * check and the current-value lists work directly on the schematics and need no compiled objects.
 */
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/frame/VSchematicWorkFile.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/devices/frame/VDesignCompileProject.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/boreline/VSecondLineDSPPhysicalFace.h"
#include "texts/VTextTables.h"

namespace
{
// Gives null for a null pointer as well as for a unit of another kind, so callers need one test
// for both.
VSecondLineDSPPhysicalFace* secondLineDSPFaceOf (VPhysicalDeviceFace* device)
{
    return dynamic_cast<VSecondLineDSPPhysicalFace*> (device);
}

/** The first schematic among the device's children (the console device holds its
    pages beside it). */
VSchematicContainer* anySchematicOf (const VBaseContainer& device)
{
    for (int i = 0; i < device.VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (device.VgetChild (i)))
            return schematic;
    return nullptr;
}
} // namespace

void VBorelineDSPDevice::VappendNotMappedLine (juce::String& message, const juce::String& deviceName)
{
    message << VUtility::VgetMessageText (12) << deviceName << VUtility::VgetMessageText (15) << "\n";
}

//==============================================================================
bool VBorelineDSPDevice::VcompileDeviceDesign (VDeviceMaps&, bool& ready, juce::String& mappedDevice, bool& online,
                                               int32_t& stateCode, juce::String& message, int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    auto* unit = secondLineDSPFaceOf (physical);
    const auto deviceID = VgetMappedDeviceID();
    // An unmapped device is skipped, not failed: the result is true with ready cleared and
    // attention 1, and no compiled objects are set up.
    if (deviceID == 0 || physical == nullptr || unit == nullptr)
    {
        ready = false;
        attention = 1;
        return true;
    }
    ready = true;
    mappedDevice = physical->VgetDeviceName();

    auto* project = VgetProjectContainer<VDesignCompileProject>();
    // Checked before the compiled objects are started, so nothing has to be released on this
    // return. The flag ready is already true here; the false result and attention 2 mark the
    // failure.
    if (project == nullptr || ! project->VhasCompilePresetList())
    {
        attention = 2;
        return false;
    }

    // The objects must be started and given the project's presets, numbers 0 to 69, before their
    // raw pointers go to the push routine. The holder keeps ownership throughout.
    compiled.Vstart (deviceID, 1, {}, project->VgetCompilePowerOnPreset());
    compiled.VtakeProjectPresets (*project, numPresets, true);

    if (! VgenericPushProjectToPhysicalDevice (*this, VgetName(), physical, compiled.netlist.get(), compiled.presets.get(),
                                               compiled.schematic.get(), compiled.thirdParty.get(), attention, message))
    {
        // Drops partly filled objects, which would otherwise stay in the holder and could be
        // picked up by a later load.
        VreleaseCompiledDesign();
        return false;
    }

    // An offline unit has no hashes to compare, so the compile still succeeds, online and
    // stateCode keep the caller's values, and the compiled objects stay ready for loading.
    if (! physical->VisDeviceOnline())
        return true;
    online = true;
    stateCode = VcompareCompiledDesignWithUnit (*compiled.netlist, *compiled.schematic, *compiled.presets, *unit);
    return true;
}

int32_t VBorelineDSPDevice::VcompareCompiledDesignWithUnit (VDSPBorelineNetlist& netlist, VDSPPeloraSchematic& schematic,
                                                            VDSPBorelinePreset& presets, VSecondLineDSPPhysicalFace& unit)
{
    // These two hashes are compared first, so a changed netlist or schematic gives 2 without any
    // preset hash being generated.
    if (netlist.VgetHash() != unit.VgetDeviceNetlistHash() || schematic.VgetHash() != unit.VgetDeviceSchematicHash())
        return 2;
    // Generated before the loop reads them. If only preset 42 differs, numbers 0 to 41 match and
    // the loop returns 2 at 42; the result 1 needs all 70 to match.
    presets.VgenerateAllHashes();
    for (int number = 0; number < numPresets; ++number)
        if (presets.VgetHash (number) != unit.VgetDevicePresetHash (number))
            return 2;
    return 1;
}

bool VBorelineDSPDevice::VgenericPushProjectToPhysicalDevice (VBaseDevice& device, const juce::String& deviceName,
                                                              VPhysicalDeviceFace* physical, VDSPBorelineNetlist* netlist,
                                                              VDSPBorelinePreset* presets, VDSPPeloraSchematic* schematic,
                                                              VDSPBoreline3rdPartyControlConfig* thirdParty,
                                                              int32_t& attention, juce::String& message)
{
    // This also covers a null physical, which the capture at the end dereferences for its device
    // ID.
    if (secondLineDSPFaceOf (physical) == nullptr)
    {
        VappendNotMappedLine (message, deviceName);
        return false;
    }
    // Only the first schematic is compiled.
    auto* design = anySchematicOf (device);
    if (design == nullptr)
    {
        message << VUtility::VgetMessageText (69) << deviceName << "\n";
        attention = 2;
        return false;
    }
    juce::String modules;
    if (! design->VvalidateDSPModules (&device, modules))
    {
        message = VUtility::VgetMessageText (125) + "\"" + deviceName + "\"\n\n" + modules + VUtility::VgetMessageText (126);
        return false;
    }
    // Must stay ahead of the compile and the capture: the first receives these pointers and the
    // second dereferences schematic.
    if (netlist == nullptr || presets == nullptr || schematic == nullptr || thirdParty == nullptr)
    {
        message << VUtility::VgetMessageText (68) << deviceName << "\n";
        attention = 2;
        return false;
    }
    // The text is captured only after a successful compile, so the schematic object is filled from
    // the same design that produced the netlist and presets.
    if (! design->VcompileSchematic (&device, netlist, presets, thirdParty, attention, message))
        return false;
    return VUtility::VcaptureSchematicThroughWorkFile (*design, physical->VgetDeviceID(), deviceName, "VBorelineDSPDevice",
                                                       *schematic, attention, message);
}

//==============================================================================
bool VBorelineDSPDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                     bool skipDante, juce::String& message)
{
    const auto name = VgetName();
    auto* physical = VgetBoundPhysicalDevice();
    // The compiled objects are released on this path too, so none of them outlives this call
    // whatever its result.
    if (VgetMappedDeviceID() == 0 || physical == nullptr)
    {
        VreleaseCompiledDesign();
        VappendNotMappedLine (message, name);
        return false;
    }
    const bool loaded = VloadDesignToPhysicalDevice (name, *this, physical, compiled.netlist.get(), compiled.presets.get(),
                                                     compiled.schematic.get(), compiled.thirdParty.get(), loadingDevices,
                                                     loadOption, message);
    // Released before the result is looked at, so success and failure both leave the holder empty.
    // The raw pointers passed above must not be used after this.
    VreleaseCompiledDesign();
    if (! loaded)
        return false;
    // The base class's part runs only after the design was loaded, and its result becomes the
    // device's. The skipDante flag is not used here, only passed on.
    return VBorelineDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

bool VBorelineDSPDevice::VloadDesignToPhysicalDevice (const juce::String& deviceName, const VBaseContainer& device,
                                                      VPhysicalDeviceFace* physical, VDSPBorelineNetlist* netlist,
                                                      VDSPBorelinePreset* presets, VDSPPeloraSchematic* schematic,
                                                      VDSPBoreline3rdPartyControlConfig* thirdParty,
                                                      juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                      juce::String& message)
{
    auto* unit = secondLineDSPFaceOf (physical);
    if (unit == nullptr)
    {
        VappendNotMappedLine (message, deviceName);
        return false;
    }
    if (netlist == nullptr || presets == nullptr || schematic == nullptr || thirdParty == nullptr)
    {
        message << VUtility::VgetMessageText (68) << deviceName << "\n";
        return false;
    }
    // Only the presence of a schematic is tested. What gets sent is the text captured at compile
    // time, not the schematic's present state.
    if (anySchematicOf (device) == nullptr)
    {
        message << VUtility::VgetMessageText (69) << deviceName << "\n";
        return false;
    }
    // Added before the command goes out, so a unit that refuses the load is in the list as well.
    loadingDevices.add (physical);
    if (! unit->VloadDesignToDevice (juce::var (netlist), juce::var (presets), juce::var (schematic),
                                     juce::var (thirdParty), deviceName, loadOption))
    {
        message << VUtility::VgetMessageText (67) << deviceName << "\n";
        return false;
    }
    return true;
}

//==============================================================================
bool VBorelineDSPDevice::VassignIOBuffers (int32_t& attention, juce::String& message)
{
    return VassignSchematicIOBuffers (*this, attention, message);
}

// Other kinds of children are passed over, and a device without a schematic gives true because
// there is nothing to check.
bool VBorelineDSPDevice::VassignSchematicIOBuffers (VBaseDevice& device, int32_t& attention, juce::String& message)
{
    for (int i = 0; i < device.VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (device.VgetChild (i)))
            if (! schematic->VcheckCompileResources (&device, attention, message))
                return false;
    return true;
}

bool VBorelineDSPDevice::VregenerateCurrentValueLists (int32_t&, juce::String&)
{
    auto* physical = VgetBoundPhysicalDevice();
    // With no second-line unit online there is nothing to rebuild, which counts as success. The
    // first test also protects the online query from a null pointer.
    if (secondLineDSPFaceOf (physical) == nullptr || ! physical->VisDeviceOnline())
        return true;
    const auto deviceID = VgetMappedDeviceID();
    // The 64-bit device ID is passed as two halves, low word first: 0x0000000500000007 arrives as
    // 7 and then 5.
    return schematics.VforEverySchematic ([deviceID] (VSchematicContainer& schematic)
                                          { return schematic.VreGenerateCurrentValueLists ((uint32_t) deviceID,
                                                                                           (uint32_t) (deviceID >> 32)); });
}
