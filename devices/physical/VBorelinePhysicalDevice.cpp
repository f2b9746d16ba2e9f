/*
 * Gives the rest of the program one face on a device, whichever proxy class drives it. A typical
 * request packs its arguments into a numbered command for `vstartCommand`; design and panel loads
 * use `vstartMarkingCommand`, which also marks the device's data as changed. The `...ToDevice`
 * methods first check that the proxy is of the right kind, then call the plain load. Getters read
 * from the proxy and return a neutral value such as 0, false or empty text without one. A
 * command's number and the order of its arguments are a contract with the proxy, so both sides
 * must change together.
 */
#include "devices/physical/VBorelinePhysicalDevice.h"

#include "core/VAddressUtil.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/identity/VDanteDeviceID.h"

// Asks the proxy once for each of its narrower faces and keeps the answers. A null proxy leaves
// all of them null, and the methods below test for that before they use one.
VBorelinePhysicalDevice::VBorelinePhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy),
      lineProxy (deviceProxy != nullptr ? deviceProxy->VasLineProxy() : nullptr),
      secondLineDSPProxy (deviceProxy != nullptr ? deviceProxy->VasSecondLineDSPProxy() : nullptr),
      firstLineProxy (deviceProxy != nullptr ? deviceProxy->VasFirstLineProxy() : nullptr),
      firstLineDSPProxy (deviceProxy != nullptr ? deviceProxy->VasFirstLineDSPProxy() : nullptr),
      wallPanelProxy (deviceProxy != nullptr ? deviceProxy->VasWallPanelIOProxy() : nullptr)
{
    vsetClassKind (VDeviceFamily::secondLine, VDeviceCapability::lineProtocol);
    VsetSize (250, 120);
}

VBorelinePhysicalDevice::~VBorelinePhysicalDevice() = default;

// Turns the proxy's one-letter messages into firmware status calls: "m" reports finished, "n"
// failed, and "l" neither, so listeners get false for both. Any other text, and these three when
// there is no line proxy, go to the base class.
void VBorelinePhysicalDevice::actionListenerCallback (const juce::String& message)
{
    if (vgetLineProxy() != nullptr && (message == "l" || message == "m" || message == "n"))
    {
        const bool finished = message == "m", failed = message == "n";
        vcallStatusListeners ([this, finished, failed] (VPhysicalDeviceStatusListener& l)
                              { l.VphysicalDeviceFirmwareStatus (this, finished, failed); });
        VsendChangeMessage();
        return;
    }
    VPhysicalDevice::actionListenerCallback (message);
}

// The one way numbered commands reach the proxy. False means that the command was not taken;
// without a line proxy `done` is dropped and never called, so a caller must look at the result as
// well. The user's action is noted before the proxy is looked up and so is kept even for a command
// that then fails.
bool VBorelinePhysicalDevice::vstartCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done)
{
    // Every command comes from the user (a setup screen, a load, a rename): the device
    // list keeps that the user acted on this device.
    VPhysicalDeviceManager::VnoteDevice (VgetDeviceID(), VPhysicalDeviceManager::DeviceNote::userActed);
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    // With a callback the proxy starts the command and reports the outcome through it; without one
    // the plain form is used and the caller learns only the returned flag.
    return done ? line->VstartRemoteCommand (command, arguments, std::move (done))
                : line->VprocessRemoteCommand (0, command, arguments);
}

// For loads that replace what the device holds. The start is noted before the command goes out,
// and the data is marked as changed only when the command was taken, so a refused load does not
// mark it.
bool VBorelinePhysicalDevice::vstartMarkingCommand (int32_t command, const VRemoteArguments& arguments)
{
    VnoteDesignLoadStarting();
    if (! vstartCommand (command, arguments))
        return false;
    VmarkDeviceDataChanged();
    return true;
}

//==============================================================================
bool VBorelinePhysicalDevice::VresetDevice (VCommandDone done)                 { return vstartCommand (0, {}, std::move (done)); }
// The name travels as the only argument of command 1; its outcome is reported through `done`.
bool VBorelinePhysicalDevice::VsetDeviceNameOnDevice (const juce::String& name, VCommandDone done)
{
    return vstartCommand (1, { name }, std::move (done));
}
// These switches pass the wanted state and do not toggle, so sending the same value twice asks for
// the same state.
bool VBorelinePhysicalDevice::VsetDeviceFlash (bool on)                        { return vstartCommand (2, { on }); }
bool VBorelinePhysicalDevice::VsetDeviceMute (bool on)                         { return vstartCommand (3, { on }); }
bool VBorelinePhysicalDevice::VsetDevicePassword (const juce::String& password, VCommandDone done)
{
    return vstartCommand (4, { password }, std::move (done));
}
bool VBorelinePhysicalDevice::VperformTCPTest()                                { return vstartCommand (9); }
bool VBorelinePhysicalDevice::VperformUDPTest()                                { return vstartCommand (10); }
bool VBorelinePhysicalDevice::VperformUDPTestOnInterface (const juce::String& address) { return vstartCommand (11, { address }); }
bool VBorelinePhysicalDevice::VclearNetworkTestResults()                       { return vstartCommand (12); }
bool VBorelinePhysicalDevice::VclearDeviceData()                               { return vstartCommand (16); }
bool VBorelinePhysicalDevice::VsyncDeviceRTClock()                             { return vstartCommand (25); }

bool VBorelinePhysicalDevice::VsetDeviceDNS (const uint8_t* address, VCommandDone done)
{
    // A null address is sent as 0. The cast to 64 bits keeps the unsigned value intact: a plain
    // int would turn one above 2147483647 negative in the argument.
    const uint32_t value = address != nullptr ? VUtility::VgetIPAddressValue (address) : 0;
    return vstartCommand (26, { (juce::int64) value }, std::move (done));
}

bool VBorelinePhysicalDevice::VsetDeviceTimeZone (bool ntp, const juce::String& timeZone, VCommandDone done)
{
    // The order is fixed: the NTP flag first, then the time zone text, which is sent whether NTP
    // is on or off.
    return vstartCommand (27, { ntp, timeZone }, std::move (done));
}

// Sends the device's own network settings together with the present ones of its Dante interfaces.
// They travel in one object, so the interface blocks are filled from the proxy to go along with
// the values they already have.
bool VBorelinePhysicalDevice::VsetDeviceNetworkConfig (uint32_t address, uint32_t mask, uint32_t gateway, bool dhcp,
                                                       uint32_t dns, VCommandDone done)
{
    // Without a line proxy nothing is built, `networkConfig` keeps its earlier value and `done` is
    // not called.
    if (vgetLineProxy() == nullptr)
        return false;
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
            // Only indices 0 and 1 are filled, however many interfaces the proxy reports; a device
            // with one interface leaves the second block as the new object has it.
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceIp (i), config->interfaceIP[i]);
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceSubnetMask (i), config->interfaceSubnetMask[i]);
            VUtility::VsetIPAddressBytes (danteProxy->VgetDanteDeviceGateway (i), config->interfaceGateway[i]);
            config->interfaceDHCP[i] = danteProxy->VgetDanteDeviceDHCP (i) ? 1 : 0;
        }

    // Keeps the settings of the latest request in this object; the argument made from the raw
    // pointer below holds a reference of its own.
    networkConfig = config;
    // The address the user gives the device is where it belongs (with DHCP, where it
    // next answers) only once the unit took it: a change it refused, or one that went
    // by broadcast and was never heard, leaves the device where it answers today. A
    // change taken by broadcast is known only to the tab that hears the unit with it.
    return vstartCommand (5, { juce::var (config.get()) },
                          [family = proxy->VgetFamily(), id = VgetDeviceID(), anchor = dhcp ? 0 : address,
                           done = std::move (done)] (VCommandOutcome outcome)
                          {
                              // The callback holds copies and no `this`, so it may run after this
                              // device is gone; `VtakeNewAddress` has to stay static for that.
                              // With DHCP the anchor is 0, otherwise it is the address just sent.
                              if (outcome == VCommandOutcome::acknowledged)
                                  VtakeNewAddress (family, id, anchor);
                              // The caller's callback is optional, but the wrapper around it is
                              // always set, so `vstartCommand` takes the form with an outcome even
                              // for a caller that passed none.
                              if (done)
                                  done (outcome);
                          });
}

void VBorelinePhysicalDevice::VtakeNewAddress (VDeviceFamily family, uint64_t deviceID, uint32_t address)
{
    // By the family and the ID, not the proxy: the unit's answer may come after its
    // proxy or this device went.
    auto* entry = VDeviceFamilies::VfindFamily (family);
    // An unknown family or one without a proxy manager makes this do nothing. Otherwise the
    // manager is told which address belongs to the ID, 0 standing for DHCP.
    if (auto* manager = entry != nullptr ? entry->VfindProxyManager() : nullptr)
        manager->VuseAddress (deviceID, address);
}

// The counterpart of `VsetDeviceNetworkConfig`: here the two Dante interfaces get new values, and
// the device's own block is filled with what the proxy reports now. Both use command 5 with the
// same kind of object, so a block left unfilled would go out with the object's initial values.
bool VBorelinePhysicalDevice::VsetDanteNetworkConfig (uint32_t address1, uint32_t mask1, uint32_t gateway1, bool dhcp1,
                                                      uint32_t address2, uint32_t mask2, uint32_t gateway2, bool dhcp2,
                                                      VCommandDone done)
{
    if (vgetLineProxy() == nullptr)
        return false;
    VPeloraNetworkConfig::Ptr config (new VPeloraNetworkConfig());
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceIP(), config->ipAddress);
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceSubnetMask(), config->subnetMask);
    VUtility::VsetIPAddressBytes (proxy->VgetDeviceGateway(), config->gateway);
    config->dhcp = proxy->VgetDeviceDHCP() ? 1 : 0;
    // The device's own block goes with the request (a first-line device sends only
    // that block), so it must carry the DNS server the device has, not erase it.
    VUtility::VsetIPAddressBytes (VgetDeviceDNS(), config->dnsServer);

    // Both interface blocks are written whatever the device has, so a caller that changes one
    // interface must pass the present values of the other.
    VUtility::VsetIPAddressBytes (address1, config->interfaceIP[0]);
    VUtility::VsetIPAddressBytes (mask1, config->interfaceSubnetMask[0]);
    VUtility::VsetIPAddressBytes (gateway1, config->interfaceGateway[0]);
    config->interfaceDHCP[0] = dhcp1 ? 1 : 0;
    VUtility::VsetIPAddressBytes (address2, config->interfaceIP[1]);
    VUtility::VsetIPAddressBytes (mask2, config->interfaceSubnetMask[1]);
    VUtility::VsetIPAddressBytes (gateway2, config->interfaceGateway[1]);
    config->interfaceDHCP[1] = dhcp2 ? 1 : 0;

    networkConfig = config;
    // The caller's callback goes on as it is, with no step through `VtakeNewAddress`, because the
    // device's own address is the one it already had.
    return vstartCommand (5, { juce::var (config.get()) }, std::move (done));
}

bool VBorelinePhysicalDevice::VsetLocalPassword (const juce::String& password, bool skipCheck)
{
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    // The password is judged by the proxy in this program and not sent as a command. The device
    // list is rebuilt after that whether it was accepted or not, and the caller gets the proxy's
    // verdict.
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
    // Sets the flag directly on the proxy, with no command and so no note of a user's action.
    line->VsetProxyOnlineFlag (false);
    return true;
}

bool VBorelinePhysicalDevice::VabortFirmwareLoading()
{
    auto* line = vgetLineProxy();
    // There is something to abort only while a USB load runs; a network load or an idle device
    // gives false. True means that the abort was requested, and this method does not wait for the
    // load to end.
    if (line == nullptr || ! line->VisUSBLoading())
        return false;
    line->VrequestUSBAbort();
    return true;
}

//==============================================================================
int32_t VBorelinePhysicalDevice::VgetDeviceRunState() const
{
    // The result mixes two sources: 0 without a line proxy, 2 for a line proxy that has no
    // identity, and otherwise the proxy's own upgrade state, which may take the same numbers.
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

// Gives the same answer as `VisLocalPasswordAccepted`: a password counts as known once the proxy
// has accepted the one entered here.
bool VBorelinePhysicalDevice::VisDevicePasswordKnown() const { return VisLocalPasswordAccepted(); }

namespace
{
// Reads one value from the line proxy, or gives the fallback when there is none. `Value` is
// deduced from the fallback, so its type must be that of the getter: with 0 in place of 0u a
// 32-bit flag word would pass through a signed int. The proxy is taken as const, so a reader can
// call const getters only.
template <typename Value, typename Reader>
Value borelinePhysicalRead (const VBorelineDeviceProxy* line, Value fallback, Reader&& reader)
{
    return line != nullptr ? reader (*line) : fallback;
}
} // namespace

// In these readers a 0, false or empty result can also mean that there is no line proxy, so a
// caller who must tell the two apart has to ask for the proxy separately.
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
// The status flags and the status word come from two different getters of the proxy and are not
// interchangeable; `VgetDeviceModeBits` works on the flags.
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

// Returns bit 1 of the status flags and puts bit 4 into the reference. Flags of 0x12 give true for
// both, 0x10 gives false with `bit4` true, and without a line proxy the flags are 0 and both are
// false.
bool VBorelinePhysicalDevice::VgetDeviceModeBits (bool& bit4) const
{
    const auto flags = VgetDeviceStatusFlags();
    bit4 = (flags & 0x10) != 0;
    return (flags & 0x2) != 0;
}

//==============================================================================
bool VBorelineDSPPhysicalDevice::VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic,
                                                    const juce::var& presets, const juce::var& thirdParty,
                                                    const juce::String& name, bool force)
{
    // Command 14 is the forced load and 13 the ordinary one; the arguments are the same for both.
    return vstartMarkingCommand (force ? 14 : 13, { netlist, schematic, presets, thirdParty, name });
}

bool VBorelineDSPPhysicalDevice::VrecallPreset (int32_t preset)
{
    // Only the low 16 bits are sent: 65537 recalls preset 1, and -1 goes out as 65535.
    return vstartCommand (21, { (int) (preset & 0xffff) });
}

bool VBorelineMiniPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& schematic, const juce::String& name)
{
    // Command 18 takes a fourth argument, which is always true here.
    return vstartMarkingCommand (18, { panel, schematic, name, true });
}

bool VBorelineTouchPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name)
{
    // Touch and PC panels share command 17 and its arguments; what differs is the proxy class
    // their `VloadPanelToDevice` asks for.
    return vstartMarkingCommand (17, { panel, images, name });
}

bool VBorelinePCPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name)
{
    return vstartMarkingCommand (17, { panel, images, name });
}

bool VBorelineSMPhysicalDevice::VloadPanelConfig (const juce::var& webFiles, const juce::var& images, const juce::String& name)
{
    // Command 20 carries the web files in the place where command 17 has the panel.
    return vstartMarkingCommand (20, { webFiles, images, name });
}

bool VBorelineSMPhysicalDevice::VloadWebServerFiles (const juce::var& webFiles, const juce::var& images, const juce::String& name)
{
    // Only a site manager's proxy knows command 20; another would refuse it later, on its worker.
    return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::siteManager) && VloadPanelConfig (webFiles, images, name);
}

//==============================================================================
// The design and panel faces: each reaches its unit through the proxy class of its
// kind only, so a unit whose proxy is of another family refuses the load.
namespace
{
// Gives null for a null proxy as well as for one of another class, so callers need one test. A
// class derived from `Proxy` passes too.
template <class Proxy>
Proxy* borelineProxyOfKind (VDeviceProxy* proxy)
{
    return dynamic_cast<Proxy*> (proxy);
}
} // namespace

juce::String VBorelineDSPPhysicalDevice::VgetDeviceNetlistHash() const
{
    auto* dsp = borelineProxyOfKind<VBorelineDSPDeviceProxy> (proxy);
    // An empty hash stands for a proxy of another kind as well as for whatever the proxy itself
    // reports as empty, so it is no proof that the device has no netlist.
    return dsp != nullptr ? dsp->VgetDeviceNetlistHash() : juce::String();
}

juce::String VBorelineDSPPhysicalDevice::VgetDeviceSchematicHash() const
{
    auto* dsp = borelineProxyOfKind<VBorelineDSPDeviceProxy> (proxy);
    return dsp != nullptr ? dsp->VgetDeviceSchematicHash() : juce::String();
}

juce::String VBorelineDSPPhysicalDevice::VgetDevicePresetHash (int presetNumber) const
{
    auto* dsp = borelineProxyOfKind<VBorelineDSPDeviceProxy> (proxy);
    return dsp != nullptr ? dsp->VgetPresetHash (presetNumber) : juce::String();
}

bool VBorelineDSPPhysicalDevice::VloadDesignToDevice (const juce::var& netlist, const juce::var& presets,
                                                      const juce::var& schematic, const juce::var& thirdParty,
                                                      const juce::String& name, bool loadOption)
{
    // The presets and the schematic change places here: this method takes netlist, presets,
    // schematic, while `VloadDeviceDesign` takes netlist, schematic, presets. All are plain
    // `juce::var`, so the compiler would not notice a mix-up.
    return borelineProxyOfKind<VBorelineDSPDeviceProxy> (proxy) != nullptr
           && VloadDeviceDesign (netlist, schematic, presets, thirdParty, name, loadOption);
}

bool VBorelineDSPPhysicalDevice::VrecallDevicePreset (int32_t preset)
{
    // The kind is tested before `VrecallPreset`, so a refused recall is not noted as a user's
    // action.
    return borelineProxyOfKind<VBorelineDSPDeviceProxy> (proxy) != nullptr && VrecallPreset (preset);
}

bool VBorelineMiniPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var& schematic,
                                                      const juce::String& name)
{
    // The test comes first for the loads as well: with a proxy of another kind no load is noted as
    // starting and nothing is marked as changed.
    return borelineProxyOfKind<VBorelineMiniDeviceProxy> (proxy) != nullptr
           && VloadPanelConfig (configuration, schematic, name);
}

bool VBorelineTouchPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var& images,
                                                       const juce::String& name)
{
    return borelineProxyOfKind<VBorelineTouchDeviceProxy> (proxy) != nullptr
           && VloadPanelConfig (configuration, images, name);
}

bool VBorelinePCPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var& images,
                                                    const juce::String& name)
{
    return borelineProxyOfKind<VBorelinePCDeviceProxy> (proxy) != nullptr
           && VloadPanelConfig (configuration, images, name);
}

bool VBorelineSMPhysicalDevice::VloadPanelToDevice (const juce::var& webFiles, const juce::var& images,
                                                    const juce::String& name)
{
    // Tests the proxy's class, whereas `VloadWebServerFiles` tests its capability; both end in the
    // same command 20.
    return borelineProxyOfKind<VBorelineSMDeviceProxy> (proxy) != nullptr && VloadPanelConfig (webFiles, images, name);
}

bool VMarwenPhysicalDevice::VreadDeviceLogArchive (const juce::String& localFile)
{
    // Command 45 is sent only to a first-line proxy; the argument names the local file for the
    // archive.
    return firstLineProxy != nullptr && vstartCommand (45, { localFile });
}

bool VMarwenPhysicalDevice::VsendFirmwareRunRequest()
{
    auto* first = firstLineProxy;
    // Calls the proxy directly and not through `vstartCommand`, so no command number is involved
    // and no user's action is noted.
    return first != nullptr && first->VstartFirmwareRun();
}

bool VMarwenDSPPhysicalDevice::VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic,
                                                  const juce::var& presets, const juce::var& thirdParty,
                                                  bool touchController, const juce::String& name,
                                                  const juce::String& backupMarker, bool force)
{
    // Refused before `vstartMarkingCommand`, so a device without a first-line DSP proxy is not
    // noted as starting a load.
    if (firstLineDSPProxy == nullptr)
        return false;
    // The numbers 13 and 14 are those of `VBorelineDSPPhysicalDevice`, but the list has seven
    // entries and not five: the touch controller flag stands before the name and the backup marker
    // comes last.
    return vstartMarkingCommand (force ? 14 : 13, { netlist, schematic, presets, thirdParty, touchController, name, backupMarker });
}

bool VMarwenDSPPhysicalDevice::VgetProjectRoleDigests (bool& scheduler, juce::String& schedulerDigest, bool& controller,
                                                       juce::String& controllerDigest) const
{
    auto* line = vgetLineProxy();
    // All four outputs are written in every case, with false and empty text when there is no line
    // proxy. The result is always true, so the caller must judge by the outputs.
    scheduler = line != nullptr && line->VhasScheduler();
    schedulerDigest = line != nullptr ? line->VgetSchedulerHash() : juce::String();
    controller = line != nullptr && line->VhasController();
    controllerDigest = line != nullptr ? line->VgetControllerHash() : juce::String();
    return true;
}

namespace
{
// Asks for the capability rather than the class and accepts a null proxy, so each request below
// can refuse with false before anything is sent.
bool marwenDSPProxyOf (VDeviceProxy* proxy) { return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineDSP); }
} // namespace

bool VMarwenDSPPhysicalDevice::VrecallPreset (int32_t preset)
{
    // Masked to 16 bits in the same way as the recall of `VBorelineDSPPhysicalDevice`.
    return marwenDSPProxyOf (proxy) && vstartCommand (21, { (int) (preset & 0xffff) });
}

// The result of these four tells only whether the command was taken; they pass no callback, so the
// outcome of the read or change does not come back here.
bool VMarwenDSPPhysicalDevice::VreadDeviceReport (const juce::String& file)  { return marwenDSPProxyOf (proxy) && vstartCommand (31, { file }); }
bool VMarwenDSPPhysicalDevice::VrequestDeviceResources()                     { return marwenDSPProxyOf (proxy) && vstartCommand (32); }
bool VMarwenDSPPhysicalDevice::VsetDeviceSamplingRate (int32_t rate)         { return marwenDSPProxyOf (proxy) && vstartCommand (36, { rate }); }
bool VMarwenDSPPhysicalDevice::VreadProjectBackup (const juce::String& file) { return marwenDSPProxyOf (proxy) && vstartCommand (37, { file }); }

bool VMarwenControlPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& name)
{
    // Command 19 has two arguments here but three for the next two classes, which put the Lua
    // drivers before the name. A list sent to the wrong proxy would have the name in the wrong
    // place.
    return vstartMarkingCommand (19, { panel, name });
}

bool VQuenbyPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name)
{
    return vstartMarkingCommand (19, { panel, luaDrivers, name });
}

bool VPendrelPhysicalDevice::VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name)
{
    return vstartMarkingCommand (19, { panel, luaDrivers, name });
}

// Each controller takes command 19 only through the proxy class of its own kind: a
// proxy of another family would refuse it later, on its worker.
bool VMarwenControlPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var&,
                                                       const juce::String& name)
{
    // The second argument is unnamed and ignored: drivers passed for this kind of controller are
    // not sent.
    return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::controlDevice) && VloadPanelConfig (configuration, name);
}

bool VQuenbyPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var& drivers,
                                                const juce::String& name)
{
    // The drivers arrive as a var and are sent as text; a void var becomes an empty string, so a
    // panel without drivers still has its three arguments.
    return dynamic_cast<VQuenbyDeviceProxy*> (proxy) != nullptr
           && VloadPanelConfig (configuration, drivers.toString(), name);
}

bool VPendrelPhysicalDevice::VloadPanelToDevice (const juce::var& configuration, const juce::var& drivers,
                                                 const juce::String& name)
{
    // The cast also accepts proxies derived from `VPendrelDeviceProxy`, so wall panels driven by
    // `VQDPDorinDeviceProxy` load their panel this way too.
    return dynamic_cast<VPendrelDeviceProxy*> (proxy) != nullptr
           && VloadPanelConfig (configuration, drivers.toString(), name);
}

namespace
{
bool wallPanelIOProxyOf (VDeviceProxy* proxy) { return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::wallPanelIO); }
} // namespace

// These reads only start a command; true means that it was taken, not that the information is
// there already.
bool VMarwenQDPIOPhysicalDevice::VreadDeviceBluetoothInfo() { return wallPanelIOProxyOf (proxy) && vstartCommand (41); }
bool VMarwenQDPIOPhysicalDevice::VreadDeviceUSBInfo()       { return wallPanelIOProxyOf (proxy) && vstartCommand (42); }
bool VMarwenQDPIOPhysicalDevice::VreadDeviceAmpInfo()       { return wallPanelIOProxyOf (proxy) && vstartCommand (44); }
