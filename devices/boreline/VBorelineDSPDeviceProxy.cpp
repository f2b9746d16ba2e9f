/*
 * Keeps a cached copy of a second-line device's design in step with the device and hands the
 * device's current values to the DSP proxies. Remote commands start a design load, an online check
 * or a value read; the check compares hashes and fetches the parts that differ, then reads the
 * values if asked. designLock guards the cached design and is held across transfers, while
 * identityLock covers short accesses to the identity's hashes. Where both are needed, designLock
 * is taken first, and new code has to keep that order.
 */
#include "devices/boreline/VBorelineDSPDeviceProxy.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "core/VRepeatedLogLine.h"
#include "core/VSystemSettings.h"
#include "core/VTimeUtil.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VNetworkClock.h"

#include <limits>
#include <utility>

namespace
{
void logBorelineDSP (const char* text) { VUtility::VlogMessage (1, text); }

const char* const borelineDSPCheckOrigin = "VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction";
} // namespace

VBorelineDSPDeviceProxy::VBorelineDSPDeviceProxy (VDeviceID* newIdentity)
    : VBorelineDeviceProxy (newIdentity)
{
    vsetClassKind (300002, VDeviceFamily::none, VDeviceCapability::secondLineDSP | VDeviceCapability::danteInterface);
}

// Has to run before the cached parts are used. The callback can reach this method again through
// vloadCachedDesign, so the caches must count as made before it runs, or the two would call each
// other without end.
void VBorelineDSPDeviceProxy::vmakeCachedDesign()
{
    // Some 70 KB each, filled or not.
    VDeviceDesignSteps::VmakeCachesOnce (VgetDeviceID(), designLock, designMade, pendingDesignCores, cachedNetlist,
                                         cachedSchematic, cachedPresets, cachedThirdParty,
                                         [this] (uint32_t cores)
                                         {
                                             // Without cache files the definition's load found nothing and said so then.
                                             if (VDeviceDesignSteps::VhasCacheFiles (VgetDeviceID()))
                                                 vloadCachedDesign (cores);
                                             else
                                                 vinitialiseNetlist (cores);
                                         });
}

void VBorelineDSPDeviceProxy::vinitialiseNetlist (uint32_t coreCount)
{
    // The line's netlists have one core; a definition naming more keeps one.
    const auto id = VgetDeviceID();
    if (! cachedNetlist->VinitializeNetlistHeader (id, coreCount))
        cachedNetlist->VinitializeNetlistHeader (id, 1);
}

// Empties one hash, the netlist's or the schematic's, and leaves the other alone. An empty hash no
// longer matches what a device with a design reports, so the next vcheckDesign fetches that part
// again. `quietly` drops only the log lines.
void VBorelineDSPDeviceProxy::vforgetDesignHash (bool netlist, bool quietly)
{
    if (! quietly && netlist)
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: netlist local cache and hash mismatch");
        logBorelineDSP ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: clearing device ID hash value");
    }
    else if (! quietly)
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: schematic local cache and hash mismatch");
        logBorelineDSP ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: clearing device ID schematic hash value");
    }
    const juce::ScopedLock sl (identityLock);
    if (auto* second = secondLineIdentity)
    {
        if (netlist)
            second->VsetNetlistHash ({});
        else
            second->VsetSchematicHash ({});
    }
}

VBorelineDSPDeviceProxy::~VBorelineDSPDeviceProxy()
{
    // Done in this destructor's body, while attachedProxies still exists.
    vreleaseDSPProxies();
}

// The states set in this class are 1 after a check or load that succeeded, 2 when the netlist, the
// schematic or their information could not be read, and 3 when the device reports an empty block.
void VBorelineDSPDeviceProxy::vsetState (int32_t state)
{
    // Stored even when unchanged: the write tells a mark after the load's hand-over
    // that the load has set its state.
    VsetSyncState (state);
}

int VBorelineDSPDeviceProxy::VgetAttachedProxyCount() const
{
    return attachedProxies.Vsize();
}

juce::String VBorelineDSPDeviceProxy::VgetDeviceNetlistHash() const
{
    // The string is copied while the lock is held, so the caller's copy does not depend on the
    // identity afterwards. A device without a second-line identity gives an empty string, the same
    // as one whose hash was cleared.
    const juce::ScopedLock sl (identityLock);
    auto* second = secondLineIdentity;
    return second != nullptr ? second->VgetNetlistHash() : juce::String();
}

juce::String VBorelineDSPDeviceProxy::VgetDeviceSchematicHash() const
{
    const juce::ScopedLock sl (identityLock);
    auto* second = secondLineIdentity;
    return second != nullptr ? second->VgetSchematicHash() : juce::String();
}

//==============================================================================
bool VBorelineDSPDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    // Commands 13 and 14 carry the four design parts and, as argument 4, the device name. They
    // differ only in that 14 forces the load.
    if (args.size() == 5 && (command == 13 || command == 14))
    {
        const auto design = VDeviceDesignLoad::VdesignFromArguments (args);
        // An incomplete design is refused before the load starts, so it does not count as a failed
        // load.
        if (design.netlist == nullptr || design.schematic == nullptr || design.presets == nullptr || design.thirdParty == nullptr)
            return false;
        const bool loaded = vloadDeviceNetlistPresetSchematic (design.netlist, design.presets, design.schematic,
                                                               design.thirdParty, args.getReference (4).toString(),
                                                               command == 14);
        if (! loaded)
            VcountFailedDesignLoad();
        else
            checkBackOff.Vsucceeded();   // the device holds a design now: its checks keep their cadence
        return loaded;
    }

    // A command number counts here only together with its number of arguments; command 6 with one
    // argument, for example, falls through to the base class.
    if (args.isEmpty())
    {
        switch (command)
        {
            case 6:
                // The proxies are marked online before the check and stay so whatever it returns.
                VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), true);
                return vcheckOnlineWithRetries();
            case 7:
                VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), false);
                return true;
            case 8:
                // One check, without the series and back-off of command 6. After a failure the
                // state stays as the check left it.
                if (! vcheckDSPDeviceOnlineAction (false, true, true))
                    return false;
                vsetState (1);
                return true;
            case 15:
                return vreadDeviceCurrentValue();
            default:
                break;
        }
    }
    else if (args.size() == 1 && command == 21)
    {
        auto target = vsecondLineTarget ("VBorelineDSPDeviceProxy->VperformRemoteCommand");
        const auto preset = (int) args.getReference (0);
        // The range is tested on the int, before the cast: 65536 would otherwise become 0 and
        // recall another preset.
        return target != nullptr && preset >= 0 && preset <= 0xFFFF
               && vborelineService()->VsendDevicePresetRecallRequest (target.get(), (uint16_t) preset);
    }
    return VBorelineDeviceProxy::VperformRemoteCommand (command, args);
}

bool VBorelineDSPDeviceProxy::vcheckOnlineWithRetries()
{
    // A device whose checks keep failing (one that holds no design, coming back online
    // every few heartbeats) is checked again only after a back-off. The pauses between
    // attempts hold no worker: a device that does not answer keeps no thread from the
    // devices that do.
    return VDeviceDesignSteps::VcheckOnlineSeries (*this, "VBorelineDSPDeviceProxy", checkBackOff, checkDeferred, waitClock,
                                                   [this] { vcheckOnlineWithRetries(); },
                                                   [this]
                                                   {
                                                       // An attempt is the same check as command 8: nothing
                                                       // forced, values read, cache files written. State 1
                                                       // is set only when the whole check succeeded.
                                                       if (! vcheckDSPDeviceOnlineAction (false, true, true))
                                                           return false;
                                                       vsetState (1);
                                                       return true;
                                                   });
}

//==============================================================================
bool VBorelineDSPDeviceProxy::vcheckDSPDeviceOnlineAction (bool force, bool readValues, bool writeCache)
{
    // The design lock comes first: the load that runs this check holds it already,
    // and a check on another worker waits for the load instead of skipping.
    const juce::ScopedLock dl (designLock);
    // The cache files are read before the identity's hashes are compared.
    vmakeCachedDesign();
    // designLock stays held while the check runs. A JUCE CriticalSection can be entered again by
    // the thread that holds it, which vapplyDeviceCurrentValueToDSPProxy needs when it is called
    // from inside the check.
    return VDeviceDesignSteps::VrunOnlineCheck (*this, nullptr, [&] { return vcheckDesign (force, readValues, writeCache); });
}

// Compares in the order netlist, schematic, presets, and reads the values last. `force` fetches
// netlist and schematic even when their hashes match; presets are still fetched by hash alone.
// Without `writeCache` no cache file is written and the identity's netlist and schematic entries
// stay as they are, which leaves them to the design load that runs this check as its read back.
bool VBorelineDSPDeviceProxy::vcheckDesign (bool force, bool readValues, bool writeCache)
{
    bool designChanged = false;
    // Each return below goes through here, so a change already made is announced even when a later
    // step fails: a netlist fetched before the preset request fails still sends designChanged, and
    // the result is false.
    const auto end = [&] (bool result)
    {
        if (designChanged)
            VsendProxyActionMessage (VProxyAction::designChanged);
        return result;
    };
    // What was fetched goes into the identity; the design changed either way.
    const auto keep = [this, &designChanged] (const std::function<void (VBorelineDeviceID&)>& store)
    {
        {
            // Held only while the fetched values are stored. The transfers run outside it, so the
            // hash getters do not wait for the network.
            const juce::ScopedLock sl (identityLock);
            if (auto* second = secondLineIdentity)
                store (*second);
        }
        designChanged = true;
    };
    // For failures with the netlist, the schematic or their information. The preset failures
    // further down end the check without touching the state.
    const auto unreadable = [&] (const char* text)
    {
        logBorelineDSP (text);
        vsetState (2);
        return end (false);
    };

    auto target = vsecondLineTarget (borelineDSPCheckOrigin);
    if (target == nullptr)
        return end (false);
    // Held in a local for the whole check, because the reference on the next line is used until
    // the last transfer.
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    // An address that answers for its bound of confirmed devices is not asked for another.
    if (! VmayConfirm())
        return end (false);

    HeldBlocks held;
    if (! vreadHeldBlocks (target.get(), held))
        return unreadable ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Netlist or Schematic info!");
    // The device answered over TCP what only a real unit answers.
    if (! VmarkConfirmed())
        return end (false);

    // One empty block is enough to end the check. The result is false, and the cached parts are
    // left as they are.
    if (held.firstSize == emptyBlockSize || held.schematicSize == emptyBlockSize)
    {
        VUtility::VlogMessage (3, "VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: Empty Netlist and Schematic");
        vsetState (3);
        return end (false);
    }

    // Copied out under the lock and compared after it is released. Without a second-line identity
    // they stay empty, so a device that reports hashes has both parts fetched.
    juce::String knownNetlistHash, knownSchematicHash;
    uint32_t knownSchematicSize = 0;
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* second = secondLineIdentity)
        {
            knownNetlistHash = second->VgetNetlistHash();
            knownSchematicHash = second->VgetSchematicHash();
            knownSchematicSize = second->VgetSchematicSize();
        }
    }

    // The netlist: always the whole buffer.
    if (force || held.firstHash != knownNetlistHash)
    {
        uint32_t capacity = 0;
        cachedNetlist->VgetNetlistBuffer (capacity);
        // The transfer goes into a block of its own and reaches the cached netlist only once it is
        // complete, so a broken transfer leaves the old netlist in place.
        juce::HeapBlock<uint8_t> block (capacity, true);
        if (capacity == 0 || ! service.VreadNetlistFromDevice (target.get(), block.get(), capacity)
            || ! cachedNetlist->VloadFromMemoryBuffer (block.get(), capacity))
            return unreadable ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Netlist Data from Device!");
        cachedNetlist->VbuildParameterIndex (capacity);
        // Made from the data received, not copied from the device's report. If the two differ, the
        // next check finds a mismatch and fetches the netlist again.
        const auto hash = cachedNetlist->VgenerateHash();
        if (writeCache)
        {
            keep ([&] (VBorelineDeviceID& second)
                  {
                      second.VsetNetlistHash (hash);
                      second.VsetNetlistSize (netlistInfoSize);
                  });
            // A failed write is only logged here, while for the schematic below it fails the
            // check.
            if (! cachedNetlist->VwriteToCacheFile())
                logBorelineDSP ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error writing Netlist to cache file!");
        }
    }

    // The schematic, sized by the device: a size no transfer can carry is refused
    // before anything is allocated for it.
    if (force || held.schematicSize != knownSchematicSize || held.schematicHash != knownSchematicHash)
    {
        if (held.schematicSize > maximumSchematicSize)
        {
            VUtility::VlogMessageString (1, "VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: schematic size "
                                                + juce::String ((juce::int64) held.schematicSize) + " is more than a transfer carries");
            return unreadable ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        }
        // Unlike the netlist, the schematic is read straight into the cache's own buffer, which is
        // first given the size the device reported.
        auto* data = cachedSchematic->VallocateDataBuffer (held.schematicSize);
        if (! service.VreadSchematicFromDevice (target.get(), data, held.schematicSize)
            || (writeCache && ! cachedSchematic->VwriteToCacheFile()))
            return unreadable ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        const auto hash = cachedSchematic->VgenerateHash();
        if (writeCache)
            keep ([&] (VBorelineDeviceID& second)
                  {
                      second.VsetSchematicHash (hash);
                      second.VsetSchematicSize (held.schematicSize);
                  });
    }

    // The presets.
    uint8_t states[numPresets];
    juce::String texts[numPresets], hashes[numPresets];
    // An entry that the request does not fill then counts as "no preset" instead of holding an
    // undefined value.
    std::fill (std::begin (states), std::end (states), (uint8_t) 0xFF);
    if (! service.VsendPresetInfoRequest (target.get(), states, texts, hashes))
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading preset info!");
        return end (false);
    }
    bool presetsChanged = false;
    // Each preset meets one of four cases: absent on the device, so a cached one is cleared; equal
    // hashes, so nothing is sent; a different hash, so its data is fetched; or present without a
    // hash, so the cached one is cleared.
    for (int n = 0; n < numPresets; ++n)
    {
        if (states[n] == 0xFF)
        {
            if (cachedPresets->VhasPreset (n))
            {
                cachedPresets->VclearPreset (n);
                presetsChanged = true;
            }
            continue;
        }
        if (hashes[n] == cachedPresets->VgetHash (n))
            continue;
        if (hashes[n].isNotEmpty())
        {
            uint32_t capacity = 0;
            // The block belongs to cachedPresets, so the read overwrites the preset in place. Its
            // hash has to be made again afterwards, or the next check would compare the old one.
            auto* block = cachedPresets->VgetEntirePresetBuffer (n, capacity);
            if (block == nullptr || ! service.VreadPresetFromDevice (target.get(), (uint16_t) n, block, capacity))
            {
                logBorelineDSP ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading preset data!");
                // Presets replaced before the failure still count: if preset 3 was fetched and
                // preset 7 fails, designChanged is sent although the check returns false.
                designChanged = designChanged || presetsChanged;
                return end (false);
            }
            cachedPresets->VgenerateHash (n);
        }
        else if (cachedPresets->VgetHash (n).isNotEmpty())
        {
            cachedPresets->VclearPreset (n);
        }
        presetsChanged = true;
    }
    if (presetsChanged && writeCache)
        cachedPresets->VwriteToCacheFile();
    {
        const juce::ScopedLock sl (identityLock);
        if (identity != nullptr)
        {
            // The list is rebuilt from nothing, so a preset that has gone from the device loses
            // its hash too. The hashes stored are those the device reported, and only for presets
            // the cache now holds.
            identity->VclearPresetHashes();
            for (int n = 0; n < numPresets; ++n)
                if (cachedPresets->VhasPreset (n) && hashes[n].isNotEmpty())
                    identity->VsetPresetHash (n, hashes[n]);
        }
    }
    designChanged = designChanged || presetsChanged;

    // Last, because the values carry no parameter IDs: they are matched by index against the
    // cached netlist, which has to be the device's current one by now.
    if (readValues && ! vreadDeviceCurrentValue())
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading or applying Current Value from Device!");
        return end (false);
    }
    return end (true);
}

//==============================================================================
bool VBorelineDSPDeviceProxy::vreadDeviceCurrentValue()
{
    return VDeviceDesignSteps::VreadCurrentValues (*this, valueReadBusy,
                                                   [this]
                                                   {
                                                       juce::HeapBlock<uint8_t> block (currentValueBlockSize, true);
                                                       auto target = vsecondLineTarget ("VBorelineDSPDeviceProxy->vreadDeviceCurrentValue");
                                                       // The order of the conditions matters: no request
                                                       // goes out without a target, and the block is
                                                       // applied only after a successful read.
                                                       return target != nullptr
                                                              && vborelineService()->VreadCurrentValuesFromDevice (target.get(), block.get())
                                                              && vapplyDeviceCurrentValueToDSPProxy (block.get(), currentValueBlockSize);
                                                   });
}

bool VBorelineDSPDeviceProxy::vapplyDeviceCurrentValueToDSPProxy (const uint8_t* block, size_t size)
{
    // Command 15 can arrive before any check or load has made the caches.
    vmakeCachedDesign();
    auto* manager = VDSPProxyManager::VgetInstance();
    if (manager == nullptr)
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy->vapplyDeviceCurrentValueToDSPProxy: Cannot obtian DSP Proxy manager");
        return false;
    }

    // The cached netlist may be rebuilt by a check on another worker meanwhile.
    const juce::ScopedLock dl (designLock);
    if (cachedNetlist->VgetModuleCount() == 0)
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy->vapplyDeviceCurrentValueToDSPProxy: Invalid Netlist Data");
        return false;
    }
    // Byte 0 has to be 0 for the block to be used; another value refuses the whole block before
    // any proxy is touched.
    if (block == nullptr || size < 1 || block[0] != 0)
    {
        logBorelineDSP ("VBorelineDSPDeviceProxy->vapplyDeviceCurrentValueToDSPProxy: Current Preset Value not enabled");
        return false;
    }

    const auto deviceID = VgetDeviceID();
    // Value i takes the four bytes from currentValueOffset + 4 * i, so value 3 starts 12 bytes
    // after value 0. The loop ends at the first index the netlist does not resolve or where the
    // block runs out, and both count as success.
    for (int i = 0; i < maximumCurrentValues; ++i)
    {
        const size_t at = currentValueOffset + 4 * (size_t) i;
        if (at + 4 > size)
            break;
        VDSPPeloraParameterID parameter;
        if (! cachedNetlist->VobtainParamIDFromIndex (i, parameter))
            break;
        // Big-endian and signed: FF FF FF FE gives -2. Each byte is widened to uint32_t before the
        // shift, so a high first byte is not shifted into the sign bit of an int.
        const auto value = (int32_t) (((uint32_t) block[at] << 24) | ((uint32_t) block[at + 1] << 16)
                                      | ((uint32_t) block[at + 2] << 8) | (uint32_t) block[at + 3]);
        // A parameter without a proxy is passed over and the loop goes on with the next one.
        if (attachedProxies.VobtainFor (*manager, deviceID, parameter))
            manager->VupdateProxyValue (parameter, value);
    }
    return true;
}

void VBorelineDSPDeviceProxy::vreleaseDSPProxies()
{
    attachedProxies.VreleaseAll();
}

//==============================================================================
void VBorelineDSPDeviceProxy::VnetworkTimerCallback()
{
    // The base runs first, so the countdown below is read after the base has handled this tick.
    VBorelineDeviceProxy::VnetworkTimerCallback();
    // The periodic read is issued as command 15, which ends in vreadDeviceCurrentValue like a
    // request from elsewhere.
    VDeviceDesignSteps::VcountPeriodicRead (periodicCounter, VgetOnlineCountdown() > 0, "VBorelineDSPDeviceProxy",
                                            [this] { return VprocessRemoteCommand (0, 15); });
}

//==============================================================================
void VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    // Noted before the move on the next line, after which newDefinition can no longer be asked.
    const bool given = newDefinition != nullptr;
    VBorelineDeviceProxy::VsetDeviceDefinitionCache (std::move (newDefinition));
    if (! given)
        return;
    // No upper limit is set on the core count here; vinitialiseNetlist falls back to one core if
    // the netlist refuses the number.
    const auto cores = VDeviceDesignSteps::VprocessorCores (VgetDeviceDefinitionCache().get(), std::numeric_limits<int>::max());
    const juce::ScopedLock dl (designLock);
    // A design already in memory is loaded again even without cache files, because it was set up
    // for the definition before this one.
    if (VhasCachedDesign() || VDeviceDesignSteps::VhasCacheFiles (VgetDeviceID()))
    {
        vloadCachedDesign (cores);
        return;
    }
    // No cache file: the load would find nothing and forget the identity's hashes,
    // which is done now; the empty copy is made when something needs it.
    {
        // Without a second-line identity there are no hashes to clear, and vloadCachedDesign would
        // stop at the same condition.
        const juce::ScopedLock sl (identityLock);
        if (secondLineIdentity == nullptr)
            return;
    }
    // Kept for vmakeCachedDesign, which passes the count on when the caches are made at last.
    pendingDesignCores = cores;
    vforgetDesignHash (true, true);
    vforgetDesignHash (false, true);
    // A list copied to a new PC brings thousands of such devices back at once: one
    // line, then one a gap with their count, in place of five a device.
    static VRepeatedLogLine missingCaches { 1 };
    missingCaches.Vlog ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: no local cache of device " + VgetDeviceName()
                        + ": its netlist and schematic hash values are cleared and its presets are empty");
}

// Fills the cached parts from their files and tests netlist and schematic against the identity's
// hashes. A part that is missing or does not match has its hash emptied, so the next check takes
// it from the device. The files never set the identity's hashes, they can only lose them.
void VBorelineDSPDeviceProxy::vloadCachedDesign (uint32_t coreCount)
{
    const juce::ScopedLock dl (designLock);
    // The count passed in replaces the remembered one, which is dropped before vmakeCachedDesign
    // could use it.
    pendingDesignCores = 0;
    vmakeCachedDesign();
    juce::String netlistHash, schematicHash;
    uint32_t schematicSize = 0;
    {
        const juce::ScopedLock sl (identityLock);
        auto* second = secondLineIdentity;
        if (second == nullptr)
            return;
        netlistHash = second->VgetNetlistHash();
        schematicHash = second->VgetSchematicHash();
        schematicSize = second->VgetSchematicSize();
    }
    const auto id = VgetDeviceID();

    // The header is set up before the file is read, so a netlist without a file still belongs to
    // this device.
    vinitialiseNetlist (coreCount);
    const bool netlistLoaded = cachedNetlist->VloadFromCacheFile();
    if (netlistLoaded)
        cachedNetlist->VbuildParameterIndex (cachedNetlist->VgetUsedSize());
    if (! netlistLoaded || cachedNetlist->VgenerateHash() != netlistHash)
        vforgetDesignHash (true);

    cachedSchematic->VsetSchematicInfo (id, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    // The size is compared as well as the hash, as vcheckDesign does with the device's report.
    // After a failed load the || skips both comparisons.
    if (! cachedSchematic->VloadFromCacheFile() || cachedSchematic->VgenerateHash() != schematicHash
        || cachedSchematic->VgetDataSize() != schematicSize)
        vforgetDesignHash (false);

    // A failed load is only logged: no identity hash has to be forgotten, since vcheckDesign
    // compares the presets one by one with the device's list.
    cachedPresets->VinitializePresets (id);
    if (! cachedPresets->VloadFromCacheFile())
        logBorelineDSP ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: Error loading preset local cache");
    // vcheckDesign compares these hashes with the device's; a preset without one would be fetched
    // again though its data is the same.
    cachedPresets->VgenerateAllHashes();
    // The 64-bit ID is passed in halves, the high one first: 0x0000000100000002 goes in as 1 and
    // 2.
    cachedThirdParty->VsetDeviceID ((uint32_t) (id >> 32), (uint32_t) id);
}

//==============================================================================
void VBorelineDSPDeviceProxy::VgetDesignHashes (juce::String& netlistHash, juce::String& schematicHash) const
{
    // Both hashes are read under one lock, so no change can fall between them as it could between
    // two calls of the single getters.
    const juce::ScopedLock sl (identityLock);
    auto* second = secondLineIdentity;
    netlistHash = second != nullptr ? second->VgetNetlistHash() : juce::String();
    schematicHash = second != nullptr ? second->VgetSchematicHash() : juce::String();
}

bool VBorelineDSPDeviceProxy::VcopyCachedSchematic (juce::MemoryBlock& data, juce::String& text)
{
    if (! VhasCachedDesign())
    {
        // Made here, unless a design operation holds the lock: a reader never waits.
        const juce::ScopedTryLock sl (designLock);
        if (! sl.isLocked())
            return false;
        vmakeCachedDesign();
    }
    // The try-lock above has been released by now; the helper is given designLock to make its own
    // attempt.
    return VDeviceDesignSteps::VcopySchematicUnlessBusy (designLock, *cachedSchematic, data, text);
}

bool VBorelineDSPDeviceProxy::VcopyCachedDesign (VCachedDesignCopy& copy)
{
    // Emptied first, so a refused copy does not leave the values of an earlier call behind.
    copy = {};
    const juce::ScopedTryLock sl (designLock);
    if (sl.isLocked())
        vmakeCachedDesign();
    // The lock is tested first, so the cached parts are not looked at while another thread holds
    // it.
    if (! sl.isLocked() || cachedNetlist->VgetUsedSize() == 0
        || ! VDeviceDesignSteps::VcopySchematic (*cachedSchematic, copy.schematic, copy.schematicText))
        return false;

    // Every parameter the netlist lists, with the value each preset stored for it.
    for (int index = 0; index < (int) VDSPBorelineNetlist::maxParameterEntries; ++index)
    {
        VDSPPeloraParameterID id;
        if (! cachedNetlist->VobtainParamIDFromIndex (index, id))
            break;
        for (int preset = 0; preset < numPresets; ++preset)
        {
            int32_t value = 0;
            // A preset that stores no value for the parameter adds no entry. The list runs by
            // parameter, then by preset: two parameters stored in presets 0 and 1 give the first
            // one's two values, then the second one's.
            if (cachedPresets->VgetPresetDataValue (preset, index, value))
                copy.presetValues.push_back (VDeviceDesignSteps::VpresetValue (preset, id, value));
        }
    }
    return true;
}
