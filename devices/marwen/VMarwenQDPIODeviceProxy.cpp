/*
 * Proxy for the wall-panel I/O devices of the first line, built on the DSP proxy. A small table
 * maps a model name to its embedded default design and to the settings block it has; setting a
 * definition builds that default design and its hashes. The online check compares the device's
 * netlist hash with the one kept in the identity, fetches a changed netlist, and puts the default
 * back on an empty device. Design loads and firmware uploads are reduced versions of the DSP
 * proxy's work. `identityLock` guards the identity's fields and `defaultDesignLock` the default
 * design, and neither is held in this code during a service call.
 */
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenDSPDesignLoad.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "devices/marwen/VMarwenService.h"
#include "firmware/VMarwenFirmware.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
// One row of the model table. The three flags decide which settings block the online check reads:
// `bluetooth` leads to command 41, `usb` to 42 and `amplifier` to 44.
struct WallPanelIOModel
{
    const char* name;
    const char* netlistResource;
    const char* schematicResource;
    bool bluetooth, usb, amplifier;
};

// A new model needs a row here, otherwise it gets no default design and no settings reads.
// QDP-IO-XLR has all flags false, so its check reads no settings block.
const WallPanelIOModel wallPanelIOModels[] = {
    { "QDP-IO-XLR", "ZuvXLR_Netlist_dat", "ZuvXLR_Schematic_xml", false, false, false },
    { "QDP-IO-USB", "ZuvUSB_Netlist_dat", "ZuvUSB_Schematic_xml", false, true, false },
    { "QDP-IO-BT", "ZuvBT_Netlist_dat", "ZuvBT_Schematic_xml", true, false, false },
    { "TOVIL-AMP", "TovilAmp_Netlist_dat", "TovilAmp_Schematic_xml", false, false, true },
};

// The match is exact and case-sensitive. The result points into the static table, so it stays
// valid and is never owned by the caller; null means an unknown model.
const WallPanelIOModel* findWallPanelIOModel (const juce::String& name)
{
    for (const auto& model : wallPanelIOModels)
        if (name == model.name)
            return &model;
    return nullptr;
}

const juce::String qdpioCheckOrigin ("VMarwenQDPIODeviceProxy->vcheckDSPDeviceOnlineAction: ");
const juce::String qdpioLoadOrigin ("VMarwenQDPIODeviceProxy->vloadDeviceNetlistPresetSchematic: ");
const juce::String qdpioReloadOrigin ("VMarwenQDPIODeviceProxy->vreloadDefaultNetlistSchematic: ");
const juce::String qdpioFirmwareOrigin ("VMarwenQDPIODeviceProxy::vloadDeviceFirmware: ");

void logWallPanelIO (const juce::String& text, int level = 1) { VUtility::VlogMessageString (level, text); }
} // namespace

VMarwenQDPIODeviceProxy::VMarwenQDPIODeviceProxy (VDeviceID* newIdentity)
    : VMarwenDSPDeviceProxy (newIdentity)
{
    // 300013 is also the first number of the "Marwen QDP_IO" row in the family's table of kinds.
    vsetClassKind (300013, VDeviceFamily::none, VDeviceCapability::wallPanelIO);
}

VMarwenQDPIODeviceProxy::~VMarwenQDPIODeviceProxy() = default;

// On an unknown model both strings are left as the caller passed them, so test the result before
// using them.
bool VMarwenQDPIODeviceProxy::VgetDefaultDesignResources (const juce::String& modelName, juce::String& netlistResource,
                                                          juce::String& schematicResource)
{
    const auto* model = findWallPanelIOModel (modelName);
    if (model == nullptr)
        return false;
    netlistResource = model->netlistResource;
    schematicResource = model->schematicResource;
    return true;
}

// Returns a copy taken under the lock, so the hashes and sizes in it belong to one design. The
// four getters below each take their own copy; two calls in a row may therefore straddle a change
// of definition.
VMarwenQDPIODeviceProxy::DefaultDesignInfo VMarwenQDPIODeviceProxy::vdefaultInfo() const
{
    const juce::ScopedLock sl (defaultDesignLock);
    return defaultInfo;
}

juce::String VMarwenQDPIODeviceProxy::VgetDefaultNetlistHash() const   { return vdefaultInfo().netlistHash; }
juce::String VMarwenQDPIODeviceProxy::VgetDefaultSchematicHash() const { return vdefaultInfo().schematicHash; }
uint32_t VMarwenQDPIODeviceProxy::VgetDefaultNetlistSize() const       { return vdefaultInfo().netlistSize; }
uint32_t VMarwenQDPIODeviceProxy::VgetDefaultSchematicSize() const     { return vdefaultInfo().schematicSize; }

//==============================================================================
bool VMarwenQDPIODeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    // The settings commands count only without arguments. With an argument, 41, 42 and 44 go on to
    // the DSP proxy like any other command.
    if (arguments.isEmpty() && (command == 41 || command == 42 || command == 44))
        return vreadSettings (command);
    if (arguments.size() == 1 && command == 24)
    {
        // Only a first-line firmware object is a USB load; anything else is no work.
        auto* firmware = dynamic_cast<VPeloraFirmware*> (arguments.getReference (0).getObject());
        if (firmware == nullptr || firmware->VgetFirmwareType() != VPeloraFirmware::firmwareTypeMarwenVfw)
            return true;
        return vloadDeviceUSBFirmware (arguments.getReference (0));
    }
    return VMarwenDSPDeviceProxy::VperformRemoteCommand (command, arguments);
}

// Shared by the remote commands and the online check. Anything other than 41 or 42 reads the
// amplifier block, so callers must pass only 41, 42 or 44.
bool VMarwenQDPIODeviceProxy::vreadSettings (int32_t command)
{
    // One settings block of the model: read over the service, kept in the identity.
    const auto readInto = [this] (auto info, bool (VMarwenService::*reader) (VDeviceID*, decltype (info)&),
                                  void (VMarwenDeviceID::*keep) (const decltype (info)&), const char* what)
    {
        // The reader fills `info`, the lambda's own copy, so a failed read leaves the block in the
        // identity as it was. The service call runs without the identity lock, which is then held
        // just for the store.
        auto* device = firstLineIdentity;
        if (device == nullptr || ! ((*vservice()).*reader) (device, info))
        {
            logWallPanelIO (juce::String ("VMarwenQDPIODeviceProxy->VperformRemoteCommand: Error reading device ") + what);
            return false;
        }
        {
            const juce::ScopedLock sl (identityLock);
            (device->*keep) (info);
        }
        // Sent after the inner scope has released the lock, so listeners can take it themselves.
        VsendProxyActionMessage (VProxyAction::stateWordChanged);
        return true;
    };
    if (command == 41)
        return readInto (VMarwenDeviceID::BluetoothInfo(), &VMarwenService::VreadDeviceBluetoothInfo,
                         &VMarwenDeviceID::VsetBluetoothInfo, "bluetooth info");
    if (command == 42)
        return readInto (VMarwenDeviceID::USBInfo(), &VMarwenService::VreadDeviceUSBInfo, &VMarwenDeviceID::VsetUSBInfo,
                         "usb info");
    return readInto (VMarwenDeviceID::AmplifierInfo(), &VMarwenService::VreadDeviceAmpInfo,
                     &VMarwenDeviceID::VsetAmplifierInfo, "Amp info");
}

//==============================================================================
void VMarwenQDPIODeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    // Must be noted before the next line moves the pointer away; afterwards `newDefinition` no
    // longer tells whether a definition was given.
    const bool given = newDefinition != nullptr;
    VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache (std::move (newDefinition));

    if (firstLineIdentity == nullptr)
        return;
    // The identity's own model name: the definition's description is no key of the table.
    const auto modelName = VDeviceProxy::VgetDeviceModelName();
    const auto deviceID = VgetDeviceID();

    // Cleared before the lookup, so that a device whose name is not in the table keeps no flag
    // from an earlier model.
    bluetoothModel = false;
    usbModel = false;
    amplifierModel = false;
    const auto* model = findWallPanelIOModel (modelName);
    if (model == nullptr)
    {
        logWallPanelIO ("VMarwenQDPIODeviceProxy->VMarwenQDPIODeviceProxy: Unexpected model name : " + modelName);
        const juce::ScopedLock sl (defaultDesignLock);
        // Empty hashes and zero sizes are enough to disable the default design:
        // `vgetDefaultNetlist` tests them before it touches the netlist object, which may still be
        // the earlier one.
        defaultInfo = {};
        return;
    }
    bluetoothModel = model->bluetooth;
    usbModel = model->usb;
    amplifierModel = model->amplifier;
    // Without a definition the model flags are still updated, but the default design built earlier
    // stays in place.
    if (! given)
        return;

    const uint32_t cores = VDeviceDesignSteps::VprocessorCores (VgetDeviceDefinitionCache().get(), 2);

    // Built aside and put in place whole, so that a check running meanwhile sees the
    // old design or the new one.
    auto netlist = std::make_unique<VDSPMarwenNetlist>();
    juce::String netlistHash;
    uint32_t netlistSize = 0;
    netlist->VinitializeNetlistHeader (deviceID, cores);
    const auto netlistData = VUtility::VgetEmbeddedResourceData (model->netlistResource);
    // If the resource does not load, the hash stays empty and the size 0. The netlist object is
    // still put in place below, but `vgetDefaultNetlist` then refuses it and the online check does
    // not try to restore it.
    if (netlist->VloadFromMemoryBuffer (netlistData.getData(), (uint32_t) netlistData.getSize()))
    {
        netlistHash = netlist->VgenerateHash();
        netlistSize = (uint32_t) netlistData.getSize();
    }

    auto schematic = std::make_unique<VDSPPeloraSchematic>();
    schematic->VsetSchematicInfo (deviceID, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    const auto schematicData = VUtility::VgetEmbeddedResourceData (model->schematicResource);
    schematic->VsetData (schematicData.getData(), (uint32_t) schematicData.getSize());
    // A missing schematic gives an empty hash rather than the hash of no data.
    const auto schematicHash = schematicData.isEmpty() ? juce::String() : schematic->VgenerateHash();

    // Loading and hashing are done by now, so the lock covers only the exchange. Objects and info
    // must change under the same lock, or a reader could pair one design's bytes with another's
    // hash.
    const juce::ScopedLock sl (defaultDesignLock);
    defaultNetlist = std::move (netlist);
    defaultSchematic = std::move (schematic);
    defaultInfo = { netlistHash, schematicHash, netlistSize, (uint32_t) schematicData.getSize() };
}

// Copies the bytes out under the lock, because a new definition may replace the netlist object at
// any moment after it is released. On false neither output has been changed.
bool VMarwenQDPIODeviceProxy::vgetDefaultNetlist (juce::MemoryBlock& bytes, juce::String& hash) const
{
    const juce::ScopedLock sl (defaultDesignLock);
    if (defaultNetlist == nullptr || defaultInfo.netlistSize == 0 || defaultInfo.netlistHash.isEmpty())
        return false;
    uint32_t size = 0;
    const auto* data = defaultNetlist->VgetUsedNetlistBuffer (size);
    bytes.replaceAll (data, size);
    hash = defaultInfo.netlistHash;
    return true;
}

//==============================================================================
bool VMarwenQDPIODeviceProxy::vreloadDefaultNetlistSchematic()
{
    // Sends the default netlist, records it in the identity and then asks the device to run it.
    // True means that the run request went out as well; each path after the loading flag is set
    // clears it again.
    auto* device = firstLineIdentity;
    if (device == nullptr)
    {
        logWallPanelIO (qdpioReloadOrigin + "Invalid Device ID object");
        return false;
    }
    juce::MemoryBlock netlist;
    juce::String netlistHash;
    const bool haveNetlist = vgetDefaultNetlist (netlist, netlistHash);
    const auto defaults = vdefaultInfo();

    // Keeps the current total and sets the count back to 0.
    VsetProgressSteps (VgetProgressTotal(), 0);
    VsetLoading (true);
    // With no default netlist the condition ends here and nothing is sent. The schematic's bytes
    // are not passed (null), only its size and hash.
    if (! haveNetlist
        || ! vsendNetlistSchematic (*device, { netlist.getData(), (uint32_t) netlist.getSize(), netlistHash, {}, nullptr,
                                               defaults.schematicSize, defaults.schematicHash, false }))
    {
        logWallPanelIO (qdpioReloadOrigin + "error updating device Netlist!");
        VsetLoading (false);
        return false;
    }
    {
        // Recorded only after the send succeeded, so the identity does not claim a netlist that
        // failed to go out.
        const juce::ScopedLock sl (identityLock);
        device->VsetNetlistHash (netlistHash);
        device->VsetNetlistSize ((uint32_t) netlist.getSize());
    }
    VsendProxyActionMessage (VProxyAction::designChanged);

    // A refused run request does not undo the recorded hash and size, but the false result keeps
    // the online check from clearing the custom-design flag.
    const bool started = vservice()->VsendDeviceNetlistRunRequest (device);
    if (! started)
        logWallPanelIO (qdpioReloadOrigin + "error issuing netlist run command to device!");
    VsetLoading (false);
    return started;
}

//==============================================================================
bool VMarwenQDPIODeviceProxy::vreadConfigInfo (VDeviceID* device, juce::String& netlistHash, int32_t& netlistSize)
{
    // The project ID and the schematic's hash and size are demanded by the service call but
    // dropped here. A size of -1 counts as a failed read even when the call succeeds, while 0 is a
    // valid answer meaning no netlist. Failure sets sync state 2 and announces it, so callers just
    // return.
    juce::String projectID, schematicHash;
    int32_t schematicSize = 0;
    if (vservice()->VreadDeviceConfigInfo (device, projectID, netlistHash, netlistSize, schematicHash, schematicSize)
        && netlistSize != -1)
        return true;
    logWallPanelIO (qdpioCheckOrigin + "error reading device config!");
    VsetSyncState (2);
    VsendProxyActionMessage (VProxyAction::designChanged);
    return false;
}

bool VMarwenQDPIODeviceProxy::vcheckDSPDeviceOnlineAction (bool force, bool readValues, bool writeCache)
{
    // The lambda borrows this call's arguments by reference and must not be kept beyond it.
    return vrunOnlineCheck ([&] { return vcheckOnline (force, readValues, writeCache); });
}

// The steps are: read the configuration, read files and settings, then either bring the known
// netlist up to date or restore the default, and last read the current values. True is returned
// only if the device ends up reporting a netlist and the requested value read succeeded.
bool VMarwenQDPIODeviceProxy::vcheckOnline (bool force, bool readValues, bool writeCache)
{
    auto* first = firstLineIdentity;
    if (first == nullptr)
    {
        logWallPanelIO (qdpioCheckOrigin + "Invalid Device ID object");
        return false;
    }

    juce::String netlistHash;
    int32_t netlistSize = 0;
    if (! vreadConfigInfo (first, netlistHash, netlistSize))
        return false;

    // Collects changes from the steps below so that `sendChanged` can announce them with one
    // message at the end.
    bool changed = false;
    vreadDeviceFilePresence (changed);
    // The settings of the model; a read that fails does not stop the check.
    if (bluetoothModel.load())
        vreadSettings (41);
    if (usbModel.load())
        vreadSettings (42);
    if (amplifierModel.load())
        vreadSettings (44);
    const auto sendChanged = [&] { if (changed) VsendProxyActionMessage (VProxyAction::designChanged); };

    // Captures by reference, so the second use further down judges the values read again after a
    // restore. Both a size and a hash are needed: size 4096 with an empty hash counts as no
    // netlist.
    const auto reportsNetlist = [&] { return netlistSize != 0 && netlistHash.isNotEmpty(); };
    if (reportsNetlist())
    {
        juce::String knownHash;
        {
            const juce::ScopedLock sl (identityLock);
            knownHash = first->VgetNetlistHash();
        }
        // Fetches when forced or when the hashes differ. If the identity knows "A" and the device
        // reports "A", an unforced check skips the transfer.
        if ((force || netlistHash != knownHash) && ! vfetchNetlist (*first, netlistSize, writeCache, changed, qdpioCheckOrigin))
        {
            logWallPanelIO (qdpioCheckOrigin + "error reading Netlist Data from Device!");
            VsendProxyActionMessage (VProxyAction::designChanged);
            return false;
        }
        {
            // Reached only when the fetch succeeded or was not needed; a failed one returns above
            // without storing the new hash here.
            const juce::ScopedLock sl (identityLock);
            first->VsetNetlistHash (netlistHash);
        }
        // For a model without a default the default hash is empty, so whatever netlist the device
        // reports counts as a custom design.
        VsetStatusFlags (customDesignFlag, netlistHash != VgetDefaultNetlistHash());
    }
    else
    {
        {
            const juce::ScopedLock sl (identityLock);
            first->VsetNetlistHash (netlistHash);
        }
        // A model without a default design has nothing to put back: the device stays
        // empty rather than receiving a netlist of no bytes.
        if (VgetDefaultNetlistSize() > 0 && VgetDefaultNetlistHash().isNotEmpty())
        {
            // A failed restore does not end the check. The configuration is read again either way,
            // and what the device then reports decides the outcome.
            if (vreloadDefaultNetlistSchematic())
                VsetStatusFlags (customDesignFlag, false);
            if (! vreadConfigInfo (first, netlistHash, netlistSize))
                return false;
        }
    }

    // Reached with the netlist the device already had or with the restored default.
    if (reportsNetlist())
    {
        {
            const juce::ScopedLock sl (identityLock);
            first->VclearPresetHashes();
        }
        if (readValues && ! vreadDeviceCurrentValue())
        {
            logWallPanelIO (qdpioCheckOrigin + "error reading or applying Current Value from Device!");
            sendChanged();
            return false;
        }
        sendChanged();
        return true;
    }

    // Still no netlist after a possible restore: the presets are cleared, sync state 3 is set and
    // the check returns false, though no communication need have failed.
    logWallPanelIO (qdpioCheckOrigin + "detected empty device!", 4);
    vclearPresetsOfEmptyDevice (writeCache);
    VsetSyncState (3);
    sendChanged();
    return false;
}

//==============================================================================
/**
    The wall-panel I/O proxy's reduced design load: the netlist decides alone and goes
    with its schematic's information only, the third-party configuration goes when
    the identity asks for it, no preset is sent or verified, only the netlist and the
    configuration are cached; the loading flag is cleared before the closing steps.
*/
class VMarwenQDPIODeviceProxy::WallPanelDesignLoad : public VMarwenDSPDeviceProxy::DesignLoad
{
public:
    WallPanelDesignLoad (VMarwenQDPIODeviceProxy& proxyToLoad, const juce::String& name)
        : DesignLoad (proxyToLoad, qdpioLoadOrigin, false, name, {}), wallPanel (proxyToLoad)
    {
        // These belong to the base class and so are set in the body, after its constructor has
        // run.
        cachedSchematic = nullptr;
        cachedPresets = nullptr;
        presetCount = 0;
    }

private:
    void vplan() override
    {
        {
            // The wish is read once, under the lock, and kept. Sending and verifying then follow
            // the same answer even if the identity changes during the load.
            const juce::ScopedLock sl (wallPanel.identityLock);
            thirdPartyWanted = first->VhasThirdPartyControl();
        }
        thirdPartyData = vthirdPartyBlock (*design.thirdParty, thirdPartySize);
    }

    // Two steps for a netlist and one for the rest: 3 when the netlist is loaded, 1 when it is
    // not.
    int32_t vprogressSteps() const override { return (loadNetlist ? 2 : 0) + 1; }

    // As in `vsendRest`, an empty string means success and any text is the error message.
    juce::String vsendNetlistSchematic() override
    {
        // The schematic itself is not uploaded: only its information goes with the netlist.
        if (! wallPanel.vsendNetlistSchematic (*first, { netlistData, netlistSize, newNetlistHash,
                                                         design.schematic->VgetSchematicText(), nullptr, schematicSize,
                                                         newSchematicHash, false }))
            return "error updating device Netlist!";
        return {};
    }

    juce::String vsendRest() override
    {
        // An unwanted or empty configuration is skipped and counts as success.
        if (thirdPartyWanted && thirdPartyData != nullptr && thirdPartySize > 0
            && ! wallPanel.vservice()->VloadDevice3rdPartyConfig (first, thirdPartyData, (int) thirdPartySize))
            return "error updating device 3rd Party Config!";
        return {};
    }

    bool vverifyThirdParty() override
    {
        // When no configuration was wanted, this passes without comparing anything.
        return ! thirdPartyWanted || wallPanel.vverifyThirdParty (*first, *design.thirdParty, thirdPartySize);
    }

    juce::String vfinish() override
    {
        wallPanel.VsetLoading (false);
        return wallPanel.vfinishDesignLoad (*first, deviceName, loadNetlist);
    }

    VMarwenQDPIODeviceProxy& wallPanel;
    bool thirdPartyWanted = false;
};

// The unnamed flag and the second text are ignored. The presets are handed on, but the load has
// its preset count set to 0. The load object lives on the stack and borrows the four pointers,
// which must stay valid until `Vrun` returns.
bool VMarwenQDPIODeviceProxy::vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                                                 VDSPPeloraSchematic* schematic,
                                                                 VDSPPelora3rdPartyControlConfig* thirdParty, bool,
                                                                 const juce::String& deviceName, const juce::String&,
                                                                 bool force)
{
    WallPanelDesignLoad load (*this, deviceName);
    return load.Vrun ({ netlist, presets, schematic, thirdParty }, force);
}

//==============================================================================
bool VMarwenQDPIODeviceProxy::vloadDeviceFirmware (const juce::var& argument)
{
    // A null object or one of another type fails the cast and is refused. The CPU image is sent
    // whatever its version; the main board and front panel images join it only when their versions
    // differ.
    auto* package = dynamic_cast<VMarwenFirmware*> (argument.getObject());
    if (package == nullptr || package->VgetFirmwareType() != VPeloraFirmware::firmwareTypeMarwenVfw)
        return false;

    juce::String mainBoardVersion, frontPanelVersion;
    bool firstLine = false;
    {
        // The versions are copied under the lock, so the choices below rest on one reading of the
        // identity and the uploads run without holding it.
        const juce::ScopedLock sl (identityLock);
        if (auto* first = firstLineIdentity)
        {
            firstLine = true;
            mainBoardVersion = first->VgetMainBoardVersionNumber();
            frontPanelVersion = first->VgetMainVersionSuffix();
        }
    }
    if (! firstLine || VgetBootID() == 0)
    {
        logWallPanelIO (qdpioFirmwareOrigin + "Invalid Device ID object");
        return false;
    }
    if (package->VgetImage().isEmpty())
    {
        logWallPanelIO (qdpioFirmwareOrigin + "Invalid CPU firmware buffer size!");
        return false;
    }
    // The parts point at images inside the package, so the package must stay alive until the
    // upload is finished.
    std::vector<FirmwarePart> parts { { &package->VgetImage(), "/root/tmp/Firmware.zip", "CPU FW Validation error at positoin :" } };

    const auto& packageMainBoard = package->VgetMainBoardVersion();
    // Both versions must be known, and the test is for difference, not for newer: a package with
    // "1.2" also replaces a "1.3" on the device.
    const bool mainBoard = packageMainBoard.isNotEmpty() && mainBoardVersion.isNotEmpty() && packageMainBoard != mainBoardVersion;
    if (mainBoard)
    {
        // A missing main board image ends the whole upgrade before anything is sent, whereas a
        // missing front panel image only drops that part.
        if (package->VgetMainBoardImage().isEmpty())
        {
            logWallPanelIO (qdpioFirmwareOrigin + "Invalid main board firmware buffer size!");
            return false;
        }
        parts.push_back ({ &package->VgetMainBoardImage(), "/root/tmp/board/mainboard.vfw", "Main board Validation error at positoin :" });
    }

    const auto& packageFrontPanel = package->VgetFrontPanelVersion();
    bool frontPanel = packageFrontPanel.isNotEmpty() && frontPanelVersion.isNotEmpty() && packageFrontPanel != frontPanelVersion;
    if (frontPanel && package->VgetFrontPanelImage().isEmpty())
    {
        logWallPanelIO (qdpioFirmwareOrigin + "Detected new version of FW but no FW file found! Skipping FP upgrade");
        // Cleared so that neither the list of parts nor the upgrade kind below includes a front
        // panel image that does not exist.
        frontPanel = false;
    }
    if (frontPanel)
        parts.push_back ({ &package->VgetFrontPanelImage(), "/root/tmp/board/frontpanel.bin",
                           "Front Panel FW Validation error at positoin :" });

    // Two steps for each part, so a CPU image with a main board image gives 4 and all three give
    // 6.
    VsetProgressSteps (2 * (int32_t) parts.size(), 0);
    VsetLoading (true);
    if (! vuploadFirmwareParts (qdpioFirmwareOrigin, parts))
    {
        VsetLoading (false);
        return false;
    }
    // 1 the CPU alone, 2 with the main board, 4 with the front panel, 6 all three.
    const int upgradeKind = mainBoard ? (frontPanel ? 6 : 2) : (frontPanel ? 4 : 1);
    // Sent only after all parts are uploaded. A failure here clears the loading flag, since no
    // installation will follow to end it.
    if (! vservice()->VsendDeviceFirmwareUpgradeSetRequest (identity.get(), upgradeKind))
    {
        logWallPanelIO (qdpioFirmwareOrigin + "error sending upgrade SETSTR command!");
        VsetLoading (false);
        return false;
    }
    // The device installs on its own; the loading flag stays set until it is back.
    return true;
}

bool VMarwenQDPIODeviceProxy::vloadDeviceUSBFirmware (const juce::var& firmware)
{
    return vloadWallPanelIOUSBFirmware (firmware, "VMarwenQDPIODeviceProxy");
}
