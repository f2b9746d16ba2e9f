/*
 * Compiles the schematic of a first-line DSP device, compares the result with what the bound unit
 * reports and hands it over for loading. VcompileDeviceDesign fills the shared `compiled` objects
 * through VgenericCompileDSPDevice and leaves them in place when it succeeds.
 * VgenerateDeviceDesignFiles must come after it: it adds the network tables, passes the objects on
 * through VloadDesignToPhysicalDevice and then releases them. The last two methods do not touch
 * `compiled`; they walk the schematic children to check resources and to refresh current value
 * lists.
 */
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/frame/VSchematicWorkFile.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/cards/VDeviceIOCard.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDesignCompileProject.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"

namespace
{
// Null for a null device as well as for one of another kind, since dynamic_cast passes null
// through. Callers can therefore test this one result before they use the device.
VFirstLineDSPPhysicalFace* firstLineDSPFaceOf (VPhysicalDeviceFace* device)
{
    return dynamic_cast<VFirstLineDSPPhysicalFace*> (device);
}

void appendNotMappedLine (juce::String& message, const juce::String& name)
{
    message << VUtility::VgetMessageText (12) << name << VUtility::VgetMessageText (15) << "\n";
}
} // namespace

//==============================================================================
bool VMarwenDSPDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                             int32_t& stateCode, juce::String& message, int32_t& attention)
{
    auto* physical = VgetBoundPhysicalDevice();
    auto* target = firstLineDSPFaceOf (physical);
    // A device without a usable unit is not a compile failure: the call returns true with `ready`
    // false and `attention` 1, and nothing is compiled.
    if (VgetMappedDeviceID() == 0 || physical == nullptr || target == nullptr)
    {
        ready = false;
        attention = 1;
        return true;
    }
    ready = true;
    mappedDevice = physical->VgetDeviceName();

    const auto name = VgetName();
    auto* project = VgetProjectContainer<VDesignCompileProject>();
    auto* definition = VgetMarwenDefinition();
    if (project == nullptr || ! project->VhasCompilePresetList() || definition == nullptr)
    {
        attention = 2;
        return false;
    }

    juce::Array<uint64_t> groupIDs;
    for (auto& entry : maps.dspDeviceAddresses)
        groupIDs.add (entry.second);

    const auto deviceID = VgetMappedDeviceID();
    const auto* processor = definition->VgetProcessorDefinition();
    // Objects of an earlier compile are dropped before Vstart sets up new ones. The lines below
    // use `compiled.schematic` and the other members directly, so nothing may be filled in ahead
    // of Vstart. Without a processor definition the core count falls back to 1.
    VreleaseCompiledDesign();
    compiled.Vstart (deviceID, processor != nullptr ? (uint32_t) processor->VgetNumberOfDSPCores() : 1u,
                     project->VgetCompileProjectID(), project->VgetCompilePowerOnPreset());
    compiled.schematic->VsetEntryList (groupIDs);
    compiled.VtakeProjectPresets (*project, VDSPPeloraPreset::maxPresets, true);

    // Done before VgenericCompileDSPDevice saves the linked control devices, so whatever this call
    // changes in the device's own control device is in place when the configuration file and its
    // MD5 are made.
    if (auto* control = VgetControlDevice())
        control->VupdateDSPParameterDevice ((uint16_t) VgetObjectID(), deviceID);

    // The processor that runs the project controller carries its parameters.
    if (controllerOption && ! project->VgenerateControlNetlistParameters (*compiled.netlist, attention, message))
    {
        VreleaseCompiledDesign();
        return false;
    }

    juce::String controlConfigHash;
    // A failed compile releases the objects here, so that a later load cannot pick up a half-built
    // design.
    if (! VgenericCompileDSPDevice (physical, controlConfigHash, attention, message))
    {
        VreleaseCompiledDesign();
        return false;
    }
    // Kept as a separate string because the netlist itself is released after the load, while
    // VgetCompiledNetlistHash can be asked at any time.
    compiledNetlistHash = compiled.netlist->VgetHash();
    compiled.netlist->VsetOptions (webOption ? 1 : 0, scheduleOption ? 1 : 0, controllerOption ? 1 : 0);

    // The card list the device checks its fitted cards against.
    if (definition->VhasHardCodedCards() || definition->VisIOCardConfigurable())
    {
        compiled.netlist->VclearCardConfig();
        if (definition->VhasHardCodedCards())
        {
            const auto& cards = definition->VgetHardCodedCards();
            // A fixed card list goes in whole or not at all: one with more than maxCardConfig
            // entries adds nothing to the cleared configuration.
            if (cards.size() <= VDSPMarwenNetlist::maxCardConfig)
                for (auto card : cards)
                    compiled.netlist->VaddCardConfigValue ((uint32_t) card);
        }
        else
        {
            // The position in the list is the slot number, so an empty slot must still add an
            // entry, here 9999999. With cards only in slots 0 and 2 of three, the list is type,
            // 9999999, type; leaving out the gap would move the last card to slot 1.
            for (int slot = 0; slot < definition->VgetIOCardMax() && slot < VDSPMarwenNetlist::maxCardConfig; ++slot)
            {
                const auto* card = VgetOptionCard (slot);
                compiled.netlist->VaddCardConfigValue ((uint32_t) (card != nullptr ? VgetCardTypeID (card) : 9999999));
            }
        }
    }

    // The comparison needs a connected unit. Offline, the compile still counts as a success,
    // `online` and `stateCode` keep the caller's values, and the compiled objects stay ready for a
    // load.
    if (! physical->VisDeviceOnline())
        return true;
    online = true;
    // Tested ahead of the hashes, so a different sampling rate gives code 4 even when the design
    // differs too.
    if (VgetSamplingRate() != target->VgetDeviceCardSetting())
    {
        stateCode = 4;
        return true;
    }

    VFirstLineDSPPhysicalFace::ReportedDesign reported;
    target->VgetReportedDesign (reported);
    if (compiled.netlist->VgetHash() != reported.netlistHash || compiled.schematic->VgetHash() != reported.schematicHash
        || controlConfigHash != reported.touchConfigHash)
    {
        stateCode = 2;
        return true;
    }
    // The preset hashes are generated in one go before the loop reads them by number. The loop
    // starts from code 1 and the first difference settles it: if presets 0 to 4 match and 5 does
    // not, the code becomes 2 and the rest are not looked at.
    compiled.presets->VgenerateAllHashes();
    stateCode = 1;
    for (int number = 0; number < VDSPPeloraPreset::maxPresets; ++number)
    {
        if (compiled.presets->VgetHash (number) != reported.presetHashes[number])
        {
            stateCode = 2;
            break;
        }
    }
    return true;
}

bool VMarwenDSPDevice::VgenericCompileDSPDevice (VPhysicalDeviceFace* physical, juce::String& controlConfigHash,
                                                 int32_t& attention, juce::String& message)
{
    const auto name = VgetName();
    if (firstLineDSPFaceOf (physical) == nullptr)
    {
        appendNotMappedLine (message, name);
        return false;
    }
    auto* schematic = VgetSchematic();
    if (schematic == nullptr)
    {
        message << VUtility::VgetMessageText (69) << name << "\n";
        attention = 2;
        return false;
    }
    juce::String modules;
    // Validation comes before compiling, so a schematic with refused modules never reaches the
    // compiled objects; `modules` brings back the text that is shown between the two message
    // parts.
    if (! schematic->VvalidateDSPModules (this, modules))
    {
        message = VUtility::VgetMessageText (125) + "\"" + name + "\"\n\n" + modules + VUtility::VgetMessageText (126);
        return false;
    }
    // This fills the netlist, presets and third-party configuration. The fourth object, the
    // schematic text, is filled by the capture that follows.
    if (! schematic->VcompileSchematic (this, compiled.netlist.get(), compiled.presets.get(), compiled.thirdParty.get(),
                                        attention, message))
        return false;
    if (! VUtility::VcaptureSchematicThroughWorkFile (*schematic, physical->VgetDeviceID(), name, "VMarwenDSPDevice",
                                                      *compiled.schematic, attention, message))
        return false;
    // Stays empty when no control device is linked. The caller compares it with the unit's touch
    // configuration hash, so a unit that still reports one from an earlier load gets state code 2.
    controlConfigHash = {};

    const auto linked = VgetLinkedControlDevices();
    if (linked.isEmpty())
        return true;

    // The control devices' configuration carries their passwords: owner-only.
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    // The decimal device ID leads the name, which keeps units apart: ID 4660 gives
    // "4660temp_QuenbyConfig.xml".
    const auto configFile = folder.getChildFile (juce::String ((juce::int64) physical->VgetDeviceID()) + "temp_QuenbyConfig.xml");
    // The previous file goes first, so a failed write cannot leave an outdated configuration under
    // this name.
    configFile.deleteFile();
    const bool written = VUtility::VwriteFileThroughTemp (configFile, [&] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, 4))
        {
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VgenericCompileDSPDevice: Error writing header");
            return false;
        }
        for (auto* device : linked)
            if (device->VhasCapability (VDeviceCapability::controlDevice))
                if (auto* control = dynamic_cast<VBaseObject*> (device))
                    control->VsaveXML (stream, 1, nullptr, nullptr);
        if (! VUtility::VwriteXMLFooter (stream))
        {
            VUtility::VlogMessage (1, "VMarwenDSPDevice::VgenericCompileDSPDevice: Error writing footer");
            return false;
        }
        return true;
    }, VUtility::VFileAccess::ownerOnly);
    if (! written)
        return false;
    // Taken from the finished file, so it covers header, devices and footer exactly as written.
    // The order of the linked devices therefore affects the hash as well.
    controlConfigHash = VUtility::VgetFileMD5 (configFile);
    return true;
}

//==============================================================================
bool VMarwenDSPDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                   bool skipDante, juce::String& message)
{
    const auto name = VgetName();
    auto* physical = VgetBoundPhysicalDevice();
    if (VgetMappedDeviceID() == 0 || physical == nullptr)
    {
        VreleaseCompiledDesign();
        appendNotMappedLine (message, name);
        return false;
    }

    if (compiled.netlist != nullptr)
    {
        // The network control tables: each network input fed by a device's network
        // output names that device and the output's number; every other entry is empty.
        int logic = 0, control = 0;
        // Logic and control inputs are numbered separately, each in input-list order. Inputs
        // logic, control, logic fill logic entries 0 and 1 and control entry 0. A full table skips
        // the point with `continue` instead of ending the loop, because the other table may still
        // have room.
        for (int i = 0; i < VgetInputListSize(); ++i)
        {
            auto* point = VgetInputPoint (i);
            uint64_t sourceDevice = 0;
            int32_t number = 0;
            if (auto* logicPoint = dynamic_cast<VSystemNetworkLogicIO*> (point))
            {
                if (logic >= VDSPMarwenNetlist::networkEntries)
                    continue;
                logicPoint->VgetConnectedSourceDevice (sourceDevice, number);
                compiled.netlist->VsetNetworkLogicConfig (logic++, sourceDevice, (uint32_t) number);
            }
            else if (auto* controlPoint = dynamic_cast<VSystemNetworkControlIO*> (point))
            {
                if (control >= VDSPMarwenNetlist::networkEntries)
                    continue;
                controlPoint->VgetConnectedSourceDevice (sourceDevice, number);
                compiled.netlist->VsetNetworkVoltageConfig (control++, sourceDevice, (uint32_t) number);
            }
        }
        // Both loops carry on from the counters above, so with two logic inputs the clearing
        // starts at entry 2 and the filled entries are kept.
        for (; logic < VDSPMarwenNetlist::networkEntries; ++logic)
            compiled.netlist->VsetNetworkLogicConfig (logic, 0, 0);
        for (; control < VDSPMarwenNetlist::networkEntries; ++control)
            compiled.netlist->VsetNetworkVoltageConfig (control, 0, 0);
    }

    // The generic-protocol file of an earlier load goes; the project controller's
    // protocols and driver keys travel with the processor that runs it.
    const auto protocolFile = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (
        juce::String ((juce::int64) VgetMappedDeviceID()) + "temp_ControlGenericProtocol.xml");
    // Removed even when the controller option is off, so a device that no longer runs the project
    // controller keeps no protocol file from before.
    if (protocolFile.existsAsFile())
        protocolFile.deleteFile();

    juce::String projectID;
    if (auto* project = VgetProjectContainer<VDesignCompileProject>())
    {
        projectID = project->VgetCompileProjectID();
        if (controllerOption && compiled.netlist != nullptr)
            project->VattachControlProtocols (*compiled.netlist, protocolFile);
    }
    const bool loaded = VloadDesignToPhysicalDevice (projectID, physical, ! VgetLinkedControlDevices().isEmpty(),
                                                     loadingDevices, loadOption, message);
    // Released before the result is tested, so a failed load frees the objects too. The base class
    // call below therefore runs without a compiled design.
    VreleaseCompiledDesign();
    if (! loaded)
        return false;
    return VMarwenDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}

bool VMarwenDSPDevice::VloadDesignToPhysicalDevice (const juce::String& projectID, VPhysicalDeviceFace* physical,
                                                    bool linkedControllers, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                    bool loadOption, juce::String& message)
{
    const auto name = VgetName();
    auto* target = firstLineDSPFaceOf (physical);
    if (target == nullptr)
    {
        appendNotMappedLine (message, name);
        return false;
    }
    if (! VhasCompiledDesign())
    {
        message << VUtility::VgetMessageText (68) << name << "\n";
        return false;
    }
    if (VgetSchematic() == nullptr)
    {
        message << VUtility::VgetMessageText (69) << name << "\n";
        return false;
    }
    // Added before the load starts, so the unit stays on the caller's list even if the load call
    // fails.
    loadingDevices.add (physical);
    // Each juce::var holds a counted reference to its object, so a receiver that keeps the var can
    // go on using it after the caller releases the design.
    if (! target->VloadDesignToDevice (juce::var (compiled.netlist.get()), juce::var (compiled.presets.get()),
                                       juce::var (compiled.schematic.get()), juce::var (compiled.thirdParty.get()),
                                       linkedControllers, name, projectID, loadOption))
    {
        message << VUtility::VgetMessageText (67) << name << "\n";
        return false;
    }
    return true;
}

//==============================================================================
bool VMarwenDSPDevice::VassignIOBuffers (int32_t& attention, juce::String& message)
{
    // Only checks resources, child by child; the first schematic that fails ends the walk, and its
    // `attention` and `message` are what the caller sees.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (i)))
            if (! schematic->VcheckCompileResources (this, attention, message))
                return false;
    return true;
}

bool VMarwenDSPDevice::VregenerateCurrentValueLists (int32_t&, juce::String&)
{
    auto* physical = VgetBoundPhysicalDevice();
    // With no online first-line unit there are no current values to refresh, and that counts as
    // success.
    if (firstLineDSPFaceOf (physical) == nullptr || ! physical->VisDeviceOnline())
        return true;
    const auto deviceID = VgetMappedDeviceID();
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (i)))
            if (! schematic->VreGenerateCurrentValueLists ((uint32_t) deviceID, (uint32_t) (deviceID >> 32)))
                return false;
    return true;
}
