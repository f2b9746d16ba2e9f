/*
 * Turns operations on one device into requests to the service and keeps the proxy's own state in
 * step with them. Most methods first obtain the identity through vfirstLineIdentity, return false
 * without one, and then pass the request to vservice. Methods that read or change identity fields
 * for other threads take identityLock, and those that announce a change do so after releasing it.
 * Results of requests show up as sync state, status bits or the TCP test state, which listeners
 * learn of through the proxy's messages.
 */
#include "devices/VMarwenDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "devices/VMarwenService.h"
#include "core/VTimeUtil.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"

VMarwenDeviceProxy::VMarwenDeviceProxy (VDeviceID* newIdentity)
    : VBorelineDeviceProxy (newIdentity)
{
}

VMarwenDeviceProxy::~VMarwenDeviceProxy() = default;

// Uses the service the manager handed to this proxy, or the global instance when that pointer is
// null.
VMarwenService& VMarwenDeviceProxy::vservice() const
{
    return service != nullptr ? *service : VMarwenService::VgetInstance();
}

// Handles commands 6 and 16 here, but only when they come without arguments; everything else goes
// to the base class.
bool VMarwenDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (arguments.isEmpty() && command == 6)
    {
        VsetSyncState (1);
        return true;
    }
    if (arguments.isEmpty() && command == 16)
    {
        // A cleared device restarts: its connections go and it counts as offline.
        const bool cleared = VclearDeviceData();
        // The connection is closed and the proxy taken offline only if the device accepted the
        // clearing; after a failure it stays as it was.
        if (cleared)
        {
            if (auto* device = vfirstLineIdentity())
                vservice().VcloseDeviceUpdateConnection (device, true);
            VsetProxyOnlineFlag (false);
        }
        return cleared;
    }
    return VBorelineDeviceProxy::VperformRemoteCommand (command, arguments);
}

// Serves as a type check: the result is null both without an identity and with one of another
// type, so callers need a single test.
VDeviceID* VMarwenDeviceProxy::vfirstLineIdentity() const
{
    return dynamic_cast<VMarwenDeviceID*> (identity.get()) != nullptr ? identity.get() : nullptr;
}

// Writes only when the state differs, so an unchanged status causes no update. A mask counts as on
// if one of its bits is set, which is exact for the single bits used here.
void VMarwenDeviceProxy::vsetStatusBits (uint32_t mask, bool on)
{
    if (((VgetStatusFlags() & mask) != 0) != on)
        VsetStatusFlags (mask, on);
}

bool VMarwenDeviceProxy::VresetDevice()
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice().VsendRemoteResetRequest (device);
}

bool VMarwenDeviceProxy::VsetDeviceName (const juce::String& name)
{
    auto* device = vfirstLineIdentity();
    // The information request goes out only after the name was accepted; it lets the device report
    // the new name.
    return device != nullptr && vservice().VsetDeviceName (device, name) && vservice().VsendDeviceInfoRequest (device);
}

bool VMarwenDeviceProxy::VsetDeviceFlash (bool on)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice().VsetDeviceFlash (device, on ? 1 : 0);
}

bool VMarwenDeviceProxy::VsetDeviceMute (bool on)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice().VsetDeviceMute (device, on ? 1 : 0);
}

bool VMarwenDeviceProxy::VsetDevicePassword (const juce::String& password)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice().VsetDevicePassword (device, password);
}

bool VMarwenDeviceProxy::VsetDeviceNetworkConfig (const juce::var& configuration)
{
    auto* device = vfirstLineIdentity();
    // The cast gives null when the variant holds no object or one of another class, and nothing is
    // sent then.
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (configuration.getObject());
    if (device == nullptr || config == nullptr)
        return false;
    const bool sent = vservice().VsendDeviceEthernetSetupRequest (device, config->ipAddress, config->gateway,
                                                                  config->subnetMask, config->dhcp, config->dnsServer);
    // Asked for even if the setup request failed, unlike in VsetDeviceName; the result is true
    // only if both succeeded.
    const bool informed = vservice().VsendDeviceInfoRequest (device);
    return sent && informed;
}

bool VMarwenDeviceProxy::VperformTCPTest()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    // State 1 stands while the test runs, then 2 for passed or 3 for failed. The message is sent
    // after the final state is stored, so listeners read the outcome.
    tcpTestState = 1;
    const bool passed = vservice().VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Int/TcpTest", "1");
    tcpTestState = passed ? 2 : 3;
    VsendProxyActionMessage (VProxyAction::tcpTestChanged);
    return passed;
}

bool VMarwenDeviceProxy::VclearDeviceData()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    const bool cleared = vservice().VclearDeviceData (device);
    // State 3 is set whether or not the clearing succeeded; only the return value tells the two
    // apart.
    if (VgetSyncState() != 3)
        VsetSyncState (3);
    return cleared;
}

bool VMarwenDeviceProxy::VsyncDeviceRTClock()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    // The result of setting the clock is not used; what counts is the time read back afterwards.
    vservice().VsetDeviceRTClock (device, VUtility::VgetCurrentTimeString());
    juce::String clock;
    if (! vservice().VreadDeviceRTClock (device, clock))
        return false;
    bool after = false;
    const bool within = VUtility::VisTimeWithinTolerance (clock, after);
    // Bit 0x02 is set when the clock read back lies outside the tolerance, and 0x10 follows the
    // direction flag. The method returns true even then, because its result tells only that the
    // clock could be read.
    vsetStatusBits (0x02, ! within);
    vsetStatusBits (0x10, after);
    return true;
}

bool VMarwenDeviceProxy::VsetDeviceDNSIP (uint32_t address)
{
    auto* device = vfirstLineIdentity();
    return device != nullptr && vservice().VsetDeviceDNSIp (device, address);
}

bool VMarwenDeviceProxy::VsetDeviceTimeZone (bool ntpOn, const juce::String& zone)
{
    auto* device = vfirstLineIdentity();
    // The zone goes first; if it is refused, the NTP setting is not touched.
    return device != nullptr && vservice().VsetDeviceTimeZone (device, zone) && vservice().VsetDeviceNTPEnable (device, ntpOn);
}

bool VMarwenDeviceProxy::VisRemoteDevice() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    return first != nullptr && first->VisRemote();
}

void VMarwenDeviceProxy::VsetRemoteDevice (bool remote)
{
    {
        const juce::ScopedLock sl (identityLock);
        auto* first = dynamic_cast<VMarwenDeviceID*> (identity.get());
        if (first == nullptr)
            return;
        first->VsetRemote (remote);
    }
    // Sent outside the lock's scope, so a listener that asks for the identity does not meet a held
    // lock. Without a matching identity no message is sent.
    VsendProxyChangeMessage();
}

uint64_t VMarwenDeviceProxy::VgetDanteMac1() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    // 0 stands for an identity that is missing or of another type. Interface 0 is used here and
    // interface 1 in VgetDanteMac2.
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (0).mac) : 0;
}

uint64_t VMarwenDeviceProxy::VgetDanteMac2() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (1).mac) : 0;
}

void VMarwenDeviceProxy::VupdateNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                                                 const juce::String& maskText, bool dhcp)
{
    {
        const juce::ScopedLock sl (identityLock);
        // Heartbeats mostly repeat known settings; returning here keeps them from raising a
        // message each time.
        if (identity == nullptr || identity->VhasNetworkSettings (ipText, gatewayText, maskText, dhcp))
            return;
        uint8_t bytes[4];
        // A text that cannot be parsed leaves the stored address as it was, while the other fields
        // are still updated.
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
    // Needs just some identity, not one of a particular type, as do the two methods below.
    return identity != nullptr && vservice().VsendTCPCommand (identity.get(), "/CPU/Log/Prepare", "1");
}

bool VMarwenDeviceProxy::VhasDeviceLogArchive()
{
    int32_t size = 0;
    juce::String hash;
    // False covers a failed request as well as an empty archive, so it does not prove that the
    // device has none.
    return identity != nullptr
           && vservice().VreadDeviceFileInfo (identity.get(), "/root/tmp/pelora_log.tar.gz", size, hash)
           && size != 0;
}

bool VMarwenDeviceProxy::VstartFirmwareRun()
{
    // True means that the command was sent; whether the device acted on it is not known here.
    return identity != nullptr
           && vservice().VsendTCPStringCommandNoReply (identity.get(), VMarwenMessage::commandSetStr,
                                                                           "/Dev/FirmwareRun", "8");
}

