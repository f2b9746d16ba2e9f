/*
 * Takes a project's devices through compiling, checking and downloading, and looks after them
 * while they are online. VprepareGoOnline compiles the devices, then checks those that are online;
 * VdownloadProjectToDevices takes a device list with flags held at matching indexes and generates
 * design files for the devices they pick. Two helpers add control parameters, protocol definitions
 * and driver keys to a netlist. For online devices, VprepareOnlineDevices regenerates the current
 * value lists and VunmuteOnlineDevices unmutes the Dante transmit channels. Protocol and Lua
 * driver services are reached through the shared VThirdPartyServiceHooks, whose entries may be
 * empty.
 */
#include "project/VProjectContainer.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "control/logic/VControlSchematicContainer.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"
#include "project/VThirdPartyServiceHooks.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"

// Both outputs are reset before any test, so a false return leaves an empty name and noMute false,
// whatever the caller passed in. A missing preset list, an undefined number and a null preset are
// all answered the same way.
bool VProjectContainer::VgetCompilePreset (int number, juce::String& name, bool& noMute) const
{
    name = {};
    noMute = false;
    if (presets == nullptr || ! presets->VisPresetDefined (number))
        return false;
    const auto* preset = presets->VgetProjectPreset (number);
    if (preset == nullptr)
        return false;
    name = preset->VgetPresetName();
    noMute = preset->VisNoMute();
    return true;
}

// A project without a control schematic has nothing to generate, which counts as success and
// leaves attention and message untouched. The two counters are needed by the call but are dropped
// afterwards. The level is copied back even when generation fails, so the caller can see how
// serious the failure was.
bool VProjectContainer::VgenerateControlNetlistParameters (VDSPMarwenNetlist& netlist, int32_t& attention,
                                                           juce::String& message)
{
    auto* schematic = dynamic_cast<VControlSchematicContainer*> (controlSchematic.get());
    if (schematic == nullptr)
        return true;
    uint32_t parameterCount = 0, meterCount = 0;
    int level = attention;
    const bool generated = schematic->VgenerateNetlistParam (parameterCount, meterCount, &netlist, level, message);
    attention = level;
    return generated;
}

// Unlike VgenerateControlNetlistParameters, this returns false when there is no control schematic.
// Once there is one the result is true, even if the protocol file could not be written or read
// back; the netlist then simply gets no attachment from here.
bool VProjectContainer::VattachControlProtocols (VDSPMarwenNetlist& netlist, const juce::File& protocolFile)
{
    auto* schematic = dynamic_cast<VControlSchematicContainer*> (controlSchematic.get());
    if (schematic == nullptr)
        return false;

    // The protocols the IO modules speak, each once, in child order.
    juce::Array<int> protocolIDs;
    for (auto* module : schematic->VgetControlModules())
        if (auto* io = dynamic_cast<VCTLIOModuleComponent*> (module))
            if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (io->VgetParameterReference()))
                protocolIDs.addIfNotAlreadyThere (generic->VgetProtocolID());

    // Clearing comes before the test for protocols, so a netlist used earlier does not keep an old
    // attachment when the modules no longer name a protocol.
    netlist.VclearAttachment();
    if (! protocolIDs.isEmpty())
    {
        // A definition that fails to write is logged and left out; the file goes on.
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetGenericProtocolLibrary();
        const bool written = VUtility::VwriteFileThroughTemp (protocolFile, [&] (juce::OutputStream& stream)
        {
            library.VexportGenericProtocolXMLHeader (&stream);
            for (auto id : protocolIDs)
                library.VexportGenericProtocolXML (&stream, id);
            library.VexportGenericProtocolXMLFooter (&stream);
            return true;
        });
        // The attachment is the file's content read back from disk, not a second export. The block
        // is requested with the same size that is copied, and an empty file allocates nothing.
        juce::MemoryBlock bytes;
        if (written && protocolFile.loadFileAsData (bytes) && bytes.getSize() > 0)
            if (auto* block = netlist.VallocateAttachment (bytes.getSize()))
                std::memcpy (block, bytes.getData(), bytes.getSize());
    }

    // Installed drivers may repeat, but each key is written once, in order of first appearance:
    // drivers 4, 9, 4 give the text "4 9". With no drivers the text is set to an empty string.
    juce::Array<int32_t> drivers;
    for (auto driver : schematic->VgetInstalledDrivers())
        drivers.addIfNotAlreadyThere (driver);
    juce::StringArray keys;
    for (auto driver : drivers)
        keys.add (juce::String (driver));
    netlist.VsetDriverKeyText (keys.joinIntoString (" "));
    return true;
}

// The online check runs only after a successful compile, because a failed compile already returns
// false with its own message. A false result can also come from the check alone, for instance from
// differing Dante rates at level 1, so callers need messageLevel to tell the cases apart.
bool VProjectContainer::VprepareGoOnline (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                                          juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                                          juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                                          juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                                          juce::Array<bool>& backupFlags, juce::String& backupMessage,
                                          bool& backupAllowed, juce::String& messageText, int& messageLevel)
{
    if (! VcompileAllDevices (devices, names, mappedFlags, onlineNames, onlineFlags, selectedFlags, stateCodes, loadFlags,
                              backupFlags, backupMessage, backupAllowed, messageText, messageLevel))
        return false;
    // The check starts from the level the compile left, so a rate mismatch, which writes 1 only
    // over 0, cannot lower an earlier, higher level.
    int32_t level = messageLevel;
    const bool checked = VcheckOnlineDevices (level, messageText);
    messageLevel = level;
    return checked;
}

// The flag and state arrays are read by the device's index, so they must keep the order of the
// devices array. A failed device turns the result false but does not stop the loop, and the
// remaining devices still get their files. Null entries are skipped without shifting the indexes.
bool VProjectContainer::VdownloadProjectToDevices (juce::Array<VPhysicalDeviceFace*>& monitoredDevices,
                                                   const juce::Array<VBaseDevice*>& devices,
                                                   const juce::Array<bool>& onlineFlags,
                                                   const juce::Array<bool>& selectedFlags,
                                                   const juce::Array<int>& stateCodes,
                                                   const juce::Array<bool>& loadFlags, bool backupChoice,
                                                   juce::String& messageText)
{
    // The archive of the project file as it is on disk now (or none at all: the
    // devices send whatever archive they find).
    VwriteProjectBackupArchive();

    bool result = true;
    for (int i = 0; i < devices.size(); ++i)
    {
        auto* device = devices.getUnchecked (i);
        if (device == nullptr)
            continue;
        // A touch controller learns the designs of the processors it drives while
        // their compiled netlists are still there (they go with their own download).
        device->VupdateLinkedDSPDevices (devices);
        // State code 3 lets a device through that is not flagged online, but selection is required
        // either way. Not online, state 3 and selected generates files; online but not selected is
        // skipped. The link update above has already run for skipped devices too.
        if (! (onlineFlags[i] || stateCodes[i] == 3) || ! selectedFlags[i])
            continue;
        if (! device->VgenerateDeviceDesignFiles (monitoredDevices, loadFlags[i], backupChoice, messageText))
            result = false;
    }
    return result;
}

// Returns true when nothing was found; each finding adds a line to messageText, so one pass
// reports several problems. Only children that have a config map, a non-zero mapped ID and a bound
// physical device, and that are online, are looked at.
bool VProjectContainer::VcheckOnlineDevices (int32_t& messageLevel, juce::String& messageText)
{
    bool found = false;
    bool rateMismatch = false;
    uint64_t previousRate = 0;
    juce::String rateList;

    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i));
        if (device == nullptr || ! device->VhasConfigMap() || device->VgetMappedDeviceID() == 0)
            continue;
        auto* physical = device->VgetBoundPhysicalDevice();
        if (physical == nullptr || ! device->VisDeviceOnline())
            continue;
        const auto name = physical->VgetDeviceName();

        // Firmware: the run state of a device of either line (a Dante device runs).
        if (int32_t runState = 0; device->VreadFirmwareRunState (*physical, runState))
        {
            // A negative run state is folded into 0, so it raises the same level 2 message as a
            // device that reports 0. Both this test and the password test depend on the run state
            // having been read.
            if (runState < 0)
                runState = 0;
            if (runState == 0)
            {
                messageText << "\n" << VUtility::VgetMessageText (12) << name << VUtility::VgetMessageText (228);
                messageLevel = 2;
                found = true;
            }

            // Password: a device whose password this application does not hold.
            if (physical->VhasDevicePassword() && ! physical->VisDevicePasswordKnown())
            {
                messageText << "\n" << VUtility::VgetMessageText (12) << name << VUtility::VgetMessageText (229);
                messageLevel = 2;
                found = true;
            }
        }

        // Dante sampling rates: two non-zero neighbours that differ.
        if (physical->VisDanteCapable())
        {
            // The comparison is with the Dante device visited just before. Rates 48000, 48000,
            // 96000 set the flag at the third device, while a rate of 0 on either side of a pair
            // is not compared.
            const auto rate = physical->VgetDanteSamplingRate();
            if (rate != 0 && previousRate != 0 && rate != previousRate)
                rateMismatch = true;
            previousRate = rate;
            // Rates are collected for the Dante devices as the loop goes, since a mismatch may
            // show up only at the last one; the list reaches the message only if rates differ.
            rateList << "\n" << name << VUtility::VgetMessageText (216) << juce::String ((juce::int64) rate);
        }
    }

    if (rateMismatch)
    {
        // A mismatch is the milder finding: it lifts level 0 to 1 but leaves a 2 from the run
        // state or password test in place. The result is false all the same.
        messageText << "\n" << VUtility::VgetMessageText (218) << rateList;
        if (messageLevel == 0)
            messageLevel = 1;
        found = true;
    }
    return ! found;
}

// Offline devices are passed over. For an online device with the controller option, the compilable
// modules of the control schematic are regenerated for that device as well, so they run once per
// such device. A project with no online device returns true and is not marked modified.
bool VProjectContainer::VprepareOnlineDevices (int32_t& attention, juce::String& message)
{
    bool result = true;
    bool anyOnline = false;
    auto* controlSchematic = VgetControlSchematic();
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i));
        if (device == nullptr || ! device->VisDeviceOnline())
            continue;
        anyOnline = true;
        // The call stands left of the && so that it still runs after an earlier device has failed;
        // swapping the operands would skip the remaining devices.
        result = device->VregenerateCurrentValueLists (attention, message) && result;

        if (controlSchematic != nullptr && device->VhasControllerOption())
        {
            // The modules take the 64-bit device ID as two 32-bit halves, low half first:
            // 0x0000000500000007 is passed as 7 and then 5.
            const auto deviceID = device->VgetMappedDeviceID();
            for (int c = 0; c < controlSchematic->VgetChildCount(); ++c)
                if (auto* module = dynamic_cast<VCTLCompilableComponent*> (controlSchematic->VgetChild (c)))
                    module->vreGenerateCurrentValueList (false, true, (uint32_t) deviceID, (uint32_t) (deviceID >> 32));
        }
    }
    // The project is marked modified even if a device failed, because other lists may have been
    // regenerated by then.
    if (anyOnline)
        VsetModified (true);
    return result;
}

// With run false this does nothing and reports success, leaving attention and message as they
// were.
bool VProjectContainer::VprepareOnlineDevices (bool run, int32_t& attention, juce::String& message)
{
    return ! run || VprepareOnlineDevices (attention, message);
}

// Stops at the first online device that fails, so later ones are not attempted, whereas
// VprepareOnlineDevices carries on through the rest.
bool VProjectContainer::VunmuteOnlineDevices (int32_t& attention, juce::String& message)
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (device->VisDeviceOnline() && ! device->VunmuteDanteTransmitChannels (attention, message))
                return false;
    return true;
}

// The work is done by whatever function is installed in the hooks. With none installed the call
// would have no target, so the failure is logged, appended to message as a line of its own, and
// returned as false.
bool VProjectContainer::VregisterGenericProtocol (const juce::String& address, const VGenericProtocolDescription& description,
                                                  const VDeviceGenericParameterID* deviceParameters, juce::String& message)
{
    auto& hooks = VThirdPartyServiceHooks::get();
    if (! hooks.registerGenericProtocol)
    {
        const juce::String text ("Generic protocol service not running. Cannot register IP address : " + address);
        VUtility::VlogMessageString (1, "VProjectContainer::VregisterGenericProtocol: " + text);
        message << text << "\n";
        return false;
    }
    return hooks.registerGenericProtocol (address, description, deviceParameters, message);
}

// Follows the same pattern as VregisterGenericProtocol. The shared driver pointer is moved into
// the hook call, so it must not be used here after that line.
bool VProjectContainer::VregisterLuaDriverProcessor (const juce::String& address,
                                                     std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                                     const VDeviceGenericParameterID* parameters, juce::String& message)
{
    auto& hooks = VThirdPartyServiceHooks::get();
    if (! hooks.registerLuaDriverProcessor)
    {
        const juce::String text ("Lua driver manager not running. Cannot register IP address : " + address);
        VUtility::VlogMessageString (1, "VProjectContainer::VregisterLuaDriverProcessor: " + text);
        message << text << "\n";
        return false;
    }
    return hooks.registerLuaDriverProcessor (address, std::move (driver), parameters, message);
}

// Each hook is tested on its own, so one service can be stopped when the other was not installed.
// Result is set to 0 and true is returned whether or not a hook ran.
bool VProjectContainer::VstopThirdPartyServices (int32_t& result)
{
    auto& hooks = VThirdPartyServiceHooks::get();
    if (hooks.stopGenericProtocolService)
        hooks.stopGenericProtocolService();
    if (hooks.unregisterAllLuaDriverProcessors)
        hooks.unregisterAllLuaDriverProcessors();
    result = 0;
    return true;
}
