/*
 * Translates calls on a physical device into numbered commands and reads on the proxy behind it.
 * Commands go through one starter that casts the proxy to the line proxy class, and loads that
 * change the device's contents use a variant that also marks its data as changed. Reads go through
 * one helper that returns a fallback when the cast fails, so a missing or foreign proxy gives
 * false, zero or an empty string. Some first-line methods test for a narrower proxy class before
 * they use the same starter. The position of each value in an argument list is part of the
 * command, so numbers and order must stay in step with the proxy.
 */
#include "devices/VBorelinePhysicalDevice.h"

#include "core/VAddressUtil.h"
#include "devices/VBorelineDeviceProxy.h"
#include "devices/VDanteDeviceProxy.h"
#include "devices/VMarwenDeviceProxy.h"
#include "devices/VPhysicalDeviceManager.h"
#include "model/identity/VDanteDeviceID.h"

VBorelinePhysicalDevice::VBorelinePhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy)
{
    VsetSize (250, 120);
}

VBorelinePhysicalDevice::~VBorelinePhysicalDevice() = default;

VBorelineDeviceProxy* VBorelinePhysicalDevice::vgetLineProxy() const
{
    // The cast gives null both for a null proxy and for one of another class, so callers need this
    // single test for the two cases.
    return dynamic_cast<VBorelineDeviceProxy*> (proxy);
}

void VBorelinePhysicalDevice::actionListenerCallback (const juce::String& message)
{
    if (vgetLineProxy() != nullptr && (message == "l" || message == "m" || message == "n"))
    {
        // The two flags encode three states: "l" gives neither, "m" gives finished and "n" gives
        // failed. They are never both true.
        const bool finished = message == "m", failed = message == "n";
        vcallStatusListeners ([this, finished, failed] (VPhysicalDeviceStatusListener& l)
                              { l.VphysicalDeviceFirmwareStatus (this, finished, failed); });
        VsendChangeMessage();
        return;
    }
    // Other messages, and these three letters when there is no line proxy, go to the base class; a
    // letter handled above does not reach it.
    VPhysicalDevice::actionListenerCallback (message);
}

bool VBorelinePhysicalDevice::vstartCommand (int32_t command, const VRemoteArguments& arguments)
{
    auto* line = vgetLineProxy();
    // The result tells whether the command was started, not whether the device carried it out. The
    // first argument, 0, is the mode.
    return line != nullptr && line->VprocessRemoteCommand (0, command, arguments);
}

bool VBorelinePhysicalDevice::vstartMarkingCommand (int32_t command, const VRemoteArguments& arguments)
{
    // A refused command leaves the change mark untouched. After an accepted one the mark is set
    // straight away, without waiting for the outcome on the device.
    if (! vstartCommand (command, arguments))
        return false;
    VmarkDeviceDataChanged();
    return true;
}

//==============================================================================
bool VBorelinePhysicalDevice::VresetDevice()                                   { return vstartCommand (0); }
bool VBorelinePhysicalDevice::VsetDeviceNameOnDevice (const juce::String& name) { return vstartCommand (1, { name }); }
bool VBorelinePhysicalDevice::VsetDeviceFlash (bool on)                        { return vstartCommand (2, { on }); }
bool VBorelinePhysicalDevice::VsetDeviceMute (bool on)                         { return vstartCommand (3, { on }); }
bool VBorelinePhysicalDevice::VsetDevicePassword (const juce::String& password) { return vstartCommand (4, { password }); }
bool VBorelinePhysicalDevice::VperformTCPTest()                                { return vstartCommand (9); }
bool VBorelinePhysicalDevice::VperformUDPTest()                                { return vstartCommand (10); }
bool VBorelinePhysicalDevice::VperformUDPTestOnInterface (const juce::String& address) { return vstartCommand (11, { address }); }
bool VBorelinePhysicalDevice::VclearNetworkTestResults()                       { return vstartCommand (12); }
bool VBorelinePhysicalDevice::VclearDeviceData()                               { return vstartCommand (16); }
bool VBorelinePhysicalDevice::VsyncDeviceRTClock()                             { return vstartCommand (25); }

bool VBorelinePhysicalDevice::VsetDeviceDNS (const uint8_t* address)
{
    const uint32_t value = address != nullptr ? VUtility::VgetIPAddressValue (address) : 0;
    return vstartCommand (26, { (juce::int64) value });
}

bool VBorelinePhysicalDevice::VsetDeviceTimeZone (bool ntp, const juce::String& timeZone)
{
    return vstartCommand (27, { ntp, timeZone });
}

bool VBorelinePhysicalDevice::VsetDeviceNetworkConfig (uint32_t address, uint32_t mask, uint32_t gateway, bool dhcp,
                                                       uint32_t dns)
{
    // Leaving here keeps networkConfig as it was, so a call without a line proxy does not replace
    // the configuration stored earlier.
    if (vgetLineProxy() == nullptr)
        return false;
    // A new object is built for each call instead of changing the stored one, since a worker may
    // still be reading the configuration of an earlier command.
    VPeloraNetworkConfig::Ptr config (new VPeloraNetworkConfig());
    VUtility::VsetIPAddressBytes (address, config->ipAddress);
    VUtility::VsetIPAddressBytes (mask, config->subnetMask);
    VUtility::VsetIPAddressBytes (gateway, config->gateway);
    config->dhcp = dhcp ? 1 : 0;
    VUtility::VsetIPAddressBytes (dns, config->dnsServer);

    // Read through the proxy's getters: the Dante processing thread updates its identity.
    if (danteProxy != nullptr)
        for (int i = 0; i < juce::jmin (2, danteProxy->VgetDanteNumberOfInterfaces()); ++i)
        {
            // The loop writes at most entries 0 and 1, whatever number of interfaces is reported.
            // With one interface, entry 1 keeps its initial values, and without a Dante proxy both
            // entries do.
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceIp (i), config->interfaceIP[i]);
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceSubnetMask (i), config->interfaceSubnetMask[i]);
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceGateway (i), config->interfaceGateway[i]);
            config->interfaceDHCP[i] = danteProxy->VgetDanteDeviceDHCP (i) ? 1 : 0;
        }

    networkConfig = config;
    // The var holds its own counted reference, so the configuration outlives this call and a later
    // replacement of networkConfig while the command still uses it.
    return vstartCommand (5, { juce::var (config.get()) });
}

bool VBorelinePhysicalDevice::VsetDanteNetworkConfig (uint32_t address1, uint32_t mask1, uint32_t gateway1, bool dhcp1,
                                                      uint32_t address2, uint32_t mask2, uint32_t gateway2, bool dhcp2)
{
    // Besides refusing other classes, this check guarantees that proxy is not null for the direct
    // reads below.
    if (vgetLineProxy() == nullptr)
        return false;
    VPeloraNetworkConfig::Ptr config (new VPeloraNetworkConfig());
    // Command 5 carries device and interface settings in one object. The device's current address,
    // mask, gateway and DHCP state are therefore copied in, so that a change to the interfaces
    // sends them along unchanged.
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceIP(), config->ipAddress);
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceSubnetMask(), config->subnetMask);
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceGateway(), config->gateway);
    config->dhcp = proxy->VgetDeviceDHCP() ? 1 : 0;

    // Entry 0 takes the first group of four parameters and entry 1 the second. Both are written
    // here without asking how many interfaces the device has.
    VUtility::VsetIPAddressBytes (address1, config->interfaceIP[0]);
    VUtility::VsetIPAddressBytes (mask1, config->interfaceSubnetMask[0]);
    VUtility::VsetIPAddressBytes (gateway1, config->interfaceGateway[0]);
    config->interfaceDHCP[0] = dhcp1 ? 1 : 0;
    VUtility::VsetIPAddressBytes (address2, config->interfaceIP[1]);
    VUtility::VsetIPAddressBytes (mask2, config->interfaceSubnetMask[1]);
    VUtility::VsetIPAddressBytes (gateway2, config->interfaceGateway[1]);
    config->interfaceDHCP[1] = dhcp2 ? 1 : 0;

    networkConfig = config;
    return vstartCommand (5, { juce::var (config.get()) });
}

bool VBorelinePhysicalDevice::VsetLocalPassword (const juce::String& password, bool skipCheck)
{
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    // The answer is kept in a local because the device list is rewritten in either case, after an
    // accepted password and after a refused one. Without a manager instance only the proxy learns
    // the password.
    const bool accepted = line->VsetLocalPassword (password, skipCheck);
    if (auto* manager = VPhysicalDeviceManager::VfindInstance())
        manager->vupdateDeviceListXML();
    return accepted;
}

bool VBorelinePhysicalDevice::VsetProxyOffline()
{
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    // This changes the flag on the proxy only; no command is started for the device.
    line->VsetProxyOnlineFlag (false);
    return true;
}

bool VBorelinePhysicalDevice::VabortFirmwareLoading()
{
    auto* line = vgetLineProxy();
    // The loading test comes first, so no abort request is left behind when nothing is running.
    // True means the request was made; the load may still be going on when this returns.
    if (line == nullptr || ! line->VisUSBLoading())
        return false;
    line->VrequestUSBAbort();
    return true;
}

//==============================================================================
int32_t VBorelinePhysicalDevice::VgetDeviceRunState() const
{
    // Without a line proxy the state is 0, and with a proxy that has no identity yet it is 2.
    // Otherwise the proxy's firmware upgrade state is returned as it is, so callers cannot tell
    // these cases apart if that state has the same value.
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return 0;
    if (line->VgetIdentity() == nullptr)
        return 2;
    return line->VgetFirmwareUpgradeState();
}

bool VBorelinePhysicalDevice::VhasDevicePassword() const
{
    auto* line = vgetLineProxy();
    return line != nullptr && line->VhasDevicePassword();
}

// Known means here that the password entered locally was accepted; whether the device has a
// password at all is a separate question, answered by VhasDevicePassword.
bool VBorelinePhysicalDevice::VisDevicePasswordKnown() const { return VisLocalPasswordAccepted(); }

namespace
{
// The result type is taken from the fallback, and the reader's value is converted to it. That is
// why the calls pass 0u for unsigned values and juce::String() for text: a plain "" would make the
// type a character pointer. The reader gets a const proxy, so only const getters compile, and it
// is not called at all when the proxy is null.
template <typename Value, typename Reader>
Value borelinePhysicalRead (const VBorelineDeviceProxy* line, Value fallback, Reader&& reader)
{
    return line != nullptr ? reader (*line) : fallback;
}
} // namespace

// The helper casts anew on each read, so nothing is cached here and two reads in a row can differ
// if the proxy changes in between.
int32_t VBorelinePhysicalDevice::VgetDeviceModelID() const    { return borelinePhysicalRead (vgetLineProxy(), 0, [] (auto& p) { return p.VgetDeviceModelID(); }); }
int32_t VBorelinePhysicalDevice::VgetFirmwareType() const     { return borelinePhysicalRead (vgetLineProxy(), 0, [] (auto& p) { return p.VgetFirmwareType(); }); }
bool VBorelinePhysicalDevice::VisFlashSupported() const       { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanFlash(); }); }
bool VBorelinePhysicalDevice::VisMuteSupported() const        { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanMute(); }); }
bool VBorelinePhysicalDevice::VisClearDataSupported() const   { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanClearData(); }); }
bool VBorelinePhysicalDevice::VisFirmwareUpgradeSupported() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanUpgradeFirmware(); }); }
bool VBorelinePhysicalDevice::VisPanelFirmwareUpgradeSupported() const
{
    return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanUpgradeFrontPanelFirmware(); });
}
bool VBorelinePhysicalDevice::VisIOFirmwareUpgradeSupported() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanUpgradeIOFirmware(); }); }
bool VBorelinePhysicalDevice::VisNetworkSetupSupported() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanSetNetwork(); }); }
bool VBorelinePhysicalDevice::VisNetworkTestSupported() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanTestNetwork(); }); }
bool VBorelinePhysicalDevice::VisPasswordSupported() const    { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanSetPassword(); }); }
bool VBorelinePhysicalDevice::VisRemoteResetSupported() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanRemoteReset(); }); }
bool VBorelinePhysicalDevice::VisClockSupported() const       { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanCheckClock(); }); }
bool VBorelinePhysicalDevice::VisNetworkRecoveryAvailable() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VcanRecoverDevice(); }); }
// The unsigned fallback of 0 means no bit is set, so VgetDeviceModeBits reports both of its bits
// as off when there is no line proxy.
uint32_t VBorelinePhysicalDevice::VgetDeviceStatusFlags() const { return borelinePhysicalRead (vgetLineProxy(), 0u, [] (auto& p) { return p.VgetStatusFlags(); }); }
uint32_t VBorelinePhysicalDevice::VgetDeviceStatusWord() const  { return borelinePhysicalRead (vgetLineProxy(), 0u, [] (auto& p) { return p.VgetDeviceStateWord(); }); }
bool VBorelinePhysicalDevice::VisDeviceUpgrading() const      { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VisDeviceUpgrading(); }); }
juce::String VBorelinePhysicalDevice::VgetDevicePassword() const { return borelinePhysicalRead (vgetLineProxy(), juce::String(), [] (auto& p) { return p.VgetDevicePassword(); }); }
bool VBorelinePhysicalDevice::VisLocalPasswordAccepted() const { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VisLocalPasswordAccepted(); }); }
uint32_t VBorelinePhysicalDevice::VgetDeviceDNS() const       { return borelinePhysicalRead (vgetLineProxy(), 0u, [] (auto& p) { return p.VgetDeviceDNSIP(); }); }
bool VBorelinePhysicalDevice::VgetDeviceNTP() const           { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VgetDeviceNTP(); }); }
juce::String VBorelinePhysicalDevice::VgetDeviceTimeZone() const { return borelinePhysicalRead (vgetLineProxy(), juce::String(), [] (auto& p) { return p.VgetDeviceTimeZone(); }); }
bool VBorelinePhysicalDevice::VisFirmwareLoading() const      { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VisLoading(); }); }
bool VBorelinePhysicalDevice::VisDeviceOnlineFlag() const     { return borelinePhysicalRead (vgetLineProxy(), false, [] (auto& p) { return p.VisProxyOnline(); }); }

bool VBorelinePhysicalDevice::VgetDeviceModeBits (bool& bit4) const
{
    // The flags are read once, so both bits come from the same value. Flags of 0x12 set bit4 and
    // return true; 0x10 sets bit4 but returns false. The output is written in every case.
    const auto flags = VgetDeviceStatusFlags();
    bit4 = (flags & 0x10) != 0;
    return (flags & 0x2) != 0;
}

//==============================================================================
bool VBorelineDSPPhysicalDevice::VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic,
                                                    const juce::var& presets, const juce::var& thirdParty,
                                                    const juce::String& name, bool force)
{
    // The schematic comes before the presets here, while the design face's VloadDesignToDevice
    // takes the presets first. All of these are juce::var, so a swapped pair would compile without
    // a warning.
    return vstartMarkingCommand (force ? 14 : 13, { netlist, schematic, presets, thirdParty, name });
}

bool VBorelineDSPPhysicalDevice::VrecallPreset (int32_t preset)
{
    // The mask keeps the value between 0 and 65535: 65537 becomes 1 and -1 becomes 65535.
    return vstartCommand (21, { (int) (preset & 0xffff) });
}

bool VBorelineMiniPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& schematic, const juce::String& name)
{
    // The trailing true is the force argument; it is fixed, so callers of this class cannot ask
    // for an unforced load.
    return vstartMarkingCommand (18, { panel, schematic, name, true });
}

bool VBorelineTouchPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name)
{
    // Touch and PC panels share command 17 and its argument order, so a change to that layout has
    // to be made in both classes.
    return vstartMarkingCommand (17, { panel, images, name });
}

bool VBorelinePCPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name)
{
    return vstartMarkingCommand (17, { panel, images, name });
}

bool VBorelineSMPhysicalDevice::VloadPanelConfig (const juce::var& webFiles, const juce::var& images, const juce::String& name)
{
    // The web files take the first position, where command 17 has the panel configuration; the two
    // lists are not interchangeable.
    return vstartMarkingCommand (20, { webFiles, images, name });
}

bool VMarwenPhysicalDevice::VreadDeviceLogArchive (const juce::String& localFile)
{
    // The class test runs first, so a second-line proxy, which vstartCommand alone would let
    // through, never receives command 45.
    return dynamic_cast<VMarwenDeviceProxy*> (proxy) != nullptr && vstartCommand (45, { localFile });
}

bool VMarwenPhysicalDevice::VsendFirmwareRunRequest()
{
    auto* first = dynamic_cast<VMarwenDeviceProxy*> (proxy);
    // This calls the proxy directly instead of going through vstartCommand, so no command number
    // is involved and the result is the proxy's own.
    return first != nullptr && first->VstartFirmwareRun();
}

bool VMarwenDSPPhysicalDevice::VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic,
                                                  const juce::var& presets, const juce::var& thirdParty,
                                                  bool touchController, const juce::String& name,
                                                  const juce::String& backupMarker, bool force)
{
    // The base class starter accepts any line proxy, so the narrower test is needed to keep this
    // seven-argument form away from other classes.
    if (dynamic_cast<VMarwenDSPDeviceProxy*> (proxy) == nullptr)
        return false;
    // Compared with the second-line design load under the same numbers, touchController sits
    // between the third-party data and the name, and backupMarker follows at the end. The proxy
    // has to read the arguments by this layout.
    return vstartMarkingCommand (force ? 14 : 13, { netlist, schematic, presets, thirdParty, touchController, name, backupMarker });
}

bool VMarwenDSPPhysicalDevice::VgetProjectRoleDigests (bool& scheduler, juce::String& schedulerDigest, bool& controller,
                                                       juce::String& controllerDigest) const
{
    // All four outputs are written on each call, so a caller never sees values left from an
    // earlier one. Without a line proxy both roles are false and both digests empty, and the
    // result is still true; it does not tell whether a proxy was there.
    auto* line = vgetLineProxy();
    scheduler = line != nullptr && line->VhasScheduler();
    schedulerDigest = line != nullptr ? line->VgetSchedulerHash() : juce::String();
    controller = line != nullptr && line->VhasController();
    controllerDigest = line != nullptr ? line->VgetControllerHash() : juce::String();
    return true;
}

namespace
{
// Works as the first half of an && in the methods below: when it gives false, also for a null
// proxy, no command is started.
bool marwenDSPProxyOf (VDeviceProxy* proxy) { return dynamic_cast<VMarwenDSPDeviceProxy*> (proxy) != nullptr; }
} // namespace

bool VMarwenDSPPhysicalDevice::VrecallPreset (int32_t preset)
{
    // The same low 16 bits as in the second-line recall are sent, but only through a first-line
    // DSP proxy.
    return marwenDSPProxyOf (proxy) && vstartCommand (21, { (int) (preset & 0xffff) });
}

// These four requests, like the recall above, do not mark the device data as changed: they use the
// plain starter. True only says that the command was taken up, so a file named here need not be
// complete, or even exist, on return.
bool VMarwenDSPPhysicalDevice::VreadDeviceReport (const juce::String& file)  { return marwenDSPProxyOf (proxy) && vstartCommand (31, { file }); }
bool VMarwenDSPPhysicalDevice::VrequestDeviceResources()                     { return marwenDSPProxyOf (proxy) && vstartCommand (32); }
bool VMarwenDSPPhysicalDevice::VsetDeviceSamplingRate (int32_t rate)         { return marwenDSPProxyOf (proxy) && vstartCommand (36, { rate }); }
bool VMarwenDSPPhysicalDevice::VreadProjectBackup (const juce::String& file) { return marwenDSPProxyOf (proxy) && vstartCommand (37, { file }); }

bool VMarwenControlPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& name)
{
    // Command 19 goes out with two arguments here and with three in the two methods below, where
    // the Lua drivers push the name from the second to the third position.
    return vstartMarkingCommand (19, { panel, name });
}

bool VQuenbyPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name)
{
    // The starter checks only for a line proxy; the first-line class is not tested again here,
    // unlike in the DSP methods above.
    return vstartMarkingCommand (19, { panel, luaDrivers, name });
}

bool VPendrelPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name)
{
    // The layout matches the touch controllers' load above, so both must change together if
    // command 19 does.
    return vstartMarkingCommand (19, { panel, luaDrivers, name });
}

// The three reads test for the first-line DSP proxy class, which this class's DSP base also
// expects. They return no data themselves, only whether the read was started.
bool VMarwenQDPIOPhysicalDevice::VreadDeviceBluetoothInfo() { return marwenDSPProxyOf (proxy) && vstartCommand (41); }
bool VMarwenQDPIOPhysicalDevice::VreadDeviceUSBInfo()       { return marwenDSPProxyOf (proxy) && vstartCommand (42); }
bool VMarwenQDPIOPhysicalDevice::VreadDeviceAmpInfo()       { return marwenDSPProxyOf (proxy) && vstartCommand (44); }
