/*
 * Loads a configuration and its schematic into a mini panel and reads them back into two cached
 * objects, which serve as the proof that the load took. A remote command enters the load, which
 * sends both blocks, runs the online check and compares the hashes of the cached pair with those
 * it sent. The check asks the device for its block sizes and passes them, with two reader
 * callbacks, to the step that fills the cache. Load and check share the cached pair under
 * designLock, while the identity's design information is touched under identityLock.
 */
#include "devices/boreline/VBorelineMiniDeviceProxy.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
const juce::String miniLoadOrigin ("VBorelineMiniDeviceProxy::vloadDeviceMiniPanelConfig: ");
const juce::String miniCheckOrigin ("VBorelineMiniDeviceProxy::vcheckMiniDeviceOnlineAction: ");

void logMiniPanel (const juce::String& text) { VUtility::VlogMessageString (1, text); }
} // namespace

VBorelineMiniDeviceProxy::VBorelineMiniDeviceProxy (VDeviceID* newIdentity)
    : VBorelineDeviceProxy (newIdentity),
      cachedConfig (std::make_unique<VBorelineMiniPanelConfig>()),
      cachedSchematic (std::make_unique<VDSPPeloraSchematic>())
{
    vsetClassKind (300003, VDeviceFamily::none, VDeviceCapability::panel);
    const auto id = VgetDeviceID();
    // The ID has to be set before the load, because the cache file is named after the device ID.
    cachedConfig->VsetDeviceID (id);
    const bool loaded = cachedConfig->VloadFromCacheFile();
    const auto cacheHash = cachedConfig->VgenerateHash();
    juce::String netlistHash;
    {
        // The identity's netlist hash holds the configuration hash for this panel, as the load
        // stores it there, so it can be compared with the cache file's hash.
        const juce::ScopedLock sl (identityLock);
        if (auto* second = secondLineIdentity)
            netlistHash = second->VgetNetlistHash();
    }
    // A mismatch is only logged; the cached configuration stays in place until an online check
    // reads the device's own.
    if (! loaded || cacheHash != netlistHash)
    {
        logMiniPanel ("VBorelineMiniDeviceProxy::VBorelineMiniDeviceProxy: panel mini local cache and hash mismatch");
        logMiniPanel ("Cache File Hash:" + cacheHash);
        logMiniPanel ("DeviceID Hash:" + netlistHash);
    }
    cachedSchematic->VsetSchematicInfo (id, {}, VDSPPeloraSchematic::defaultSchematicNumber);
}

VBorelineMiniDeviceProxy::~VBorelineMiniDeviceProxy() = default;

bool VBorelineMiniDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    const auto loaded = vrunTwoObjectLoad<VBorelineMiniPanelConfig, VDSPPeloraSchematic> (
        command, args, 18, 4, [this, &args] (auto* config, auto* schematic)
        { return vloadDeviceMiniPanelConfig (config, schematic, args.getReference (2).toString(), (bool) args.getReference (3)); });
    // An empty result means the command was not the load, and the other handlers get their turn. A
    // load that ran and failed answers false here and is not passed on.
    return loaded ? *loaded : vperformPlainOnlineCommand (command, args) || VBorelineDeviceProxy::VperformRemoteCommand (command, args);
}

//==============================================================================
bool VBorelineMiniDeviceProxy::vloadDeviceMiniPanelConfig (VBorelineMiniPanelConfig* config, VDSPPeloraSchematic* schematic,
                                                           const juce::String& deviceName, bool force)
{
    if (config == nullptr || schematic == nullptr)
    {
        logMiniPanel (miniLoadOrigin + "Null panel config passed in!");
        return false;
    }
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
    {
        logMiniPanel ("VBorelineMiniDeviceProxy::vloadDevicePanelConfig: Invalid Device ID object");
        return false;
    }
    // The reference below points into what serviceHold holds, so serviceHold must stay in scope as
    // long as the service is used.
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    const juce::ScopedLock dl (designLock);

    // The configuration travels and is recorded in whole kilobytes.
    int32_t roundedSize = 0;
    const uint8_t* configData = config->VgetData (roundedSize);
    // A negative size becomes 0 before the cast; -1 would otherwise turn into 4294967295, the
    // value that stands for an empty block.
    const auto transferSize = (uint32_t) juce::jmax (0, roundedSize);
    // A hash already present is taken as it is and generated only when empty, so whoever changes
    // the data must also renew the hash.
    const auto configHash = config->VgetHash().isNotEmpty() ? config->VgetHash() : config->VgenerateHash();
    const uint32_t schematicSize = schematic->VgetDataSize();
    const auto schematicHash = schematic->VgetHash().isNotEmpty() ? schematic->VgetHash() : schematic->VgenerateHash();

    if (! force)
    {
        uint32_t deviceConfigSize = 0, deviceSchematicSize = 0;
        juce::String deviceConfigHash, deviceSchematicHash;
        if (! service.VsendNetlistInfoRequest (target.get(), deviceConfigSize, deviceConfigHash)
            || ! service.VsendSchematicInfoRequest (target.get(), deviceSchematicSize, deviceSchematicHash))
        {
            logMiniPanel (miniLoadOrigin + "error reading Config or Schematic info!");
            return false;
        }
        // All four values must match. If the device reports the same 2048 bytes and hash for the
        // configuration but another schematic hash, both blocks are sent again. A full match
        // returns before the name request and the reset, so a new name alone is not sent without
        // the force flag.
        if (deviceConfigSize == transferSize && deviceConfigHash == configHash && deviceSchematicSize == schematicSize
            && deviceSchematicHash == schematicHash)
        {
            VUtility::VlogMessage (3, "VBorelineDSPDeviceProxy->vloadDeviceMiniPanelConfig: No need to load same config to device. Return.");
            return true;
        }
    }

    VsetProgressSteps (4, 0);
    VsetLoading (true);
    // For failures while the loading flag is set; the later exits return directly because the flag
    // has been cleared by then.
    const auto fail = [this] (const juce::String& text)
    {
        logMiniPanel (miniLoadOrigin + text);
        VsetLoading (false);
        return false;
    };

    // The order matters: both information records are first set to size 0, then the data goes out,
    // and the real sizes and hashes follow last. The first failure stops the chain, so a load that
    // breaks off midway never announces the new design as complete.
    if (! service.VloadNetlistInfoToDevice (target.get(), 0, {}) || ! service.VloadSchematicInfoToDevice (target.get(), 0, {})
        || ! service.VloadPanelMiniToDevice (target.get(), configData, transferSize)
        || ! service.VloadSchematicToDevice (target.get(), schematic->VgetData(), schematicSize)
        || ! service.VloadNetlistInfoToDevice (target.get(), transferSize, configHash)
        || ! service.VloadSchematicInfoToDevice (target.get(), schematicSize, schematicHash))
        return fail ("error updating device Panel Config!");

    // The check can answer true without reading anything when it could not start, so its result
    // alone is not enough and the hashes are compared too. It takes designLock again on this
    // thread, which works because the lock is recursive.
    if (! vcheckMiniDeviceOnlineAction() || cachedConfig->VgetHash() != configHash
        || cachedSchematic->VgetHash() != schematicHash)
        return fail ("error reading device Panel Config!");

    VsetLoading (false);
    // By now the device holds the new design; a failure here leaves the identity unchanged and
    // skips the name and the reset.
    if (! cachedConfig->VwriteToCacheFile() || ! cachedSchematic->VwriteToCacheFile())
    {
        logMiniPanel ("VBorelineMiniDeviceProxy->vloadDeviceMiniPanelConfig: error saving config to cache file!");
        return false;
    }

    {
        // The lock covers just the identity update and is released before the message and the
        // network requests that follow.
        const juce::ScopedLock sl (identityLock);
        if (auto* second = secondLineIdentity)
        {
            second->VsetNetlistHash (configHash);
            second->VsetNetlistSize (transferSize);
            second->VsetSchematicHash (schematicHash);
            second->VsetSchematicSize (cachedSchematic->VgetDataSize());
        }
    }
    VsendProxyActionMessage (VProxyAction::designChanged);

    if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
    {
        logMiniPanel (miniLoadOrigin + "error setting device name!");
        return false;
    }
    // The reset comes last, once the name has been accepted. A false from either request does not
    // undo the recorded design.
    if (! service.VsendRemoteResetRequest (target.get(), 0, false))
    {
        logMiniPanel (miniLoadOrigin + "error remote reset device!");
        return false;
    }
    return true;
}

//==============================================================================
bool VBorelineMiniDeviceProxy::vcheckMiniDeviceOnlineAction()
{
    const juce::ScopedLock dl (designLock);
    // This exit skips vendOnlineCheckProcess because this call started no check. Every return
    // after it goes through end, which keeps start and end paired.
    if (! vstartOnlineCheckProcess())
        return true;
    const auto end = [this] (bool result)
    {
        vendOnlineCheckProcess();
        return result;
    };

    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
    {
        logMiniPanel (miniCheckOrigin + "Invalid Device ID object");
        return end (false);
    }
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    // An address that answers for its bound of confirmed devices is not asked for another.
    if (! VmayConfirm())
        return end (false);

    HeldBlocks held;
    if (! vreadHeldBlocks (target.get(), held))
    {
        logMiniPanel (miniCheckOrigin + "error reading Config or Schematic info!");
        return end (false);
    }
    // The device answered over TCP what only a real unit answers.
    if (! VmarkConfirmed())
        return end (false);
    // One empty block is enough to stop. This test must come before the size limits, or 0xFFFFFFFF
    // would be logged as an oversized configuration instead of setting sync state 3.
    if (held.firstSize == emptyBlockSize || held.schematicSize == emptyBlockSize)
    {
        VUtility::VlogMessageString (3, miniCheckOrigin + "Empty Config and Schematic");
        if (VgetSyncState() != 3)
            VsetSyncState (3);
        return end (false);
    }

    // The callbacks capture the raw device pointer and the service by reference; they run inside
    // this call, while target and serviceHold are still alive.
    const auto* device = target.get();
    return end (vtakeDeviceMiniDesign (
        held.firstSize, held.schematicSize,
        [&service, device] (uint8_t* buffer, uint32_t size) { return service.VreadPanelMiniFromDevice (device, buffer, size); },
        [&service, device] (uint8_t* buffer, uint32_t size) { return service.VreadSchematicFromDevice (device, buffer, size); }));
}

// Sizes are checked before each block is touched, the configuration first. After a false the
// cached pair may be partly replaced, so callers must not treat it as the device's design.
bool VBorelineMiniDeviceProxy::vtakeDeviceMiniDesign (uint32_t configSize, uint32_t schematicSize, const BlockReader& readConfig,
                                                      const BlockReader& readSchematic)
{
    // The configuration area holds 15360 bytes: a device reporting more fails the
    // read before a byte is taken.
    if (configSize > (uint32_t) VBorelineMiniPanelConfig::dataAreaSize)
    {
        logMiniPanel (miniCheckOrigin + "configuration size " + juce::String ((juce::int64) configSize)
                      + " is more than the panel holds");
        logMiniPanel (miniCheckOrigin + "error reading Config Data from Device!");
        return false;
    }
    // Reached only with an accepted size, so a refused one leaves the previous configuration
    // alone. A read that fails after this does not bring it back.
    cachedConfig->VresetData();
    if (! readConfig || ! readConfig (cachedConfig->VgetDataArea(), configSize))
    {
        logMiniPanel (miniCheckOrigin + "error reading Config Data from Device!");
        return false;
    }
    // The size is set only after the whole read succeeded and before the hash is generated; the
    // load later compares that hash with the one it sent.
    cachedConfig->VsetDataSize ((int32_t) configSize);
    cachedConfig->VgenerateHash();

    // The schematic is sized by the device: nothing is allocated for a size no
    // transfer can carry.
    if (schematicSize > VBorelineDSPDeviceProxy::maximumSchematicSize)
    {
        logMiniPanel (miniCheckOrigin + "schematic size " + juce::String ((juce::int64) schematicSize)
                      + " is more than a transfer carries");
        logMiniPanel ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        return false;
    }
    auto* data = cachedSchematic->VallocateDataBuffer (schematicSize);
    // A null buffer is accepted only for size 0, and the reader is still called then. An empty
    // reader counts as a failed read, since calling it would throw.
    if ((data == nullptr && schematicSize > 0) || ! readSchematic || ! readSchematic (data, schematicSize))
    {
        logMiniPanel ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!");
        return false;
    }
    cachedSchematic->VgenerateHash();
    return true;
}
