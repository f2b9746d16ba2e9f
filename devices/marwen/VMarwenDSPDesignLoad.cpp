/*
 * Carries a compiled design to a DSP device by filling in the steps that the VDeviceDesignLoad
 * frame runs. The proxy builds a DesignLoad for one call and hands it the design parts; the steps
 * then share what earlier ones left in its fields, so vhasIdentity and vplan must come before the
 * sending steps. Sending steps that return text give an empty string for success and the error
 * otherwise. The proxy functions at the end do the device exchanges behind these steps, and a
 * counter with its own lock limits how many loads run at once.
 */
#include "devices/marwen/VMarwenDSPDesignLoad.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenService.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VMarwenDeviceID.h"

#include <thread>

namespace
{
/** The design loads running at once over every first-line processor, and their most. */
juce::CriticalSection designLoadCounterLock;
// Shared by all proxies in the process; read and changed only under designLoadCounterLock.
int runningDesignLoads = 0;
constexpr int maxDesignLoads = 50;
/** The group IDs the device's group block holds. */
constexpr int maxGroupIDs = 256;

const juce::String loadOrigin ("VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: ");

// False covers both a missing file and a failed read; callers treat the two alike and skip the
// upload.
bool dspLoadReadWholeFile (const juce::File& file, juce::HeapBlock<uint8_t>& data, size_t& size)
{
    return file.existsAsFile() && VUtility::VreadFileToBuffer (file, data, size);
}
} // namespace

// The number is a snapshot and may be out of date as soon as the lock is released.
int VMarwenDSPDeviceProxy::VgetRunningDesignLoads()
{
    const juce::ScopedLock sl (designLoadCounterLock);
    return runningDesignLoads;
}

// Blocks the calling thread until fewer than 50 loads are running, looking again every 20 ms.
// There is no time limit and no queue, so waiting threads get slots in no fixed order. Each call
// needs one vreleaseDesignLoadSlot, or the slot stays taken.
void VMarwenDSPDeviceProxy::vacquireDesignLoadSlot()
{
    for (;;)
    {
        {
            // The test and the increment share one lock, so two threads cannot both take the 50th
            // slot. The inner scope ends before the sleep, since a release needs the same lock to
            // free a slot.
            const juce::ScopedLock sl (designLoadCounterLock);
            if (runningDesignLoads < maxDesignLoads)
            {
                ++runningDesignLoads;
                break;
            }
        }
        juce::Thread::sleep (20);
    }
    juce::Thread::sleep (20);
}

void VMarwenDSPDeviceProxy::vreleaseDesignLoadSlot()
{
    const juce::ScopedLock sl (designLoadCounterLock);
    // The floor of 0 matters because a negative count would let more than 50 loads through.
    runningDesignLoads = juce::jmax (0, runningDesignLoads - 1);
}

// True also covers a local file that is missing or unreadable, so it means only that no upload was
// refused. On false the failure text has already been logged here.
bool VMarwenDSPDeviceProxy::vsendDesignFile (const juce::String& devicePath, const juce::File& localFile,
                                             const char* failureText)
{
    juce::HeapBlock<uint8_t> data;
    size_t size = 0;
    if (! dspLoadReadWholeFile (localFile, data, size))
        return true; // nothing to send
    if (vservice()->VloadDeviceFile (identity.get(), devicePath, data.get(), (uint32_t) size))
        return true;
    VUtility::VlogMessageString (1, loadOrigin + failureText);
    return false;
}

bool VMarwenDSPDeviceProxy::vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                                               VDSPPeloraSchematic* schematic,
                                                               VDSPPelora3rdPartyControlConfig* thirdParty,
                                                               bool touchController, const juce::String& deviceName,
                                                               const juce::String& backupMarker, bool force)
{
    DesignLoad load (*this, loadOrigin, touchController, deviceName, backupMarker);
    return load.Vrun ({ netlist, presets, schematic, thirdParty }, force);
}

//==============================================================================
VMarwenDSPDeviceProxy::DesignLoad::DesignLoad (VMarwenDSPDeviceProxy& proxyToLoad, const juce::String& logOrigin,
                                               bool touch, const juce::String& name, const juce::String& marker)
    : VDeviceDesignLoad (proxyToLoad, logOrigin, proxyToLoad.VgetCachedNetlist(), proxyToLoad.VgetCachedThirdPartyConfig()),
      dsp (proxyToLoad),
      touchController (touch),
      deviceName (name),
      backupMarker (marker)
{
    // These point at the proxy's own cached objects, not at copies: vplan reads the preset hashes
    // from them, and vstoreIdentity the schematic's hash and size.
    cachedSchematic = &dsp.VgetCachedSchematic();
    cachedPresets = &dsp.VgetCachedPresets();
    presetCount = VDSPPeloraPreset::maxPresets;
}

// Sets `first`, which the other steps use without a null test, so no step may run after this
// returns false.
bool VMarwenDSPDeviceProxy::DesignLoad::vhasIdentity()
{
    first = dsp.vfirstLine();
    return first != nullptr;
}

bool VMarwenDSPDeviceProxy::DesignLoad::vreadHeldDesign (HeldDesign& held)
{
    return dsp.vreadHeldDesign (*first, *design.schematic, held);
}

void VMarwenDSPDeviceProxy::DesignLoad::vplan()
{
    // A preset the design no longer holds is deleted from the device.
    for (int n = 0; n < presetCount; ++n)
        if (! design.presets->VhasPreset (n) && cachedPresets->VgetHash (n).isNotEmpty())
            deleteList.add ((uint16_t) n);
    // The load does not own this block: it is either a static two-byte array or the
    // configuration's own buffer, so the configuration must stay unchanged until the block is
    // sent.
    thirdPartyData = vthirdPartyBlock (*design.thirdParty, thirdPartySize);
    // Null for a netlist of another class; the card configuration, the network tables and the Lua
    // drivers are then left out.
    marwenNetlist = dynamic_cast<VDSPMarwenNetlist*> (design.netlist);
}

int32_t VMarwenDSPDeviceProxy::DesignLoad::vprogressSteps() const
{
    // With the netlist and 5 changed presets this gives 4 + 10 + 3 = 17 steps; without the
    // netlist, 13.
    return (loadNetlist ? 4 : 0) + 2 * changedCount + 3;
}

juce::String VMarwenDSPDeviceProxy::DesignLoad::vsendNetlistSchematic()
{
    if (! dsp.vsendNetlistSchematic (*first, { netlistData, netlistSize, newNetlistHash, design.schematic->VgetSchematicText(),
                                               design.schematic->VgetData(), schematicSize, newSchematicHash, true }))
        return "error updating device Netlist/Schematic!";
    if (marwenNetlist == nullptr)
        return {};
    int cardBytes = 0;
    const auto* cards = marwenNetlist->VgetCardConfig (cardBytes);
    if (cardBytes <= 0)
        return {};
    uint8_t words[VDSPMarwenNetlist::maxCardConfig * 4];
    // Each word goes out highest byte first whatever the host's byte order: 0x01020304 becomes 01
    // 02 03 04.
    for (int i = 0; i < cardBytes / 4; ++i)
        for (int b = 0; b < 4; ++b)
            words[i * 4 + b] = (uint8_t) (cards[i] >> (24 - 8 * b));
    if (! dsp.vservice()->VloadDeviceSlotInfo (first, words, cardBytes))
        return "error loading card config to device";
    return {};
}

bool VMarwenDSPDeviceProxy::DesignLoad::vsendPreset (int n, const uint8_t* data, uint32_t size)
{
    return dsp.vservice()->VloadDevicePreset (first, n, data, (int) size);
}

// Returns at the first error that counts. Refused uploads of the two network tables or of a Lua
// driver are only logged, and the results of deleting an old project backup or touch-controller
// file are not looked at. What was sent before an error stays on the device.
juce::String VMarwenDSPDeviceProxy::DesignLoad::vsendRest()
{
    const auto svcHold = dsp.vservice();
    auto& svc = *svcHold;
    if (! deleteList.isEmpty() && ! svc.VremoveDevicePreset (first, deleteList))
        return "error deleting old preset data";

    // Third-party configuration, network tables, group IDs.
    if (! svc.VloadDevice3rdPartyConfig (first, thirdPartyData, (int) thirdPartySize))
        return "error updating device 3rd Party Config!";

    if (marwenNetlist != nullptr)
    {
        const auto* logic = marwenNetlist->VgetNetworkLogicConfig();
        const auto* voltage = marwenNetlist->VgetNetworkVoltageConfig();
        if (! svc.VloadDeviceFile (first, "/root/data/NetworkLogicConfig.xml", logic, VDSPMarwenNetlist::networkTableSize))
            VUtility::VlogMessageString (1, origin + "error uploading Logic network config buffer");
        if (! svc.VloadDeviceFile (first, "/root/data/NetworkVoltageConfig.xml", voltage, VDSPMarwenNetlist::networkTableSize))
            VUtility::VlogMessageString (1, origin + "error uploading Voltage network config buffer");
    }

    const auto& groupIDs = design.schematic->VgetEntryList();
    // A design without group IDs fails the load here, after the preset deletions and the
    // third-party configuration have already gone out.
    if (groupIDs.isEmpty())
        return "error updating empty device group ID!";
    {
        // At most 256 IDs fit the device's group block; the rest are left out.
        const int count = juce::jmin (groupIDs.size(), maxGroupIDs);
        // Eight bytes an ID, highest byte first: 300 IDs are cut to 256, which makes a block of
        // 2048 bytes.
        juce::HeapBlock<uint8_t> block ((size_t) count * 8);
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < 8; ++b)
                block[i * 8 + b] = (uint8_t) (groupIDs.getUnchecked (i) >> (56 - 8 * b));
        if (! svc.VloadDeviceProjectGroupList (first, block.get(), count * 8))
            return "error updating device group ID!";
    }

    // Scheduler, controller, generic protocol and Lua driver files; the switches.
    const auto dataFolder = VSystemSettings::get().VgetApplicationDataFolder();
    // Each switch decides twice: whether the option's files are sent, and which value its Enable
    // command carries further down.
    const bool schedulerOn = design.netlist->VgetScheduleOption() != 0;
    const bool controllerOn = design.netlist->VgetControllerOption() != 0;
    if (schedulerOn && ! dsp.vsendDesignFile ("/root/data/scheduler.conf", dataFolder.getChildFile ("systemScheduler.conf"),
                                              "error loading scheduler config file"))
        return "error loading scheduler config file";
    if (controllerOn)
    {
        if (! dsp.vsendDesignFile ("/root/data/ProjectControlSchematic.xml",
                                   dataFolder.getChildFile ("ProjectControlSchematic.xml"), "error loading controller config file"))
            return "error loading controller config file";
        size_t attachmentSize = 0;
        const auto* attachment = marwenNetlist != nullptr ? marwenNetlist->VgetAttachment (attachmentSize) : nullptr;
        // With no attachment, or a netlist of another class, the device's definition is deleted so
        // that an old one is not used. With the controller off, the device's copy is not touched
        // at all.
        if (attachment != nullptr && attachmentSize > 0)
        {
            if (! svc.VloadDeviceFile (first, "/root/data/CustomGenericProtocolConf.xml", attachment, (uint32_t) attachmentSize))
                return "error updating device generic protocol definition!";
        }
        else if (! svc.VdeleteDeviceFile (first, "/root/data/CustomGenericProtocolConf.xml"))
            return "error deleting device generic protocol definition!";

        if (marwenNetlist != nullptr)
        {
            const auto drivers = juce::StringArray::fromTokens (marwenNetlist->VgetDriverKeyText(), " \t\r\n", {});
            for (auto& token : drivers)
            {
                if (token.isEmpty())
                    continue;
                const int driverID = token.getIntValue();
                juce::HeapBlock<uint8_t> data;
                size_t size = 0;
                // A driver with no readable local cache file is passed over, and one the device
                // refuses is logged; either way the next driver follows.
                if (! dspLoadReadWholeFile (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID)), data, size))
                    continue;
                if (! svc.VloadDeviceFile (first, "/root/data/LuaDriverCache/"
                                                      + VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID),
                                           data.get(), (uint32_t) size))
                    VUtility::VlogMessageString (1, origin + "error updating Lua device driver definition!");
            }
        }
    }
    // Sent after the files, so that an option is switched on only once its files have been dealt
    // with. Both commands go out for off as well, which turns off an option the design no longer
    // uses. If the first is refused, the second is not sent.
    if (! svc.VsendTCPCommand (first, "/Dev/Scheduler/Enable", schedulerOn ? "1" : "0")
        || ! svc.VsendTCPCommand (first, "/Dev/Controller/Enable", controllerOn ? "1" : "0"))
        return "Device option setup error";

    // The project backup and the touch-controller configuration.
    const auto backupFile = dataFolder.getChildFile ("TempProjectXML.zip");
    // The marker only switches the backup on; its text is not sent here. If the scheduler is off,
    // the marker empty or the local file missing, a backup that the device holds is deleted
    // instead.
    if (schedulerOn && backupMarker.isNotEmpty() && backupFile.existsAsFile())
    {
        // Equal hashes mean the device already holds this backup, so the upload is saved.
        if (VUtility::VgetFileMD5 (backupFile) != first->VgetProjectHash()
            && ! dsp.vsendDesignFile ("/root/data/ProjectFileBackup.xml", backupFile, "error loading project backup file"))
            return "error loading project backup file";
    }
    else if (dsp.VhasProjectBackupFile())
        svc.VdeleteDeviceFile (first, "/root/data/ProjectFileBackup.xml");

    if (touchController)
    {
        // The file name starts with the device ID, so device 42 uses "42temp_QuenbyConfig.xml".
        // Unlike the project backup, a missing local file leaves the device's copy in place.
        const auto touchFile = dataFolder.getChildFile (juce::String ((juce::int64) dsp.VgetDeviceID()) + "temp_QuenbyConfig.xml");
        if (touchFile.existsAsFile() && VUtility::VgetFileMD5 (touchFile) != first->VgetTouchControllerHash()
            && ! dsp.vsendDesignFile ("/root/data/QuenbyConfig.xml", touchFile, "error loading project backup file"))
            return "error loading project backup file";
    }
    else if (dsp.VhasTouchControllerFile())
        svc.VdeleteDeviceFile (first, "/root/data/QuenbyConfig.xml");
    return {};
}

bool VMarwenDSPDeviceProxy::DesignLoad::vreadBack()
{
    // A read back that another check of this proxy skipped refreshed nothing, so it
    // cannot verify anything.
    return dsp.vcheckDSPDeviceOnlineAction (loadNetlist, false, false) && ! dsp.lastCheckSkipped.load();
}

bool VMarwenDSPDeviceProxy::DesignLoad::vverifyThirdParty()
{
    return dsp.vverifyThirdParty (*first, *design.thirdParty, thirdPartySize);
}

// The hashes and the schematic's size come from the cached objects, while the netlist size is the
// load's own. All are set under one lock, so another thread that takes identityLock does not see a
// new hash beside an old size.
void VMarwenDSPDeviceProxy::DesignLoad::vstoreIdentity()
{
    const juce::ScopedLock sl (dsp.identityLock);
    first->VsetNetlistHash (cachedNetlist.VgetHash());
    first->VsetNetlistSize (netlistSize);
    if (cachedSchematic != nullptr)
    {
        first->VsetSchematicHash (cachedSchematic->VgetHash());
        first->VsetSchematicSize (cachedSchematic->VgetDataSize());
    }
}

// The power-on preset is set from the schematic's number before vfinishDesignLoad may start the
// netlist.
juce::String VMarwenDSPDeviceProxy::DesignLoad::vfinish()
{
    // Power-on preset, name, run, values.
    if (! dsp.vservice()->VsendTCPCommand (first, "/Dev/PowerOnPreset", juce::String ((int) design.schematic->VgetSchematicNumber())))
        return "error setting device power on preset!";
    return dsp.vfinishDesignLoad (*first, deviceName, loadNetlist);
}

//==============================================================================
bool VMarwenDSPDeviceProxy::vreadHeldDesign (VMarwenDeviceID& first, VDSPPeloraSchematic& schematic, HeldDesign& held)
{
    juce::String projectID;
    if (! vservice()->VreadDeviceConfigInfo (&first, projectID, held.netlistHash, held.netlistSize, held.schematicHash,
                                             held.schematicSize))
        return false;
    // The project ID read from the device goes into the caller's schematic, whose text
    // vsendNetlistSchematic passes on in the info message. A failed read leaves the schematic
    // unchanged.
    schematic.VsetSchematicText (projectID);
    return true;
}

// An empty configuration is sent as two zero bytes. They are static, so the pointer stays good
// after the return; otherwise it points into the configuration's own buffer.
const uint8_t* VMarwenDSPDeviceProxy::vthirdPartyBlock (const VDSPPelora3rdPartyControlConfig& config, uint32_t& size)
{
    static const uint8_t emptyThirdParty[2] = { 0, 0 };
    if (config.VgetConfigCount() == 0)
    {
        size = 2;
        return emptyThirdParty;
    }
    return config.VgetConfigBuffer (size);
}

// The order protects against a broken upload: the info is first overwritten with blank hashes and
// sizes of 0, then the data is sent, and the real hashes follow only when all of it was accepted.
// The chain stops at the first refusal, so the device is then left with blank info rather than
// hashes that do not fit its data. Without `withSchematic` the schematic's data is skipped, but
// its hash and size are still sent.
bool VMarwenDSPDeviceProxy::vsendNetlistSchematic (VMarwenDeviceID& first, const NetlistUpload& upload)
{
    const auto svcHold = vservice();
    auto& svc = *svcHold;
    const auto spaces = juce::String::repeatedString (" ", 32);
    return svc.VsendTCPStringCommand (&first, VMarwenMessage::commandRun, "/Dev/NetlistInit", "1")
           && svc.VsendDeviceNetlistSchematicInfo (&first, {}, spaces, 0, spaces, 0)
           && svc.VloadDeviceNetlist (&first, upload.netlist, (int) upload.netlistSize)
           && (! upload.withSchematic || svc.VloadDeviceSchematic (&first, upload.schematic, (int) upload.schematicSize))
           && svc.VsendDeviceNetlistSchematicInfo (&first, upload.schematicText, upload.netlistHash, (int) upload.netlistSize,
                                                   upload.schematicHash, (int) upload.schematicSize);
}

bool VMarwenDSPDeviceProxy::vverifyThirdParty (VMarwenDeviceID& first, VDSPPelora3rdPartyControlConfig& loaded,
                                               uint32_t sentSize)
{
    uint32_t capacity = 0;
    // Called only for the capacity it reports; the returned pointer is not needed.
    cachedThirdParty->VgetConfigBuffer (capacity);
    juce::MemoryBlock block (capacity);
    const bool read = vservice()->VreadDevice3rdPartyConfig (&first, block.getData(), capacity);
    // The device sends back what was uploaded: at most the buffer, at least the count.
    bool verified = read && cachedThirdParty->VloadFromMemoryBuffer (block.getData(), juce::jmin (capacity, sentSize))
                    && cachedThirdParty->VgetConfigCount() == loaded.VgetConfigCount();
    // With both counts at 0 there is nothing left to compare, so the hashes are used only for a
    // configuration that has entries.
    if (verified && loaded.VgetConfigCount() != 0)
        verified = cachedThirdParty->VgenerateHash() == loaded.VgenerateHash();
    return verified;
}

// Returns an empty string on success. The run request is left out when the netlist was not loaded,
// but the name is set and the current values are read back in either case.
juce::String VMarwenDSPDeviceProxy::vfinishDesignLoad (VMarwenDeviceID& first, const juce::String& deviceName,
                                                       bool netlistLoaded)
{
    const auto svcHold = vservice();
    auto& svc = *svcHold;
    if (! svc.VsetDeviceName (&first, deviceName))
        return "error setting device name!";
    if (netlistLoaded && ! svc.VsendDeviceNetlistRunRequest (&first))
        return "error issuing netlist run command to device!";
    if (first.VisRemote())
    {
        svc.VcloseDeviceUpdateConnection (&first, false);
        svc.VopenDeviceUpdateConnection (&first);
    }
    if (! vreadDeviceCurrentValue())
        return "error reading back current value from device!";
    // Reached only after every checked step has passed; an error returns earlier and leaves the
    // synchronisation state alone here.
    VsetSyncState (1);
    return {};
}
