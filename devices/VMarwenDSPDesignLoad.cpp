/*
 * Brings a complete design onto a DSP device and proves that it arrived.
 * vloadDeviceNetlistPresetSchematic runs the stages in a fixed order: hashes decide what has to be
 * sent, the uploads follow, then a read back into the cached objects is compared with what was
 * passed in, and last come the cache files, the identity and the run request. The cached presets
 * serve twice, as the picture of the device before the upload and as the read-back result after
 * it. Separately, a counter shared by all proxies limits how many loads run at once; the load
 * function does not touch it itself, so taking and returning a slot belongs around the call.
 */
#include "devices/VMarwenDeviceProxy.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/VDeviceDesignSteps.h"
#include "devices/VMarwenService.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VMarwenDeviceID.h"

#include <thread>

namespace
{
juce::CriticalSection designLoadCounterLock;
// Shared by all proxies of the process; read and changed only while designLoadCounterLock is held.
int runningDesignLoads = 0;

const juce::String loadOrigin ("VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: ");

// False means either that the file does not exist or that reading it failed; callers here treat
// both as "no such file". The bytes belong to the caller's heap block.
bool dspLoadReadWholeFile (const juce::File& file, juce::HeapBlock<uint8_t>& data, size_t& size)
{
    return file.existsAsFile() && VUtility::VreadFileToBuffer (file, data, size);
}
} // namespace

// The value is a snapshot: another thread can take or return a slot as soon as the lock is
// released, so it suits display or a hint, not a decision to start a load.
int VMarwenDSPDeviceProxy::VgetRunningDesignLoads()
{
    const juce::ScopedLock sl (designLoadCounterLock);
    return runningDesignLoads;
}

// Blocks the calling thread until a slot is free, polling every 20 ms without a time limit. Each
// return from here needs one vreleaseDesignLoadSlot, otherwise the slot stays taken and later
// loads wait for it.
void VMarwenDSPDeviceProxy::vacquireDesignLoadSlot()
{
    for (;;)
    {
        {
            const juce::ScopedLock sl (designLoadCounterLock);
            if (runningDesignLoads < maxDesignLoads)
            {
                // Counted under the same lock as the test above, so two threads cannot both take
                // the last slot.
                ++runningDesignLoads;
                break;
            }
        }
        // Sleeps after the lock's scope has ended; sleeping with it held would keep
        // vreleaseDesignLoadSlot from freeing a slot.
        juce::Thread::sleep (20);
    }
    // A caller that found a slot at once still waits 20 ms here, with its slot already counted.
    juce::Thread::sleep (20);
}

void VMarwenDSPDeviceProxy::vreleaseDesignLoadSlot()
{
    const juce::ScopedLock sl (designLoadCounterLock);
    // The floor of 0 keeps a surplus release from making the count negative, which would later
    // admit more than maxDesignLoads loads.
    runningDesignLoads = juce::jmax (0, runningDesignLoads - 1);
}

// Uploads one local file to the given path on the device. A false result means that the upload
// itself failed, and failureText has then been logged.
bool VMarwenDSPDeviceProxy::vsendDesignFile (const juce::String& devicePath, const juce::File& localFile,
                                             const char* failureText)
{
    juce::HeapBlock<uint8_t> data;
    size_t size = 0;
    // A missing or unreadable file counts as success, so an optional file that was not written
    // does not abort the load.
    if (! dspLoadReadWholeFile (localFile, data, size))
        return true; // nothing to send
    if (vservice().VloadDeviceFile (identity.get(), devicePath, data.get(), (uint32_t) size))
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
    // Shared exit for failures: it logs, ends the loading state and returns false, so a stage can
    // leave with "return fail (...)". Nothing already sent to the device is taken back.
    const auto fail = [this] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, loadOrigin + text);
        VsetLoading (false);
        return false;
    };

    if (netlist == nullptr || presets == nullptr || schematic == nullptr || thirdParty == nullptr)
        return fail ("Null netlist, preset, schematic or config passed in!");
    auto* first = vfirstLine();
    if (first == nullptr)
        return fail ("Invalid Device ID object");
    auto& svc = vservice();
    // Null for another kind of netlist; the card config, network tables, attachment and Lua
    // drivers are then left out, while the rest of the load runs as usual.
    auto* marwenNetlist = dynamic_cast<VDSPMarwenNetlist*> (netlist);

    uint32_t netlistSize = 0, schematicSize = schematic->VgetDataSize();
    const uint8_t* netlistData = netlist->VgetUsedNetlistBuffer (netlistSize);
    // Both hashes are taken before anything is sent. They serve for the comparison in step 1, as
    // the info sent with the upload, and as the reference for the read back in step 9.
    const auto newNetlistHash = netlist->VgetHash();
    const auto newSchematicHash = schematic->VgetHash();

    // 1. Does the device hold this netlist and schematic already?
    bool loadNetlist = force;
    // With force the device is not asked at all and the netlist goes out regardless.
    if (! force)
    {
        HeldDesign held;
        if (! vreadHeldDesign (*first, *schematic, held))
            return fail ("error reading Netlist or Schematic info!");
        // All three values must agree to skip the upload; the same netlist with an edited
        // schematic is loaded again. Skipping concerns step 4 only: presets, files and switches
        // are still handled.
        loadNetlist = ! (held.netlistHash == newNetlistHash && held.schematicSize == (int32_t) schematicSize
                         && held.schematicHash == newSchematicHash);
        if (! loadNetlist)
            VUtility::VlogMessageString (3, loadOrigin + "No need to load same netlist to device. Return.");
    }

    // 2. The presets to send and to delete.
    presets->VgenerateAllHashes();
    // Presets are compared with the cached ones, not with the device, so the cache has to match
    // what the device holds for this selection to be right.
    bool presetsChanged = false;
    int changedCount = 0;
    juce::Array<uint16_t> deleteList;
    for (int n = 0; n < VDSPPeloraPreset::maxPresets; ++n)
    {
        if (presets->VhasPreset (n))
        {
            // A changed hash selects the preset for sending; one whose hash equals the cached one
            // is not sent again.
            if (presets->VgetHash (n) != cachedPresets->VgetHash (n))
            {
                presetsChanged = true;
                ++changedCount;
            }
        }
        else
        {
            // The design has no preset n but the cache still has a hash for it, so the device's
            // copy is to be removed. Deletions set presetsChanged but do not raise changedCount.
            if (cachedPresets->VgetHash (n).isNotEmpty())
            {
                presetsChanged = true;
                deleteList.add ((uint16_t) n);
            }
        }
    }

    // 3. The third-party block.
    uint32_t thirdPartySize = 0;
    const uint8_t* thirdPartyData = vthirdPartyBlock (*thirdParty, thirdPartySize);

    // For example, a netlist load with 2 changed presets gives 4 + 2 * 2 + 3 = 11 steps; if
    // nothing but deletions is due, it is 0 + 0 + 3 = 3.
    VsetProgressSteps ((loadNetlist ? 4 : 0) + (presetsChanged ? 2 * changedCount : 0) + 3, 0);
    VsetLoading (true);

    // 4. Netlist and schematic.
    if (loadNetlist)
    {
        if (! vsendNetlistSchematic (*first, { netlistData, netlistSize, newNetlistHash, schematic->VgetSchematicText(),
                                               schematic->VgetData(), schematicSize, newSchematicHash, true }))
            return fail ("error updating device Netlist/Schematic!");
        if (marwenNetlist != nullptr)
        {
            int cardBytes = 0;
            const auto* cards = marwenNetlist->VgetCardConfig (cardBytes);
            if (cardBytes > 0)
            {
                uint8_t words[VDSPMarwenNetlist::maxCardConfig * 4];
                // Writes each card word with its highest byte first, whatever the byte order of
                // the host: 0x01020304 at i = 1 fills words[4] to words[7] with 01, 02, 03, 04.
                for (int i = 0; i < cardBytes / 4; ++i)
                    for (int b = 0; b < 4; ++b)
                        words[i * 4 + b] = (uint8_t) (cards[i] >> (24 - 8 * b));
                if (! svc.VloadDeviceSlotInfo (first, words, cardBytes))
                    return fail ("error loading card config to device");
            }
        }
    }

    // 5. Changed presets, then the dropped ones.
    if (presetsChanged)
    {
        // The first lambda picks the same presets that step 2 counted, the second sends one of
        // them. The result is the number of a preset that could not be sent, or negative when all
        // went through.
        const int unsent = VDeviceDesignSteps::VsendPresets (
            *presets, VDSPPeloraPreset::maxPresets,
            [&] (int n) { return presets->VhasPreset (n) && presets->VgetHash (n) != cachedPresets->VgetHash (n); },
            [&] (int n, const uint8_t* data, uint32_t size) { return svc.VloadDevicePreset (first, n, data, (int) size); });
        if (unsent >= 0)
            return fail ("error loading preset data for Preset ID:" + juce::String (unsent));
        // Old presets are removed after every changed one has been sent; a failed send leaves them
        // on the device.
        if (! deleteList.isEmpty() && ! svc.VremoveDevicePreset (first, deleteList))
            return fail ("error deleting old preset data");
    }

    // 6. Third-party configuration, network tables, group IDs.
    if (! svc.VloadDevice3rdPartyConfig (first, thirdPartyData, (int) thirdPartySize))
        return fail ("error updating device 3rd Party Config!");

    if (marwenNetlist != nullptr)
    {
        const auto* logic = marwenNetlist->VgetNetworkLogicConfig();
        const auto* voltage = marwenNetlist->VgetNetworkVoltageConfig();
        // A failed upload of either network table is logged and the load continues, unlike the
        // third-party config above, which ends it.
        if (! svc.VloadDeviceFile (first, "/root/data/NetworkLogicConfig.xml", logic, VDSPMarwenNetlist::networkTableSize))
            VUtility::VlogMessageString (1, loadOrigin + "error uploading Logic network config buffer");
        if (! svc.VloadDeviceFile (first, "/root/data/NetworkVoltageConfig.xml", voltage, VDSPMarwenNetlist::networkTableSize))
            VUtility::VlogMessageString (1, loadOrigin + "error uploading Voltage network config buffer");
    }

    const auto& groupIDs = schematic->VgetEntryList();
    // A schematic without group IDs ends the load here, after the netlist and presets have already
    // been sent.
    if (groupIDs.isEmpty())
        return fail ("error updating empty device group ID!");
    {
        // At most 256 IDs fit the device's group block; the rest are left out.
        const int count = juce::jmin (groupIDs.size(), maxGroupIDs);
        juce::HeapBlock<uint8_t> block ((size_t) count * 8);
        // Each ID takes 8 bytes, highest byte first: b = 0 shifts by 56 and b = 7 by 0. With 3 IDs
        // the block is 24 bytes and the lowest byte of the last one lands in block[23].
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < 8; ++b)
                block[i * 8 + b] = (uint8_t) (groupIDs.getUnchecked (i) >> (56 - 8 * b));
        if (! svc.VloadDeviceProjectGroupList (first, block.get(), count * 8))
            return fail ("error updating device group ID!");
    }

    // 7. Scheduler, controller, generic protocol and Lua driver files; the switches.
    const auto dataFolder = VSystemSettings::get().VgetApplicationDataFolder();
    const bool schedulerOn = netlist->VgetScheduleOption() != 0;
    const bool controllerOn = netlist->VgetControllerOption() != 0;
    if (schedulerOn && ! vsendDesignFile ("/root/data/scheduler.conf", dataFolder.getChildFile ("systemScheduler.conf"),
                                          "error loading scheduler config file"))
        return fail ("error loading scheduler config file");
    if (controllerOn)
    {
        if (! vsendDesignFile ("/root/data/ProjectControlSchematic.xml",
                               dataFolder.getChildFile ("ProjectControlSchematic.xml"), "error loading controller config file"))
            return fail ("error loading controller config file");
        size_t attachmentSize = 0;
        const auto* attachment = marwenNetlist != nullptr ? marwenNetlist->VgetAttachment (attachmentSize) : nullptr;
        // Without an attachment the device's copy is deleted, so a definition from an earlier
        // design does not stay in use. This happens only with the controller on; otherwise the
        // file is left as it is.
        if (attachment != nullptr && attachmentSize > 0)
        {
            if (! svc.VloadDeviceFile (first, "/root/data/CustomGenericProtocolConf.xml", attachment, (uint32_t) attachmentSize))
                return fail ("error updating device generic protocol definition!");
        }
        else if (! svc.VdeleteDeviceFile (first, "/root/data/CustomGenericProtocolConf.xml"))
            return fail ("error deleting device generic protocol definition!");

        if (marwenNetlist != nullptr)
        {
            // Keys are separated by white space. Two separators in a row yield an empty token, so
            // "12  34" gives "12", "" and "34"; the empty one is skipped below.
            const auto drivers = juce::StringArray::fromTokens (marwenNetlist->VgetDriverKeyText(), " \t\r\n", {});
            for (auto& token : drivers)
            {
                if (token.isEmpty())
                    continue;
                const int driverID = token.getIntValue();
                juce::HeapBlock<uint8_t> data;
                size_t size = 0;
                // A driver without a readable cache file is passed over silently, and a failed
                // upload is only logged; neither stops the load.
                if (! dspLoadReadWholeFile (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID)), data, size))
                    continue;
                if (! svc.VloadDeviceFile (first, "/root/data/LuaDriverCache/"
                                                      + VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID),
                                           data.get(), (uint32_t) size))
                    VUtility::VlogMessageString (1, loadOrigin + "error updating Lua device driver definition!");
            }
        }
    }
    // Both switches are sent in either position, so an option dropped from the design is turned
    // off on the device. If the first command fails, the second is not sent.
    if (! svc.VsendTCPCommand (first, "/Dev/Scheduler/Enable", schedulerOn ? "1" : "0")
        || ! svc.VsendTCPCommand (first, "/Dev/Controller/Enable", controllerOn ? "1" : "0"))
        return fail ("Device option setup error");

    // 8. The project backup and the touch-controller configuration.
    const auto backupFile = dataFolder.getChildFile ("TempProjectXML.zip");
    if (schedulerOn && backupMarker.isNotEmpty() && backupFile.existsAsFile())
    {
        // The hash in the identity spares an upload when the device already has this very backup.
        if (VUtility::VgetFileMD5 (backupFile) != first->VgetProjectHash()
            && ! vsendDesignFile ("/root/data/ProjectFileBackup.xml", backupFile, "error loading project backup file"))
            return fail ("error loading project backup file");
    }
    else if (VhasProjectBackupFile())
        svc.VdeleteDeviceFile (first, "/root/data/ProjectFileBackup.xml");

    if (touchController)
    {
        // The file name begins with the decimal device ID, so ID 42 reads
        // "42temp_QuenbyConfig.xml". If touchController is set but the file is absent, the
        // device's copy is neither replaced nor deleted.
        const auto touchFile = dataFolder.getChildFile (juce::String ((juce::int64) VgetDeviceID()) + "temp_QuenbyConfig.xml");
        if (touchFile.existsAsFile() && VUtility::VgetFileMD5 (touchFile) != first->VgetTouchControllerHash()
            && ! vsendDesignFile ("/root/data/QuenbyConfig.xml", touchFile, "error loading project backup file"))
            return fail ("error loading project backup file");
    }
    else if (VhasTouchControllerFile())
        svc.VdeleteDeviceFile (first, "/root/data/QuenbyConfig.xml");

    // 9. Read back and verify. A read back that another check of this proxy skipped
    // refreshed nothing, so it cannot verify anything.
    if (loadNetlist)
        cachedNetlist->VinitializeNetlistHeader (VgetDeviceID(), netlist->VgetCoreCount());
    // lastCheckSkipped is read after the check has run, since it tells about that very check.
    const bool readBack = vcheckDSPDeviceOnlineAction (loadNetlist, false, false) && ! lastCheckSkipped.load();
    // This applies even when step 4 was skipped: the cached netlist and schematic must still match
    // the design passed in.
    if (! readBack || cachedNetlist->VgetHash() != newNetlistHash || cachedSchematic->VgetHash() != newSchematicHash)
        return fail ("Netlist verification error");

    // The read back may have replaced preset data, so the hashes are rebuilt before they are
    // compared.
    cachedPresets->VgenerateAllHashes();
    const int unverified = VDeviceDesignSteps::VfindUnverifiedPreset (*presets, *cachedPresets, VDSPPeloraPreset::maxPresets,
                                                                    [&] (int n) { return presets->VhasPreset (n); });
    if (unverified >= 0)
        return fail ("Preset:" + juce::String (unverified) + " verification error!");
    if (! vverifyThirdParty (*first, *thirdParty, thirdPartySize))
        return fail ("3rd party config verification error!");

    // 10. Cache files and identity.
    if (! VDeviceDesignSteps::VwriteCacheFiles (*cachedNetlist, cachedSchematic.get(), cachedPresets.get(), *cachedThirdParty))
        return fail ("error saving netlist, schematic, preset or 3rd party config to cache file!");
    {
        // All four values change under one lock, so a reader that takes identityLock does not see
        // a new hash beside an old size. The change message follows once the lock is released.
        const juce::ScopedLock sl (identityLock);
        first->VsetNetlistHash (cachedNetlist->VgetHash());
        first->VsetNetlistSize (netlistSize);
        first->VsetSchematicHash (cachedSchematic->VgetHash());
        first->VsetSchematicSize (cachedSchematic->VgetDataSize());
    }
    VsendProxyActionMessage (VProxyAction::designChanged);

    // 11. Power-on preset, name, run, values.
    if (! svc.VsendTCPCommand (first, "/Dev/PowerOnPreset", juce::String ((int) schematic->VgetSchematicNumber())))
        return fail ("error setting device power on preset!");
    const auto unfinished = vfinishDesignLoad (*first, deviceName, loadNetlist);
    // An empty text means success; otherwise fail logs the text and supplies the false result.
    return unfinished.isEmpty() || fail (unfinished);
}

//==============================================================================
bool VMarwenDSPDeviceProxy::vreadHeldDesign (VMarwenDeviceID& first, VDSPPeloraSchematic& schematic, HeldDesign& held)
{
    juce::String projectID;
    if (! vservice().VreadDeviceConfigInfo (&first, projectID, held.netlistHash, held.netlistSize, held.schematicHash,
                                            held.schematicSize))
        return false;
    // Changes the caller's schematic: its text becomes the project ID read from the device, and a
    // following upload in the same load sends that text. A forced load skips this and keeps the
    // text it was given.
    schematic.VsetSchematicText (projectID);
    return true;
}

// An empty configuration is sent as two zero bytes rather than as nothing, which makes the device
// drop its old one and gives the verification a size of 2. The array is static, so the returned
// pointer outlives the call.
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

// The order protects against a broken upload. The info is first blanked, with 32 spaces for each
// hash and sizes of 0, and the real values go out only after the data. If a step between fails,
// the chain stops, the blank info remains, and the next comparison in step 1 finds a mismatch and
// loads again.
bool VMarwenDSPDeviceProxy::vsendNetlistSchematic (VMarwenDeviceID& first, const NetlistUpload& upload)
{
    auto& svc = vservice();
    const auto spaces = juce::String::repeatedString (" ", 32);
    return svc.VsendTCPStringCommand (&first, VMarwenMessage::commandRun, "/Dev/NetlistInit", "1")
           && svc.VsendDeviceNetlistSchematicInfo (&first, {}, spaces, 0, spaces, 0)
           && svc.VloadDeviceNetlist (&first, upload.netlist, (int) upload.netlistSize)
           && (! upload.withSchematic || svc.VloadDeviceSchematic (&first, upload.schematic, (int) upload.schematicSize))
           && svc.VsendDeviceNetlistSchematicInfo (&first, upload.schematicText, upload.netlistHash, (int) upload.netlistSize,
                                                   upload.schematicHash, (int) upload.schematicSize);
}

// Reads the third-party block back into cachedThirdParty and compares it with the one sent. It
// therefore overwrites the cached configuration, which step 10 then writes to the cache files.
bool VMarwenDSPDeviceProxy::vverifyThirdParty (VMarwenDeviceID& first, VDSPPelora3rdPartyControlConfig& loaded,
                                               uint32_t sentSize)
{
    uint32_t capacity = 0;
    cachedThirdParty->VgetConfigBuffer (capacity);
    juce::MemoryBlock block (capacity);
    const bool read = vservice().VreadDevice3rdPartyConfig (&first, block.getData(), capacity);
    // The device sends back what was uploaded: at most the buffer, at least the count.
    bool verified = read && cachedThirdParty->VloadFromMemoryBuffer (block.getData(), juce::jmin (capacity, sentSize))
                    && cachedThirdParty->VgetConfigCount() == loaded.VgetConfigCount();
    // With a count of 0 on both sides there is no content to compare, so equal counts are enough.
    if (verified && loaded.VgetConfigCount() != 0)
        verified = cachedThirdParty->VgenerateHash() == loaded.VgenerateHash();
    return verified;
}

// Returns an empty string on success or the text of the step that failed. The run request is left
// out when the netlist was not sent, since the device then keeps the one it had.
juce::String VMarwenDSPDeviceProxy::vfinishDesignLoad (VMarwenDeviceID& first, const juce::String& deviceName,
                                                       bool netlistLoaded)
{
    auto& svc = vservice();
    if (! svc.VsetDeviceName (&first, deviceName))
        return "error setting device name!";
    if (netlistLoaded && ! svc.VsendDeviceNetlistRunRequest (&first))
        return "error issuing netlist run command to device!";
    // A remote device gets a fresh update connection at this point; the outcome of closing and
    // opening is not checked.
    if (first.VisRemote())
    {
        svc.VcloseDeviceUpdateConnection (&first, false);
        svc.VopenDeviceUpdateConnection (&first);
    }
    if (! vreadDeviceCurrentValue())
        return "error reading back current value from device!";
    // Reached only after the current values were read, so an earlier failure leaves the sync state
    // unchanged.
    VsetSyncState (1);
    return {};
}
