/*
 * Carries out what the application asks of a first-line device: an operation checks that the
 * identity is there, holds the service for the call and lets the service do the exchange. Numbered
 * commands enter through VperformRemoteCommand, which answers some itself and passes the rest to
 * the base proxy. The amplifier, USB and Bluetooth setters share one path: a settings block of the
 * identity is copied, one field changed and the block stored back, and after that the value is
 * sent. identityLock guards those changes and clockLock the clock text; both are released before
 * the device is waited for or a message goes out.
 */
#include "devices/marwen/VMarwenDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"
#include "devices/frame/VCommandOutcome.h"
#include "devices/marwen/VMarwenService.h"
#include "core/VTimeUtil.h"
#include "firmware/VPeloraFirmware.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"

VMarwenDeviceProxy::VMarwenDeviceProxy (VDeviceID* newIdentity)
    : VBorelineDeviceProxy (newIdentity)
{
    // Base constructors run first, so a derived proxy that names its own kind, as the WAN proxy
    // does with 300014, makes its call after this one.
    vsetClassKind (0, VDeviceFamily::firstLine, VDeviceCapability::firstLineProtocol);
}

VMarwenDeviceProxy::~VMarwenDeviceProxy() = default;

// In an expression such as vservice()->VsetDeviceMute (...) the returned hold is a temporary that
// lives to the end of the full expression, so the service stays held for the whole exchange. Code
// that makes several calls on one service keeps the hold in a local variable, as
// vreadDeviceFileToLocalFile does.
VHeldService<VMarwenService> VMarwenDeviceProxy::vservice() const
{
    return service.Vhold();
}

void VMarwenDeviceProxy::VsetService (VMarwenService* newService) noexcept
{
    service.Vset (newService);
}

const VMarwenService* VMarwenDeviceProxy::VgetChosenService() const
{
    return service.Vchosen();
}

void VMarwenDeviceProxy::VforgetService (const VMarwenService* leaving)
{
    service.Vforget (leaving);
}

// The base's hold is moved into a larger one, so the caller gets a single object whose destruction
// lets go of both services.
std::unique_ptr<VBaseProxy::CommandHold> VMarwenDeviceProxy::VholdForCommand() const
{
    struct Pinned : CommandHold
    {
        Pinned (std::unique_ptr<CommandHold> second, const VServiceSlot<VMarwenService>& slot)
            : secondLine (std::move (second)), pin (slot)
        {
        }
        std::unique_ptr<CommandHold> secondLine;   // pinned first, so let go last
        VServiceSlot<VMarwenService>::Pin pin;
    };
    return std::make_unique<Pinned> (VBorelineDeviceProxy::VholdForCommand(), service);
}

// The identity is tested first, and without a first-line one the service is not even held. The
// answer rests on these two local states, so true does not promise that the device will reply.
bool VMarwenDeviceProxy::VcanReachDevice() const
{
    return VholdsIdentityOfItsKind() && ! vservice()->VisStopped();
}

void VMarwenDeviceProxy::VcloseConnections()
{
    if (auto* device = vfirstLineIdentity())
        vservice()->VcloseDeviceUpdateConnection (device, true);
}

// The command number and the argument count must both match. Command 43 without its file argument,
// for instance, matches nothing here and goes to the base.
bool VMarwenDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    // A proxy of this class has no design to compare with the device, so going online comes down
    // to state 1 and cannot fail. The DSP proxy gives the same command its full check.
    if (arguments.isEmpty() && command == 6)
    {
        VsetSyncState (1);
        return true;
    }
    if (arguments.isEmpty() && command == 16)
    {
        // A cleared device restarts: its connections go and it counts as offline.
        const bool cleared = VclearDeviceData();
        // Without the device's confirmation the connections and the online flag stay as they were,
        // although VclearDeviceData has by then moved the synchronisation state to 3.
        if (cleared)
        {
            VcloseConnections();
            VsetProxyOnlineFlag (false);
        }
        return cleared;
    }
    if (arguments.isEmpty() && command == 40)
    {
        // The clock read answers true whether or not the device gave its clock.
        if (auto* device = vfirstLineIdentity())
        {
            juce::String clock;
            if (vservice()->VreadDeviceRTClock (device, clock))
            {
                // The lock is taken after the device has answered, so VgetDeviceClockText never
                // waits for an exchange.
                const juce::ScopedLock sl (clockLock);
                clockText = clock;
            }
            // Goes out after a failed read too, with the text of the last good read still in
            // place. Without a first-line identity there is no message.
            VsendProxyActionMessage (VProxyAction::clockRead);
        }
        return true;
    }
    if (arguments.isEmpty() && command == 39)
        return VqueryWanDeviceInfo();
    if (arguments.isEmpty() && command == deviceInfoRefreshCommand)
    {
        auto* device = vfirstLineIdentity();
        return device != nullptr && vservice()->VsendDeviceInfoRequest (device);
    }
    if (arguments.size() == 1 && command == 23)
    {
        // Every first-line firmware kind goes through this line's own upload; the second
        // line's package upload would refuse a first-line identity.
        return dynamic_cast<VPeloraFirmware*> (arguments.getReference (0).getObject()) != nullptr
               && vloadDeviceFirmware (arguments.getReference (0));
    }
    if (arguments.size() == 1 && (command == 43 || command == 45))
        return vreadDeviceFileToLocalFile (command == 43 ? "/root/tmp/pelora_runtime.log" : "/root/tmp/pelora_log.tar.gz",
                                           juce::File (arguments.getReference (0).toString()), false);
    return VBorelineDeviceProxy::VperformRemoteCommand (command, arguments);
}

juce::String VMarwenDeviceProxy::VgetDeviceClockText() const
{
    // The copy is made under the lock because a clock read on another thread may be replacing the
    // text.
    const juce::ScopedLock sl (clockLock);
    return clockText;
}

//==============================================================================
bool VMarwenDeviceProxy::vreadDeviceFileToLocalFile (const juce::String& devicePath, const juce::File& localFile,
                                                        bool unzip)
{
    if (devicePath.isEmpty() || localFile.getFullPathName().isEmpty() || identity == nullptr)
        return false;
    int32_t size = 0;
    juce::String hash;
    // One hold spans both requests, so the size and the content come through the same service.
    const auto svcHold = vservice();
    auto& svc = *svcHold;
    // The size is signed and must be above 0 before it is cast: -1 as a size_t would ask for an
    // enormous buffer.
    if (! svc.VreadDeviceFileInfo (identity.get(), devicePath, size, hash) || size <= 0)
        return false;
    juce::MemoryBlock data ((size_t) size);
    if (! svc.VreadDeviceFile (identity.get(), devicePath, data.getData(), (uint32_t) size))
        return false;

    // The bytes are taken as they came in three cases, tested in this order: unzipping was not
    // asked for, the data is no zip archive, or its first entry does not unpack. Otherwise the
    // content is the unpacked entry.
    juce::MemoryBlock content;
    if (! unzip || ! VUtility::VisValidZipData (data.getData(), data.getSize())
        || ! VUtility::VunzipFirstEntryToMemory (data.getData(), data.getSize(), content))
        VUtility::VcopyMemoryBlock (content, data);
    // A local file that cannot be written is a failed copy, not a success. The old file
    // is replaced only by a complete new one, and owner-only: a project backup holds
    // the project's key and passwords.
    if (localFile.isDirectory() || ! localFile.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (localFile, content.getData(), content.getSize(), VUtility::VFileAccess::ownerOnly))
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceProxy->vreadDeviceFileToLocalFile: error writing File:"
                                            + localFile.getFullPathName());
        return false;
    }
    return true;
}


// More than the interval must have passed. With a request at 10000 and an interval of 5000, a
// claim at 15000 is refused and one at 15001 granted. A refusal leaves the stored time alone, so
// asking often does not push the next grant back.
bool VMarwenDeviceProxy::VclaimInformationRequest (int64_t nowMs, int64_t intervalMs) noexcept
{
    if (nowMs - informationRequestTime.load() <= intervalMs)
        return false;
    informationRequestTime = nowMs;
    return true;
}

// firstLineIdentity serves as the test, while the pointer comes from identity in the base type
// that the service's calls take. The caller does not own it.
VDeviceID* VMarwenDeviceProxy::vfirstLineIdentity() const
{
    return firstLineIdentity != nullptr ? identity.get() : nullptr;
}

bool VMarwenDeviceProxy::VresetDevice()
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsendRemoteResetRequest (device);
}

bool VMarwenDeviceProxy::VsetDeviceName (const juce::String& name)
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr || ! vservice()->VsetDeviceName (device, name))
        return false;
    // The unit took the name; the refresh of its information only updates the tile.
    VCommandNote::VnoteAcknowledged();
    // False can therefore also mean that the name was taken and the refresh failed. The
    // acknowledgement is noted before the refresh so that this case can be told from a refused
    // name.
    return vservice()->VsendDeviceInfoRequest (device);
}

bool VMarwenDeviceProxy::VsetDeviceFlash (bool on)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsetDeviceFlash (device, on ? 1 : 0);
}

bool VMarwenDeviceProxy::VsetDeviceMute (bool on)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsetDeviceMute (device, on ? 1 : 0);
}

bool VMarwenDeviceProxy::VsetDevicePassword (const juce::String& password)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsetDevicePassword (device, password);
}

bool VMarwenDeviceProxy::VsetDeviceNetworkConfig (const juce::var& configuration)
{
    auto* device = vfirstLineIdentity();
    // An empty configuration or an object of another class gives null, and nothing is sent.
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (configuration.getObject());
    if (device == nullptr || config == nullptr)
        return false;
    const bool sent = vservice()->VsendDeviceEthernetSetupRequest (device, config->ipAddress, config->gateway,
                                                                   config->subnetMask, config->dhcp, config->dnsServer);
    // A device that never answered (no control port) is not asked: its new settings
    // come with its next heartbeats, from its new address.
    auto* identity = device->VasFirstLineIdentity();
    // With control port 0 the result is that of the setup request alone.
    if (identity != nullptr && identity->VgetControlPort() == 0)
        return sent;
    // Asked even when the setup request failed. Joining the two calls with && would skip it in
    // that case.
    const bool informed = vservice()->VsendDeviceInfoRequest (device);
    return sent && informed;
}

bool VMarwenDeviceProxy::VperformTCPTest()
{
    auto* device = vfirstLineIdentity();
    // An early end leaves the test state of the last run in place and sends no message.
    if (device == nullptr)
        return false;
    tcpTestState = 1;
    const bool passed = vservice()->VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Int/TcpTest", "1");
    tcpTestState = passed ? 2 : 3;
    // Sent once the state has its final value, so a listener that reads it on this message finds 2
    // or 3 and not the 1 of a running test.
    VsendProxyActionMessage (VProxyAction::tcpTestChanged);
    return passed;
}

bool VMarwenDeviceProxy::VclearDeviceData()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    const bool cleared = vservice()->VclearDeviceData (device);
    // Follows whether or not the device confirmed the clearing. The test spares setting a state
    // that holds already.
    if (VgetSyncState() != 3)
        VsetSyncState (3);
    return cleared;
}

bool VMarwenDeviceProxy::VsyncDeviceRTClock()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    // The answer to the set request is not used. What counts is the clock read back below, which
    // vmarkClockCheck then judges. The text of VgetDeviceClockText is not touched here, as command
    // 40 is what stores it.
    vservice()->VsetDeviceRTClock (device, VUtility::VgetCurrentTimeString());
    juce::String clock;
    if (! vservice()->VreadDeviceRTClock (device, clock))
        return false;
    vmarkClockCheck (clock);
    return true;
}

bool VMarwenDeviceProxy::VsetDeviceDNSIP (uint32_t address)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsetDeviceDNSIp (device, address);
}

bool VMarwenDeviceProxy::VsetDeviceTimeZone (bool ntpOn, const juce::String& zone)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsetDeviceTimeZone (device, zone) && vservice()->VsetDeviceNTPEnable (device, ntpOn);
}

bool VMarwenDeviceProxy::VisRemoteDevice() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    return first != nullptr && first->VisRemote();
}

void VMarwenDeviceProxy::VsetRemoteDevice (bool remote)
{
    {
        const juce::ScopedLock sl (identityLock);
        auto* first = firstLineIdentity;
        if (first == nullptr)
            return;
        first->VsetRemote (remote);
    }
    // Sent after the inner block has released identityLock, so a listener cannot hold up other
    // threads that read the identity. It goes out even when the flag had this value before.
    VsendProxyChangeMessage();
}

// The identity numbers its Dante interfaces from 0: this method reads entry 0 and VgetDanteMac2
// entry 1. Both answer 0 without a first-line identity.
uint64_t VMarwenDeviceProxy::VgetDanteMac1() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (0).mac) : 0;
}

uint64_t VMarwenDeviceProxy::VgetDanteMac2() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (1).mac) : 0;
}

void VMarwenDeviceProxy::VupdateNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                                                 const juce::String& maskText, bool dhcp)
{
    {
        const juce::ScopedLock sl (identityLock);
        // Reports that repeat the known settings end here, so they cause no message.
        if (identity == nullptr || identity->VhasNetworkSettings (ipText, gatewayText, maskText, dhcp))
            return;
        uint8_t bytes[4];
        // The three texts are taken one by one: a text that does not parse leaves its setting as
        // it was, and the others still apply. The buffer is read only after a successful parse, so
        // it needs no initial value.
        if (VUtility::VparseIPAddress (ipText, bytes))
            identity->VsetIPAddress (bytes);
        if (VUtility::VparseIPAddress (gatewayText, bytes))
            identity->VsetGateway (bytes);
        if (VUtility::VparseIPAddress (maskText, bytes))
            identity->VsetSubnetMask (bytes);
        identity->VsetDHCP (dhcp);
    }
    VsendProxyActionMessage (VProxyAction::identityChanged);
}

bool VMarwenDeviceProxy::VprepareDeviceLog()
{
    return identity != nullptr && vservice()->VsendTCPCommand (identity.get(), "/CPU/Log/Prepare", "1");
}

// Asks about the same path that command 45 copies, so the two must change together.
bool VMarwenDeviceProxy::VhasDeviceLogArchive()
{
    int32_t size = 0;
    juce::String hash;
    return identity != nullptr
           && vservice()->VreadDeviceFileInfo (identity.get(), "/root/tmp/pelora_log.tar.gz", size, hash)
           && size != 0;
}

juce::String VMarwenDeviceProxy::VgetMainBoardVersionNumber() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    return first != nullptr ? first->VgetMainBoardVersionNumber() : juce::String();
}

// Since no reply is awaited, true tells that the request went out, not that the device began the
// run.
bool VMarwenDeviceProxy::VstartFirmwareRun()
{
    return identity != nullptr
           && vservice()->VsendTCPStringCommandNoReply (identity.get(), VMarwenMessage::commandSetStr,
                                                                            "/Dev/FirmwareRun", "8");
}


//==============================================================================
template <typename Change>
bool VMarwenDeviceProxy::vchangeFirstLine (Change&& change)
{
    // The setters chain this call with && before their send, so false here also keeps the value
    // from being sent.
    auto* device = firstLineIdentity;
    if (device == nullptr)
        return false;
    // Copy, change and store of a block happen in one hold. Were the lock taken for each step, two
    // setters running together could each store an old copy of the other's field, and one change
    // would be lost.
    const juce::ScopedLock sl (identityLock);
    change (*device);
    return true;
}

// The member pointer picks the field to change, and the rest of the block goes back as it was
// read. Field and Value are separate parameters, so the value may have another type as long as it
// can be assigned to the field.
template <typename Field, typename Value>
bool VMarwenDeviceProxy::vchangeBluetooth (Field VMarwenDeviceID::BluetoothInfo::*field, const Value& value)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetBluetoothInfo(); info.*field = value; d.VsetBluetoothInfo (info); });
}

// Works as vchangeBluetooth does, on the USB block.
template <typename Field, typename Value>
bool VMarwenDeviceProxy::vchangeUSB (Field VMarwenDeviceID::USBInfo::*field, const Value& value)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetUSBInfo(); info.*field = value; d.VsetUSBInfo (info); });
}

template <typename Info>
Info VMarwenDeviceProxy::vcopyFirstLine (const Info& (VMarwenDeviceID::*block)() const noexcept) const
{
    // The getter returns a reference into the identity, so the copy must be finished before the
    // lock goes. Info is deduced from the getter that is passed, and the default-constructed block
    // is the answer without an identity.
    Info info;
    const juce::ScopedLock sl (identityLock);
    if (auto* device = firstLineIdentity)
        info = (device->*block)();
    return info;
}

// For flags and numbers, already turned into text by the caller. Checks the identity itself, so
// callers that store nothing beforehand may use it directly.
bool VMarwenDeviceProxy::vsendSetting (const juce::String& path, const juce::String& value)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsendTCPCommand (device, path, value);
}

bool VMarwenDeviceProxy::vsendTextSetting (const juce::String& path, const juce::String& value)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice()->VsendTCPStringCommand (device, VMarwenMessage::commandSetStr, path, value);
}

namespace
{
const juce::String ampPath ("/CPU/TOVIL-AMP/");
// Must come first in a setter's && chain, because the setter then writes to index channel - 1.
// Channels 1 to 4 become 0 to 3, and channel 0 would write before the array.
bool marwenProxyChannelValid (int channel) { return channel >= 1 && channel <= 4; }
juce::String marwenProxyFlag (bool on) { return on ? "1" : "0"; }
} // namespace

// Muting channel 3 sets channelMute[2] and sends "1" to "/CPU/TOVIL-AMP/Ch3Mute". As with the
// other setters of this group, the identity keeps the new value when the device does not reply.
bool VMarwenDeviceProxy::VsetAmplifierChannelMute (int channel, bool muted)
{
    return marwenProxyChannelValid (channel)
           && vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.channelMute[channel - 1] = muted; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "Ch" + juce::String (channel) + "Mute", marwenProxyFlag (muted));
}

bool VMarwenDeviceProxy::VsetAmplifierMasterMute (bool muted)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.masterMute = muted; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "MasterMute", marwenProxyFlag (muted));
}

bool VMarwenDeviceProxy::VsetAmplifierStandby (bool standby)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.standby = standby; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "Standby", marwenProxyFlag (standby));
}

// The channel is checked, but the value is stored and sent as given, so its range is up to the
// caller.
bool VMarwenDeviceProxy::VsetAmplifierChannelTest (int channel, int32_t value)
{
    return marwenProxyChannelValid (channel)
           && vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.channelTest[channel - 1] = value; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "Ch" + juce::String (channel) + "Test", juce::String (value));
}

bool VMarwenDeviceProxy::VsetAmplifierTestTone (int32_t tone)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.testTone = tone; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "TestTone", juce::String (tone));
}

bool VMarwenDeviceProxy::VsetAmplifierTestVolume (int32_t volume)
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.testVolume = volume; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "TestVol", juce::String (volume));
}

bool VMarwenDeviceProxy::VstartAmplifierTest()
{
    return vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.startTest = 1; d.VsetAmplifierInfo (info); })
           && vsendSetting (ampPath + "StartTest", "1");
}

// The path is built as for the mute, "Ch3Name" for channel 3, but a name goes through
// vsendTextSetting because the device takes texts by another command than numbers.
bool VMarwenDeviceProxy::VsetAmplifierChannelName (int channel, const juce::String& name)
{
    return marwenProxyChannelValid (channel)
           && vchangeFirstLine ([&] (VMarwenDeviceID& d) { auto info = d.VgetAmplifierInfo(); info.channelNames[channel - 1] = name; d.VsetAmplifierInfo (info); })
           && vsendTextSetting (ampPath + "Ch" + juce::String (channel) + "Name", name);
}

bool VMarwenDeviceProxy::VsetAmplifierChannelConfig (int32_t config1, int32_t config2, int32_t config3, int32_t config4)
{
    // Entry 0 belongs to channel 1, the order in which the identity's array is filled.
    const int32_t configs[4] = { config1, config2, config3, config4 };
    auto* device = vfirstLineIdentity();
    // Device needs no null test of its own: without a first-line identity vchangeFirstLine answers
    // false, and the && keeps the service from being called.
    return vchangeFirstLine ([&] (VMarwenDeviceID& d)
                             {
                                 auto info = d.VgetAmplifierInfo();
                                 std::copy (configs, configs + 4, info.outputConfiguration);
                                 d.VsetAmplifierInfo (info);
                             })
           && vservice()->VsendDeviceAmpChannelConfig (device, config1, config2, config3, config4);
}

// Unlike the setters around it, this one stores nothing in the identity. A null block or another
// length is refused before anything is sent.
bool VMarwenDeviceProxy::VsendAmplifierPowerTestData (const void* data, int length)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && data != nullptr && length == 8 && vservice()->VsendAmpPowerTestData (device, data, length);
}

VMarwenDeviceID::AmplifierInfo VMarwenDeviceProxy::VgetAmplifierSettings() const
{
    return vcopyFirstLine (&VMarwenDeviceID::VgetAmplifierInfo);
}

bool VMarwenDeviceProxy::VsetUSBEnable (bool on)
{
    return vchangeUSB (&VMarwenDeviceID::USBInfo::enabled, on) && vsendSetting ("/CPU/USB/Enable", marwenProxyFlag (on));
}

bool VMarwenDeviceProxy::VsetUSBName (const juce::String& name)
{
    return vchangeUSB (&VMarwenDeviceID::USBInfo::name, name) && vsendTextSetting ("/CPU/USB/Name", name);
}

bool VMarwenDeviceProxy::VsetUSBID (int32_t id)
{
    return vchangeUSB (&VMarwenDeviceID::USBInfo::id, id) && vsendSetting ("/CPU/USB/ID", juce::String (id));
}

// A trigger rather than a setting: no field of the identity changes. The USB setters above send
// their own requests and do not call it.
bool VMarwenDeviceProxy::VapplyUSBConfig()
{
    return vfirstLineIdentity() != nullptr && vsendSetting ("/CPU/USB/ConfigApply", "1");
}

VMarwenDeviceID::USBInfo VMarwenDeviceProxy::VgetUSBSettings() const
{
    return vcopyFirstLine (&VMarwenDeviceID::VgetUSBInfo);
}

bool VMarwenDeviceProxy::VsetBluetoothEnable (bool on)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::enabled, on) && vsendSetting ("/CPU/BT/Enable", marwenProxyFlag (on));
}

bool VMarwenDeviceProxy::VsetBluetoothPairing (bool on)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::pairing, on) && vsendSetting ("/CPU/BT/Pairing", marwenProxyFlag (on));
}

bool VMarwenDeviceProxy::VsetBluetoothLED (bool on)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::led, on) && vsendSetting ("/CPU/BT/LED", marwenProxyFlag (on));
}

// This flag goes to "/CPU/BT/PIN", while the code itself goes to "/CPU/BT/PinCode" in
// VsetBluetoothPinCode. The two paths are easily confused.
bool VMarwenDeviceProxy::VsetBluetoothPinInUse (bool on)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::pinInUse, on) && vsendSetting ("/CPU/BT/PIN", marwenProxyFlag (on));
}

// The mode is not checked against a range here; it is stored and sent as decimal text.
bool VMarwenDeviceProxy::VsetBluetoothConnectionMode (int32_t mode)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::connectionMode, mode) && vsendSetting ("/CPU/BT/ConnectionMode", juce::String (mode));
}

bool VMarwenDeviceProxy::VsetBluetoothSupportedProfile (int32_t profile)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::supportedProfile, profile) && vsendSetting ("/CPU/BT/SupportedProfile", juce::String (profile));
}

bool VMarwenDeviceProxy::VsetBluetoothBroadcastName (const juce::String& name)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::broadcastName, name) && vsendTextSetting ("/CPU/BT/BroadcastName", name);
}

// The code is handled as text from end to end, so leading zeros survive: "0042" is not turned into
// 42.
bool VMarwenDeviceProxy::VsetBluetoothPinCode (const juce::String& code)
{
    return vchangeBluetooth (&VMarwenDeviceID::BluetoothInfo::pinCode, code) && vsendTextSetting ("/CPU/BT/PinCode", code);
}

// This and the next two are triggers: the value is a fixed "1" and the stored Bluetooth block
// stays unchanged. Their identity check is the one in vsendSetting.
bool VMarwenDeviceProxy::VclearBluetoothPairing()  { return vsendSetting ("/CPU/BT/ClearPairing", "1"); }
bool VMarwenDeviceProxy::VdisconnectBluetooth()    { return vsendSetting ("/CPU/BT/Disconnect", "1"); }
bool VMarwenDeviceProxy::VapplyBluetoothConfig()   { return vsendSetting ("/CPU/BT/ConfigApply", "1"); }

// Answers from the identity without asking the device, so a value just set here shows up even if
// its request failed.
VMarwenDeviceID::BluetoothInfo VMarwenDeviceProxy::VgetBluetoothSettings() const
{
    return vcopyFirstLine (&VMarwenDeviceID::VgetBluetoothInfo);
}
