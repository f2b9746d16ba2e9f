// The second-line proxy's device operations through the second-line service:
// settings, tests, clock, erase and the network firmware loads.
#include "devices/boreline/VBorelineDeviceProxy.h"

#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "devices/frame/VCommandOutcome.h"
#include "devices/boreline/VBorelineService.h"
#include "firmware/VPeloraFirmware.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"

#include <cstring>

namespace
{
// The segment size goes with the firmware type: 512 for a plain image, 4096 for a zip.
// vloadDeviceFirmware passes the chosen value to both the load and the read-back.
constexpr uint16_t borelineImageSegment = 512;
constexpr uint16_t borelineZipSegment = 4096;
// Smallest Android package accepted, in bytes: 13 are refused before anything is sent, 14 pass
// this check.
constexpr int androidPackageMinimum = 14;
} // namespace

// Gives a hold on the service to send through. A caller with several exchanges keeps the hold in a
// local, so that they all go through the same service; a hold used as a temporary lasts only until
// its full expression ends.
VHeldService<VBorelineService> VBorelineDeviceProxy::vborelineService() const
{
    return borelineService.Vhold();
}

// The manager calls this while it makes the proxy, and only if it has a service of its own to
// give; otherwise the slot stays as constructed.
void VBorelineDeviceProxy::VsetBorelineService (VBorelineService* newService)
{
    borelineService.Vset (newService);
}

// The plain pointer carries no hold, so work that sends should go through vborelineService()
// instead.
const VBorelineService* VBorelineDeviceProxy::VgetChosenBorelineService() const
{
    return borelineService.Vchosen();
}

// The manager calls this on each line proxy in its table without asking which service that proxy
// uses, so the leaving one is passed along to identify it.
void VBorelineDeviceProxy::VforgetBorelineService (const VBorelineService* leaving)
{
    borelineService.Vforget (leaving);
}

// Pins the service slot for as long as the returned object lives. The caller owns that object and
// ends the pin by destroying it.
std::unique_ptr<VBaseProxy::CommandHold> VBorelineDeviceProxy::VholdForCommand() const
{
    // Wraps the pin in the base class's CommandHold type, so the holder needs no knowledge of
    // which service is pinned.
    struct Pinned : CommandHold
    {
        explicit Pinned (const VServiceSlot<VBorelineService>& slot) : pin (slot) {}
        VServiceSlot<VBorelineService>::Pin pin;
    };
    return std::make_unique<Pinned> (borelineService);
}

// Both requests go through one hold. The second is not sent when the first fails, so after a false
// result the schematic fields may never have been asked for and `held` must not be used as a
// complete answer.
bool VBorelineDeviceProxy::vreadHeldBlocks (const VDeviceID* target, HeldBlocks& held)
{
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    return service.VsendNetlistInfoRequest (target, held.firstSize, held.firstHash)
           && service.VsendSchematicInfoRequest (target, held.schematicSize, held.schematicHash);
}

bool VBorelineDeviceProxy::VcanReachDevice() const
{
    return VholdsIdentityOfItsKind() && ! vborelineService()->VisStopped();
}

// Returns a private copy of the second-line identity, or null when the proxy has none. The copy
// lets a network exchange run without `identityLock`, while another thread is free to change the
// identity. Each caller has to test for null before sending.
std::unique_ptr<VBorelineDeviceID> VBorelineDeviceProxy::vsecondLineTarget (const char* caller) const
{
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* second = secondLineIdentity)
        {
            auto copy = std::make_unique<VBorelineDeviceID>();
            copy->VcopyFrom (*second, false);
            return copy;
        }
    }
    // A null `caller` keeps this quiet, for callers that log their own message.
    if (caller != nullptr)
        VUtility::VlogMessageString (1, juce::String (caller) + ": Invalid Device ID object");
    return nullptr;
}

// Writes the flags only when the state differs. With flags 0x12, mask 0x10 and `on` true nothing
// is written; with `on` false the bit is cleared. Pass one bit at a time: a wider mask counts as
// set as soon as any of its bits is, so 0x12 against flags 0x02 would leave 0x10 unset.
void VBorelineDeviceProxy::vchangeStatusBits (uint32_t mask, bool on)
{
    if (((VgetStatusFlags() & mask) != 0) != on)
        VsetStatusFlags (mask, on);
}

// Turns a clock reading from the device into two status bits: 0x02 is on while the clock is out of
// tolerance, 0x10 follows the `after` result. Both are updated on each check, so a good reading
// clears an earlier 0x02.
void VBorelineDeviceProxy::vmarkClockCheck (const juce::String& clock)
{
    bool after = false;
    const bool within = VUtility::VisTimeWithinTolerance (clock, after);
    vchangeStatusBits (0x02, ! within);
    vchangeStatusBits (0x10, after);
}

bool VBorelineDeviceProxy::vsendUDPTestMessage (const juce::String& interfaceAddress)
{
    auto target = vsecondLineTarget (nullptr);
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    if (target == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineService->VperformUdpTest: UDP Client not available. Send Aborted!");
        return false;
    }
    // An empty address picks the service call that names no interface.
    return interfaceAddress.isEmpty() ? service.VperformUdpTest (target.get())
                                      : service.VperformUdpTest (target.get(), interfaceAddress);
}

//==============================================================================
bool VBorelineDeviceProxy::VresetDevice()
{
    // The pattern of the simple requests below: without a target the && stops before the service
    // is touched. False therefore means either no identity, which is logged here, or a request
    // that failed.
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VresetDevice");
    return target != nullptr && vborelineService()->VsendRemoteResetRequest (target.get(), 0, true);
}

bool VBorelineDeviceProxy::VsetDeviceName (const juce::String& name)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceName");
    return target != nullptr && vborelineService()->VsendDeviceNameChangeRequest (target.get(), name);
}

bool VBorelineDeviceProxy::VsetDeviceFlash (bool on)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceFlash");
    return target != nullptr && vborelineService()->VsendDeviceFlashRequest (target.get(), on);
}

bool VBorelineDeviceProxy::VsetDeviceMute (bool on)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceMute");
    return target != nullptr && vborelineService()->VsendDeviceMuteRequest (target.get(), on);
}

bool VBorelineDeviceProxy::VsetDevicePassword (const juce::String& password)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDevicePassword");
    return target != nullptr && vborelineService()->VsendDevicePasswordChangeRequest (target.get(), password);
}

bool VBorelineDeviceProxy::VsetDeviceNetworkConfig (const juce::var& configuration)
{
    // A var that holds no object, or one of another type, gives null here and is refused before
    // the identity is copied.
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (configuration.getObject());
    if (config == nullptr)
        return false;
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceNetworkConfig");
    if (target == nullptr)
        return false;
    // Group 0 is the main address set; groups 1 and 2 come from entries 0 and 1 of the
    // per-interface arrays.
    VBorelineService::EthernetGroup groups[3];
    groups[0] = { config->ipAddress, config->gateway, config->subnetMask, config->dhcp };
    for (int i = 0; i < 2; ++i)
        groups[i + 1] = { config->interfaceIP[i], config->interfaceGateway[i], config->interfaceSubnetMask[i],
                          config->interfaceDHCP[i] };
    return vborelineService()->VsendDeviceEthernetSetupRequest (target.get(), groups);
}

bool VBorelineDeviceProxy::VperformTCPTest()
{
    // 1 stands while the test runs, then 2 for passed or 3 for failed. A missing target also ends
    // in 3, so the state does not stay at 1 after the return.
    tcpTestState = 1;
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VperformTCPTest");
    const bool passed = target != nullptr && vborelineService()->VperformTcpTest (target.get());
    tcpTestState = passed ? 2 : 3;
    return passed;
}

bool VBorelineDeviceProxy::VclearDeviceData()
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VclearDeviceData");
    if (target == nullptr)
        return false;
    const bool cleared = vborelineService()->VsendDeviceClearDataRequest (target.get());
    // Set once the request has been made, whatever its result; without a target the sync state is
    // left alone.
    VsetSyncState (3);
    return cleared;
}

bool VBorelineDeviceProxy::VsyncDeviceRTClock()
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsyncDeviceRTClock");
    if (target == nullptr)
        return false;
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    juce::String clock;
    // Writes the time, then reads it back, so the status bits reflect what the device reports and
    // not what was sent. If either step fails the bits keep their earlier values. True means both
    // exchanges worked, even if the clock is then marked out of tolerance.
    if (! service.VloadRTClockToDevice (target.get(), VUtility::VgetCurrentTimeString())
        || ! service.VreadDeviceRTClock (target.get(), clock))
        return false;
    vmarkClockCheck (clock);
    return true;
}

bool VBorelineDeviceProxy::VsetDeviceDNSIP (uint32_t address)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceDNSIP");
    if (target == nullptr)
        return false;
    // Highest byte first: 0xC0A80101 becomes 192, 168, 1, 1.
    const uint8_t bytes[4] = { (uint8_t) (address >> 24), (uint8_t) (address >> 16), (uint8_t) (address >> 8), (uint8_t) address };
    return vborelineService()->VloadDNSIPToDevice (target.get(), bytes);
}

bool VBorelineDeviceProxy::VsetDeviceTimeZone (bool ntpOn, const juce::String& timeZone)
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsetDeviceTimeZone");
    if (target == nullptr || ! vborelineService()->VloadTimeZoneToDevice (target.get(), timeZone, ntpOn))
        return false;
    // The unit took the zone; reading its values back only updates what is shown.
    VCommandNote::VnoteAcknowledged();
    // The result is that of the read, so false here can also follow a zone the unit did take; the
    // acknowledgement noted above keeps the two cases apart.
    return VreadDeviceExtendedInfo();
}

bool VBorelineDeviceProxy::VreadDeviceExtendedInfo()
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VreadDeviceExtendedInfo");
    if (target == nullptr)
        return false;
    // The answer lands in locals first, so a failed read leaves the identity untouched and the
    // lock is not held during the exchange.
    uint8_t dns[4] {};
    juce::String timeZone;
    bool ntp = false;
    juce::StringArray further;
    if (! vborelineService()->VreadDeviceAmbrelInfo (target.get(), dns, timeZone, ntp, further))
        return false;

    bool changed = false;
    {
        // The live identity is looked up again, because `target` is only a copy and the identity
        // may have changed or gone during the exchange. If it is gone, nothing is stored and the
        // read still counts as successful.
        const juce::ScopedLock sl (identityLock);
        if (auto* second = secondLineIdentity)
        {
            // Must come before the setters, which would make every comparison equal.
            changed = std::memcmp (second->VgetDNSServer(), dns, 4) != 0 || second->VgetNTP() != ntp
                      || second->VgetTimeZone() != timeZone;
            second->VsetDNSServer (dns);
            second->VsetNTP (ntp);
            second->VsetTimeZone (timeZone);
        }
    }
    // Sent after the lock is released, and only for a real difference, so repeated reads of the
    // same values cause no messages.
    if (changed)
        VsendProxyActionMessage (VProxyAction::equipmentChanged);
    return true;
}

bool VBorelineDeviceProxy::VsendUDPTestResponse()
{
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::VsendUDPTestResponse");
    return target != nullptr && vborelineService()->VsendDeviceUDPTestResponse (target.get());
}

//==============================================================================
bool VBorelineDeviceProxy::vloadDeviceFirmware (const juce::var& argument)
{
    // The load runs in a fixed order: check the argument, send the firmware, read it back, compare
    // each byte, and only then ask the device to run the upgrade. The checks come before the
    // loading flag is raised, so a refusal there has nothing to undo.
    auto* firmware = dynamic_cast<VPeloraFirmware*> (argument.getObject());
    if (firmware == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceFirmware: Null firmware data passed in!");
        return false;
    }
    const int type = firmware->VgetFirmwareType();
    if (type != VPeloraFirmware::firmwareTypeBorelineImage && type != VPeloraFirmware::firmwareTypeBorelineZip)
        return false;
    const uint16_t segmentSize = type == VPeloraFirmware::firmwareTypeBorelineImage ? borelineImageSegment : borelineZipSegment;
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::vloadDeviceFirmware");
    if (target == nullptr)
        return false;
    const auto& image = firmware->VgetImage();
    const auto size = (uint32_t) image.getSize();
    if (size == 0)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceFirmware: Invalid buffer size!");
        return false;
    }

    VsetProgressSteps (2, 0);
    // From here on each way out has to lower the flag again: failures do it through `fail`,
    // success does it at the end.
    VsetLoading (true);
    // Returns false itself, so a failing step can log, lower the flag and leave in one statement.
    const auto fail = [this] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, "VBorelineDeviceProxy::vloadDeviceFirmware: " + text);
        VsetLoading (false);
        return false;
    };

    // One hold spans the load, the read-back and the run request, so all of them use the same
    // service.
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    const auto* data = static_cast<const uint8_t*> (image.getData());
    const bool zip = type == VPeloraFirmware::firmwareTypeBorelineZip;
    if (! (zip ? service.VloadZipFirmwareToDevice (target.get(), data, size, segmentSize)
               : service.VloadFirmwareToDevice (target.get(), data, size, segmentSize)))
        return fail ("error loading device firmware!");

    // The read-back buffer is made only after the load went through, so its size is
    // one the transfer accepted.
    juce::HeapBlock<uint8_t> readBack (size, true);
    if (! (zip ? service.VreadZipFirmwareFromDevice (target.get(), readBack.get(), size, segmentSize)
               : service.VreadFirmwareFromDevice (target.get(), readBack.get(), size, segmentSize)))
        return fail ("error loading device firmware!");

    // The first differing byte ends the operation before the run request, so the device is not
    // told to start an image that did not read back intact.
    for (uint32_t i = 0; i < size; ++i)
        if (readBack[i] != data[i])
            return fail ("Validation error at positoin :" + juce::String ((juce::int64) i) + " value:" + juce::String ((int) data[i])
                         + " device value:" + juce::String ((int) readBack[i]));

    if (! service.VsendDeviceFirmwareUpgradeRunRequest (target.get()))
        return fail ("error sending upgrade run command!");

    // The upgrading mark goes up before the loading flag comes down, which leaves no gap where
    // neither is set. It is used here for a network load too, despite its name.
    vsetUSBUpgradingMark (true);
    VsetLoading (false);
    VsendProxyActionMessage (VProxyAction::firmwareChanged);
    return true;
}

bool VBorelineDeviceProxy::vloadAndroidDeviceFirmware (const juce::var& argument)
{
    // Unlike vloadDeviceFirmware, this makes one service call and relies on its result: it does no
    // read-back, sends no separate run request and does not touch the loading flag.
    auto* firmware = dynamic_cast<VPeloraFirmware*> (argument.getObject());
    if (firmware == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadAndroidDeviceFirmware: Null firmware data passed in!");
        return false;
    }
    if (firmware->VgetFirmwareType() != VPeloraFirmware::firmwareTypeAndroidZip)
        return false;
    auto target = vsecondLineTarget ("VBorelineDeviceProxy::vloadAndroidDeviceFirmware");
    if (target == nullptr)
        return false;
    const auto& image = firmware->VgetImage();
    // Both limits are inclusive, and the size is checked before the package is handed to the
    // service.
    if (image.getSize() < (size_t) androidPackageMinimum || image.getSize() > (size_t) VBorelineService::maximumPCDataSize)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadAndroidDeviceFirmware: Invalid buffer size!");
        return false;
    }
    if (! vborelineService()->VloadAndroidFirmwareToDevice (target.get(), "AndroidApp.zip",
                                                             static_cast<const uint8_t*> (image.getData()),
                                                             (uint32_t) image.getSize()))
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadAndroidDeviceFirmware: error loading Android device firmware!");
        return false;
    }
    // Reached only after a successful load, so a failed one neither marks the device as upgrading
    // nor announces a firmware change.
    vsetUSBUpgradingMark (true);
    VsendProxyActionMessage (VProxyAction::firmwareChanged);
    return true;
}
