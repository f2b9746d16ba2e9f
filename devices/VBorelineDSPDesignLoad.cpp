// The second-line DSP proxy's design load: netlist and schematic (unless the device
// holds them), the changed presets and the third-party configuration, verified by
// reading them back, then mask, name, initialise, run and the current values.
#include "devices/VBorelineDSPDeviceProxy.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "devices/VBorelineService.h"
#include "devices/VDeviceDesignSteps.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
const juce::String designLoadOrigin ("VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: ");
} // namespace

// Compares hashes to decide what has to travel, sends only that, reads it back into the cached
// copies and compares again. Mask, name, initialise and the read of current values run on every
// call that gets that far, even when nothing was transferred. Returns false at the first failing
// step; steps already done on the device are not undone.
bool VBorelineDSPDeviceProxy::vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                                                  VDSPPeloraSchematic* schematic,
                                                                  VDSPPelora3rdPartyControlConfig* thirdParty,
                                                                  const juce::String& deviceName, bool force)
{
    // Logs and returns false but leaves the loading flag alone, unlike fail below, which also
    // clears it. An exit taken after VsetLoading (true) and before the values are read needs fail.
    const auto refuse = [] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, designLoadOrigin + text);
        return false;
    };
    const auto fail = [this] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, designLoadOrigin + text);
        VsetLoading (false);
        return false;
    };

    // 1. What is to be loaded, and to whom.
    if (netlist == nullptr || presets == nullptr || schematic == nullptr || thirdParty == nullptr)
        return refuse ("Null netlist, preset, schematic or config passed in!");
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
        return refuse ("Invalid Device ID object");

    // Held until the function returns, so the cached copies compared early on are the ones
    // refilled and verified later under the same lock.
    const juce::ScopedLock dl (designLock);
    auto& service = vborelineService();

    // 2. The new design.
    uint32_t netlistSize = 0;
    // netlistSize receives the used length and serves only the transfer; the information record
    // and the identity get netlistInfoSize instead.
    const uint8_t* netlistData = netlist->VgetUsedNetlistBuffer (netlistSize);
    // A hash already stored is taken as it stands; only an empty one is computed here. The
    // schematic follows the same rule.
    const auto newNetlistHash = netlist->VgetHash().isNotEmpty() ? netlist->VgetHash() : netlist->VgenerateHash();
    const uint32_t schematicSize = schematic->VgetDataSize();
    const auto newSchematicHash = schematic->VgetHash().isNotEmpty() ? schematic->VgetHash() : schematic->VgenerateHash();

    // 3. Does the device hold this netlist and schematic already?
    bool loadNetlist = force;
    // With force the device is not asked at all, so an unreadable information record cannot stop a
    // forced load.
    if (! force)
    {
        uint32_t deviceNetlistSize = 0, deviceSchematicSize = 0;
        juce::String deviceNetlistHash, deviceSchematicHash;
        if (! service.VsendNetlistInfoRequest (target.get(), deviceNetlistSize, deviceNetlistHash)
            || ! service.VsendSchematicInfoRequest (target.get(), deviceSchematicSize, deviceSchematicHash))
            return refuse ("error reading Netlist or Schematic info!");
        // Netlist and schematic travel as a pair: one difference in either hash or in the
        // schematic size reloads both. The netlist size read from the device takes no part in the
        // decision.
        loadNetlist = ! (deviceNetlistHash == newNetlistHash && deviceSchematicSize == schematicSize
                         && deviceSchematicHash == newSchematicHash);
        if (! loadNetlist)
            VUtility::VlogMessageString (3, designLoadOrigin + "No need to load same netlist to device. Return.");
    }

    // 4. The presets that changed, and the mask.
    presets->VgenerateAllHashes();
    uint8_t mask[numPresets];
    bool changed[numPresets] {};
    int changedCount = 0;
    for (int n = 0; n < numPresets; ++n)
    {
        // The count is tested first, so VhasPreset is asked only for numbers below it. A number
        // the design does not hold gets mask 0xFF and is never sent.
        const bool held = n < presets->VgetPresetCount() && presets->VhasPreset (n);
        mask[n] = held ? 0x00 : 0xFF;
        // The comparison is with the cached copy, not with the device, and force does not alter
        // it.
        changed[n] = held && presets->VgetHash (n) != cachedPresets->VgetHash (n);
        if (changed[n])
            ++changedCount;
    }

    // 5. The configuration goes when it holds records.
    const bool loadThirdParty = thirdParty->VgetConfigCount() != 0;

    // A forced load always enters this block, because force sets loadNetlist. An unchanged design
    // without configuration records skips it.
    const bool anything = loadNetlist || changedCount > 0 || loadThirdParty;
    if (anything)
    {
        // 7. Progress over every transfer and its read back.
        VsetProgressSteps (2 * (2 * (loadNetlist ? 1 : 0) + changedCount + (loadThirdParty ? 1 : 0)) + 1, 0);
        VsetLoading (true);

        // 8. Netlist and schematic, their information records cleared first.
        if (loadNetlist)
        {
            // The order matters: the records are emptied first and get the new hashes only after
            // both data blocks have gone over. A transfer broken off in between leaves an empty
            // hash, which does not match the new one, so the next call loads again. The || chain
            // stops at the first failure.
            if (! service.VloadNetlistInfoToDevice (target.get(), 0, {})
                || ! service.VloadSchematicInfoToDevice (target.get(), 0, {})
                || ! service.VloadNetlistToDevice (target.get(), netlistData, netlistSize)
                || ! service.VloadSchematicToDevice (target.get(), schematic->VgetData(), schematicSize)
                || ! service.VloadNetlistInfoToDevice (target.get(), netlistInfoSize, newNetlistHash)
                || ! service.VloadSchematicInfoToDevice (target.get(), schematicSize, newSchematicHash))
                return fail ("error updating device Netlist/Schematic!");
        }

        // 9. The changed presets, in number order.
        const int unsent = VDeviceDesignSteps::VsendPresets (
            *presets, numPresets, [&changed] (int n) { return changed[n]; },
            [&] (int n, const uint8_t* data, uint32_t size)
            { return service.VloadPresetToDevice (target.get(), (uint16_t) n, data, size); });
        // VsendPresets gives the number of the preset that failed, so 0 is a failure too and only
        // a negative result means success.
        if (unsent >= 0)
            return fail ("error loading preset data for Preset ID:" + juce::String (unsent));

        // 10. The configuration, whole.
        uint32_t thirdPartySize = 0;
        const auto* thirdPartyData = thirdParty->VgetConfigBuffer (thirdPartySize);
        if (loadThirdParty && thirdPartyData != nullptr && thirdPartySize > 0
            && ! service.Vload3rdPartyConfigToDevice (target.get(), thirdPartyData, thirdPartySize))
            return fail ("error updating device 3rd Party Config!");

        // 11. Read back and verify.
        if (loadNetlist)
            cachedNetlist->VinitializeNetlistHeader (VgetDeviceID(), 1);
        // The hashes are compared even when no netlist was sent, so the cached copies must match
        // the new design in that case as well.
        if (! vcheckDSPDeviceOnlineAction (loadNetlist, false, false) || cachedNetlist->VgetHash() != newNetlistHash
            || cachedSchematic->VgetHash() != newSchematicHash)
            return fail ("Netlist verification error");

        // The read back may have replaced preset data, so the hashes are renewed before they are
        // compared.
        cachedPresets->VgenerateAllHashes();
        // Covers every held preset, not just the changed ones.
        const int unverified = VDeviceDesignSteps::VfindUnverifiedPreset (*presets, *cachedPresets, numPresets,
                                                                        [&mask] (int n) { return mask[n] == 0x00; });
        if (unverified >= 0)
            return fail ("Preset:" + juce::String (unverified) + " verification error!");

        if (loadThirdParty)
        {
            uint32_t capacity = 0;
            // Called only for the size; the returned pointer is not needed.
            cachedThirdParty->VgetConfigBuffer (capacity);
            juce::HeapBlock<uint8_t> block (capacity, true);
            if (capacity == 0 || ! service.Vread3rdPartyConfigFromDevice (target.get(), block.get(), capacity)
                || ! cachedThirdParty->VloadFromMemoryBuffer (block.get(), capacity)
                || cachedThirdParty->VgenerateHash() != thirdParty->VgenerateHash())
                return fail ("3rd party config verification error!");
        }

        // 12. Cache files, then the identity.
        if (! VDeviceDesignSteps::VwriteCacheFiles (*cachedNetlist, cachedSchematic.get(), cachedPresets.get(),
                                                  *cachedThirdParty))
            return fail ("error saving netlist, schematic, preset or 3rd party config to cache file!");
        {
            // The inner scope releases identityLock before the action message goes out. An
            // identity of another class, or none, is left as it is.
            const juce::ScopedLock sl (identityLock);
            if (auto* second = dynamic_cast<VBorelineDeviceID*> (identity.get()))
            {
                second->VsetNetlistHash (newNetlistHash);
                second->VsetNetlistSize (netlistInfoSize);
                second->VsetSchematicHash (newSchematicHash);
                second->VsetSchematicSize (cachedSchematic->VgetDataSize());
            }
        }
        VsendProxyActionMessage (VProxyAction::designChanged);
    }

    // 13 to 16. Mask, name, initialise, run.
    if (! service.VloadPresetMaskToDevice (target.get(), mask))
        return fail ("error loading preset mask");
    if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
        return fail ("error setting device name!");
    if (! service.VsendDeviceInitializeRequest (target.get()))
        return fail ("error initializing device!");
    // Only a newly loaded netlist is started; a change of presets or configuration alone ends with
    // the initialise request.
    if (loadNetlist && ! service.VsendDeviceNetlistRunRequest (target.get()))
        return fail ("error issuing netlist run command to device!");

    // 17. The values the new design starts with.
    if (! vreadDeviceCurrentValue())
        return refuse ("error reading back current value from device!");

    // Reached only after every step has succeeded, so a failed load does not set this state here.
    vsetState (1);
    return true;
}
