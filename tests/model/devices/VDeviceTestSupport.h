/*
 * Lets device tests run without hardware, with a physical device whose answers are plain fields, a
 * look-up that finds it by ID and a fixture that builds devices from small definitions. A test
 * sets the fields, adds the physical device to the look-up or passes it to VmakeDevice, and the
 * device under test reads it through the VPhysicalDeviceFace methods. Commands going the other way
 * change no field; they are appended as text to one list that a test can compare. Apart from the
 * notice of deletion, the physical device calls no listener by itself, so a test that changes a
 * field has to call the listeners it wants told.
 */
#pragma once

#include "model/cards/VCardTestSupport.h"
#include "model/connectivity/VConnectivityTestDoubles.h"

#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"
#include "net/VListenerCalls.h"

#include <map>

/**
    A physical device as the device proxies will offer one: settable answers, the
    three listener lists with the physical devices' rules (each listener once, called
    newest first, removal during a call allowed) and a record of every Dante command
    it is handed. Its destructor tells the status listeners first, as a real one
    does, and only then frees its lists.
*/
class VTestPhysicalDevice : public VPhysicalDeviceFace
{
public:
    // Gives each of the per-channel text lists one empty entry per channel. A juce::StringArray
    // appends when set is called past its end, so without these entries a test naming channel 5
    // would fill channel 0 instead. The mute table is left empty on purpose, which stands for a
    // device that offers none.
    explicit VTestPhysicalDevice (uint64_t id) : deviceID (id)
    {
        for (int i = 0; i < maxDanteChannels; ++i)
        {
            transmitNames.add ({});
            transmitLabels.add ({});
            receiveNames.add ({});
            receiveConnections.add ({});
        }
    }

    ~VTestPhysicalDevice() override
    {
        // The lists are members and are destroyed only after this body, so a listener may still
        // remove itself from them during the call. Only the status listeners are told; one that
        // sits only in the Dante or refresh list hears nothing from here.
        VUtility::VcallListenersNewestFirst (statusListeners, [this] (VPhysicalDeviceStatusListener& l)
                                             { l.VphysicalDeviceDeleted (this); });
    }

    //==============================================================================
    uint64_t deviceID = 0;
    // Without hasProxy the ID reads 0 and the device and model names read empty, whatever the
    // fields hold; the image name, IP and MAC are given either way.
    bool hasProxy = true, proxyOnline = false, ownOnline = false;
    juce::String name { "Unit" }, modelName { "Model" }, imageName { "device_default_png" };
    uint32_t ip = 0;
    uint64_t mac = 0;
    // These flags do not depend on hasProxy or on each other, so a test has to set each one its
    // case needs.
    bool dantePhysical = false, danteProxy = false, firstLineProxy = false;
    int32_t runState = -1;
    bool password = false, passwordKnown = false;

    juce::String danteName;
    // The counts are independent of the name lists, which hold maxDanteChannels entries whatever
    // is set here.
    int32_t danteInputs = 0, danteOutputs = 0;
    // The two-entry arrays hold one value for interface 0 and one for interface 1.
    uint32_t danteIp[2] {};
    juce::StringArray transmitNames, transmitLabels, receiveNames;
    /** The transmit mute table; empty: the device offers none (mute state false). */
    juce::Array<bool> transmitMutes;
    // Changing the rate does not add it to danteRates, so a test that needs the two to agree sets
    // both; the same goes for the encoding and its list.
    uint64_t danteRate = 48000;
    juce::Array<uint64_t> danteRates { 48000 }, danteEncodings { 24 };
    uint64_t danteEncoding = 24;
    uint32_t danteMask[2] { 0xFFFFFF00u, 0xFFFFFF00u }, danteGateway[2] {};
    bool danteDHCP[2] { true, true };
    int32_t clockSyncState = 3;
    juce::String clockSyncStateName { "SYNC" };
    int32_t clockState[2] { 9, 9 };
    bool preferredMaster = false;
    uint32_t capabilityMask = 0;
    uint64_t unicastLatency = 1000, framesPerPacket = 16, networkLatency = 1;
    juce::String vendorName, productType, productVersion, danteModel, softwareVersion, firmwareVersion;
    uint64_t danteManufacturerID = 0, danteModelID = 0;
    int32_t txUtilisation[2] {}, rxUtilisation[2] {}, txErrors[2] {}, rxErrors[2] {};
    /** Each receive channel's subscription, "<channel>@<device>". */
    juce::StringArray receiveConnections;
    int32_t danteInterfaces = 1;

    // The pointers are not owned. A status listener has to remove itself before it is destroyed,
    // or the destructor above would call a dead object.
    juce::Array<VPhysicalDeviceStatusListener*> statusListeners;
    // Two separate lists of one listener type: a listener may sit in both, and removing it from
    // one leaves it in the other.
    juce::Array<VPhysicalDanteDeviceStatusListener*> danteListeners, refreshListeners;
    /** Every Dante command, as "<command> <arguments>". */
    juce::StringArray commands;

    /** How often a device's listener faces sit in the status, Dante status and
        refresh lists, as "status/dante/refresh". */
    juce::String VregistrationsOf (VBaseDevice& device) const
    {
        // The lists hold pointers to the listener faces, and a face may lie at another address
        // than the device that inherits it. The casts yield the very pointers that were
        // registered.
        auto* status = static_cast<VPhysicalDeviceStatusListener*> (&device);
        auto* dante = static_cast<VPhysicalDanteDeviceStatusListener*> (&device);
        // Counts matches instead of asking whether there is one, so a face listed twice would show
        // as 2. A device in the status and Dante lists but not in the refresh list gives "1/1/0".
        auto count = [] (const auto& list, const auto* face)
        {
            int n = 0;
            for (auto* l : list)
                n += l == face ? 1 : 0;
            return juce::String (n);
        };
        return count (statusListeners, status) + "/" + count (danteListeners, dante) + "/" + count (refreshListeners, dante);
    }

    //==============================================================================
    uint64_t VgetDeviceID() const override                      { return hasProxy ? deviceID : 0; }
    juce::String VgetDeviceName() const override                { return hasProxy ? name : juce::String(); }
    juce::String VgetDeviceModelName() const override           { return hasProxy ? modelName : juce::String(); }
    bool VhasDeviceProxy() const override                       { return hasProxy; }
    bool VisProxyOnline() const override                        { return hasProxy && proxyOnline; }
    // With a proxy the proxy's state decides and ownOnline is ignored; without one, VisProxyOnline
    // is false while this still answers ownOnline.
    bool VisDeviceOnline() const override                       { return hasProxy ? proxyOnline : ownOnline; }
    juce::String VgetDeviceImageName() const override           { return imageName; }
    // The answer encodes its arguments, so a test can see which pair was asked for: type 4 with
    // direction 1 gives 41. Pairs stay distinct for directions 0 to 9.
    int32_t VgetDeviceIOCount (int32_t type, int32_t direction) const override { return type * 10 + direction; }
    uint32_t VgetDeviceIP() const override                      { return ip; }
    uint64_t VgetDeviceMac() const override                     { return mac; }

    bool VisDantePhysicalDevice() const override                { return dantePhysical; }
    bool VhasDanteProxy() const override                        { return danteProxy; }
    bool VhasFirstLineProxy() const override                    { return firstLineProxy; }
    int32_t VgetDeviceRunState() const override                 { return runState; }
    bool VhasDevicePassword() const override                    { return password; }
    bool VisDevicePasswordKnown() const override                { return passwordKnown; }

    template <class Listener>
    static void addOnce (juce::Array<Listener*>& list, Listener* l)
    {
        // Null and a second registration are ignored without notice. New listeners go to the end,
        // so calling the newest first means walking the list backwards.
        if (l != nullptr && ! list.contains (l))
            list.add (l);
    }
    void VaddDeviceStatusListener (VPhysicalDeviceStatusListener* l) override             { addOnce (statusListeners, l); }
    // Since addOnce keeps a listener from being listed twice, removing the first match is enough;
    // removing one that is not listed does nothing.
    void VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* l) override          { statusListeners.removeFirstMatchingValue (l); }
    void VaddDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* l) override   { addOnce (danteListeners, l); }
    void VremoveDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* l) override { danteListeners.removeFirstMatchingValue (l); }
    void VaddDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l) override  { addOnce (refreshListeners, l); }
    void VremoveDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l) override { refreshListeners.removeFirstMatchingValue (l); }

    // Any interface other than 0 and 1 gets 0 instead of a read past the two entries; the other
    // getters that read such arrays do the same.
    uint32_t VgetDanteDeviceIp (int32_t n) const override       { return n == 0 || n == 1 ? danteIp[n] : 0; }
    uint32_t VgetDanteDeviceSubnetMask (int32_t n) const override { return n == 0 || n == 1 ? danteMask[n] : 0; }
    uint32_t VgetDanteDeviceGateway (int32_t n) const override  { return n == 0 || n == 1 ? danteGateway[n] : 0; }
    bool VgetDanteDeviceDHCP (int32_t n) const override         { return (n == 0 || n == 1) && danteDHCP[n]; }
    // The argument is ignored, so both interfaces report the same MAC.
    uint64_t VgetDanteDeviceMac (int32_t) const override        { return 0x001DC1000001ull; }
    int32_t VgetDanteInterfaceSpeed (int32_t) const override    { return 1000; }
    bool VgetDanteInterfaceOnline (int32_t) const override      { return true; }
    // Needs no range check, as a juce::StringArray gives an empty string for an index outside it.
    // Unlike the list getters below, the single names do not ask VisDanteCapable first.
    juce::String VgetDanteTransmitChannelName (int32_t n) const override  { return transmitNames[n]; }
    juce::String VgetDanteTransmitChannelLabel (int32_t n) const override { return transmitLabels[n]; }
    // A juce::Array gives a default value for an index outside it, here false, which is how the
    // empty table comes to answer "not muted".
    bool VgetDanteTransmitChannelMuteState (int32_t n) const override     { return transmitMutes[n]; }
    juce::String VgetDanteReceiveChannelName (int32_t n) const override   { return receiveNames[n]; }
    int32_t VgetDanteNumberOfInputs() const override            { return danteInputs; }
    int32_t VgetDanteNumberOfOutputs() const override           { return danteOutputs; }
    // Gives an empty list unless the device is Dante-capable, and otherwise the whole list with
    // its empty entries, not cut to the number of outputs.
    juce::StringArray VgetDanteTransmitChannelNames() const override  { return VisDanteCapable() ? transmitNames : juce::StringArray(); }
    juce::StringArray VgetDanteTransmitChannelLabels() const override { return VisDanteCapable() ? transmitLabels : juce::StringArray(); }
    juce::StringArray VgetDanteReceiveChannelNames() const override   { return VisDanteCapable() ? receiveNames : juce::StringArray(); }
    juce::Array<bool> VgetDanteTransmitChannelMuteStates() const override { return VisDanteCapable() ? transmitMutes : juce::Array<bool>(); }
    bool VgetDanteTransmitChannelEnableState (int32_t) const override     { return true; }
    uint32_t VgetDanteTransmitChannelSamplingRate (int32_t) const override { return 48000; }
    // Also asks VisDanteCapable, so a connection set by a test stays hidden on a unit that is not
    // capable.
    juce::String VgetDanteReceiveConnectionName (int32_t channel) const override { return VisDanteCapable() ? receiveConnections[channel] : juce::String(); }
    bool VgetDanteReceiveChannelMuteState (int32_t) const override        { return false; }
    uint32_t VgetDanteReceiveChannelSamplingRate (int32_t) const override { return 48000; }
    uint64_t VgetDanteSamplingRate() const override             { return danteRate; }
    juce::Array<uint64_t> VgetDanteAvailableSampleRates() const override { return danteRates; }
    uint64_t VgetDanteEncoding() const override                 { return danteEncoding; }
    juce::Array<uint64_t> VgetDanteAvailableEncodings() const override { return danteEncodings; }
    juce::String VgetDanteDeviceName() const override           { return danteName; }
    int32_t VgetDanteNumberOfInterfaces() const override        { return danteInterfaces; }
    int32_t VgetDanteClockSyncState() const override            { return clockSyncState; }
    juce::String VgetDanteClockSyncStateName() const override   { return clockSyncStateName; }
    bool VisDantePreferredMaster() const override               { return preferredMaster; }
    uint32_t VgetDanteCapabilityMask() const override           { return capabilityMask; }
    uint64_t VgetDanteUnicastLatency() const override           { return unicastLatency; }
    uint64_t VgetDanteUnicastFramesPerPacket() const override   { return framesPerPacket; }
    uint64_t VgetDanteNetworkLatency() const override           { return networkLatency; }
    juce::String VgetDanteVendorName() const override           { return vendorName; }
    juce::String VgetDanteProductType() const override          { return productType; }
    juce::String VgetDanteProductVersion() const override       { return productVersion; }
    juce::String VgetDanteModelName() const override            { return danteModel; }
    juce::String VgetDanteSoftwareVersion() const override      { return softwareVersion; }
    juce::String VgetDanteFirmwareVersion() const override      { return firmwareVersion; }
    uint64_t VgetDanteManufacturerID() const override           { return danteManufacturerID; }
    uint64_t VgetDanteModelID() const override                  { return danteModelID; }
    uint32_t VgetDanteDeviceDNS (int32_t) const override        { return 0; }
    int32_t VgetDanteIfstatTxUtilitization (int32_t n) const override { return n == 0 || n == 1 ? txUtilisation[n] : 0; }
    int32_t VgetDanteIfstatRxUtilitization (int32_t n) const override { return n == 0 || n == 1 ? rxUtilisation[n] : 0; }
    int32_t VgetDanteIfstatTxErrorCount (int32_t n) const override    { return n == 0 || n == 1 ? txErrors[n] : 0; }
    int32_t VgetDanteIfstatRxErrorCount (int32_t n) const override    { return n == 0 || n == 1 ? rxErrors[n] : 0; }
    int32_t VgetDanteDeviceClockState (int32_t n) const override      { return n == 0 || n == 1 ? clockState[n] : 0; }
    juce::String VgetDanteDeviceClockStateName (int32_t) const override { return "SLAVE"; }

    // Only recorded: transmitLabels keeps its old text, and a test that wants the new label
    // reported has to set it itself. The same holds for the commands below and their fields.
    void VconfigSetDeviceTransmitChannelLabel (int32_t n, const juce::String& label) override
    {
        commands.add ("label " + juce::String (n) + " " + label);
    }
    // Muting channel 3 is recorded as "mute 3 on"; the receive side uses "rxmute", so the two
    // cannot be mistaken for each other.
    void VconfigSetDeviceTransmitChannelMute (int32_t n, bool muted) override
    {
        commands.add ("mute " + juce::String (n) + " " + (muted ? "on" : "off"));
    }
    void VconfigSetDeviceReceiveChannelName (int32_t n, const juce::String& text) override
    {
        commands.add ("rxname " + juce::String (n) + " " + text);
    }
    // The target is written as channel@device, the form receiveConnections uses, so a test can
    // copy it there to act out a subscription that was accepted.
    void VconfigConnectDeviceReceiveChannel (int32_t n, const juce::String& channel, const juce::String& device) override
    {
        commands.add ("connect " + juce::String (n) + " " + channel + "@" + device);
    }
    void VconfigClearDeviceReceiveChannel (int32_t n) override  { commands.add ("clear " + juce::String (n)); }
    // The DNS comes before the gateway both in the arguments and in the record; swapping two of
    // these equal-typed values would still compile.
    void VconfigDeviceInterfaceStatic (int32_t n, uint32_t address, uint32_t mask, uint32_t dns, uint32_t gateway) override
    {
        // Takes the bytes from the highest down: 0xFFFFFF00 gives 255, 255, 255 and 0, written as
        // 255.255.255.0.
        auto dotted = [] (uint32_t v)
        {
            return juce::String ((v >> 24) & 0xff) + "." + juce::String ((v >> 16) & 0xff) + "."
                 + juce::String ((v >> 8) & 0xff) + "." + juce::String (v & 0xff);
        };
        commands.add ("static " + juce::String (n) + " " + dotted (address) + " " + dotted (mask) + " " + dotted (dns)
                      + " " + dotted (gateway));
    }
    void VconfigDeviceInterfaceDynamic (int32_t n) override     { commands.add ("dynamic " + juce::String (n)); }
    void VconfigDeviceEncodingFormat (uint64_t e) override      { commands.add ("encoding " + juce::String ((juce::int64) e)); }
    void VconfigDeviceSamplingRate (uint64_t r) override        { commands.add ("rate " + juce::String ((juce::int64) r)); }
    // The literal has to become a juce::String first, because adding two plain character pointers
    // does not compile.
    void VconfigDeviceClockingPerferredMaster (bool p) override { commands.add (juce::String ("master ") + (p ? "on" : "off")); }
    void VconfigDeviceUnicastPerformance (uint64_t l, uint64_t f) override
    {
        commands.add ("unicast " + juce::String ((juce::int64) l) + " " + juce::String ((juce::int64) f));
    }
    void VconfigSetDeviceTransmitChannelEnable (int32_t n, bool on) override
    {
        commands.add ("enable " + juce::String (n) + " " + (on ? "on" : "off"));
    }
    void VconfigSetDeviceReceiveChannelMute (int32_t n, bool muted) override
    {
        commands.add ("rxmute " + juce::String (n) + " " + (muted ? "on" : "off"));
    }
    void VconfigDeviceClockingSlaveOnly (bool on) override      { commands.add (juce::String ("slave ") + (on ? "on" : "off")); }
    void VsendDeviceIfstatQuery() override                      { commands.add ("ifstat"); }
    // Recorded under the short word "forget"; the listener lists and the look-up entry stay as
    // they are.
    void VcleanupAndDisconnectDevice() override                 { commands.add ("forget"); }
    // A separate entry from the plain "ifstat" query, so a test has to compare whole entries; the
    // error counters are not reset.
    void VsendDeviceIfstatClearError() override                 { commands.add ("ifstat clear"); }
    void VsendDeviceIdentify() override                         { commands.add ("identify"); }
    void VsendDeviceSoftReset() override                        { commands.add ("reset"); }
    void VconfigSetDeviceName (const juce::String& n) override  { commands.add ("name " + n); }
    // The uint8_t is promoted to int and so written as a number: 1 gives "flag 1".
    void VsetDanteProxyFlag (uint8_t flag) override             { commands.add ("flag " + juce::String (flag)); }
};

/** The physical-device look-up the manager will install, for the length of a test. */
class VTestPhysicalDeviceLookup : public VPhysicalDeviceLookup
{
public:
    // The look-up is installed for exactly as long as this object lives. The destructor's body
    // runs before the map is destroyed, so the map is still whole while the look-up is being
    // uninstalled.
    VTestPhysicalDeviceLookup()           { VinstallLookup (this); }
    ~VTestPhysicalDeviceLookup() override { VuninstallLookup (this); }

    // Uses the ID the device has at this moment; changing deviceID later leaves it under the old
    // key. A second device with the same ID replaces the first. The look-up does not own the
    // device, so take it out with Vremove before it is destroyed if it could still be looked up.
    void Vadd (VTestPhysicalDevice& device)     { devices[device.deviceID] = &device; }
    /** Any physical device (a real one of the proxies' layer) under an ID. */
    void Vadd (uint64_t id, VPhysicalDeviceFace* device) { devices[id] = device; }
    // Removing an ID that was never added does nothing.
    void Vremove (uint64_t id)                  { devices.erase (id); }

    VPhysicalDeviceFace* VfindPhysicalDevice (uint64_t id) override
    {
        // Uses find because operator[] would add a null entry for each unknown ID asked for.
        auto found = devices.find (id);
        return found != devices.end() ? found->second : nullptr;
    }

private:
    std::map<uint64_t, VPhysicalDeviceFace*> devices;
};

/** Device type IDs of the fixture's definitions. */
namespace VTestDevices
{
/** "Unknown" maker, fixed master card, no map: the third-party row's own type. */
constexpr int32_t thirdParty = 701005;
/** Configuration map through the Dante option; option slots A/B; Dante card C (4 + 4 channels). */
constexpr int32_t danteDevice = 700300;
/** Control map (`CTL_MAP`), a processor, definition answers everywhere, a network logic card. */
constexpr int32_t controlDevice = 700301;
/** `CONF_MAP` without any Dante option. */
constexpr int32_t configDevice = 700302;
} // namespace VTestDevices

/**
    The IO boards of the card tests, three more boards whose card names are "A", "B"
    and "C", the fixture's device definitions and a processor; a physical-device
    look-up, a captured log and a system-view document to place devices in.
*/
class VDeviceTest : public VCardTest
{
protected:
    // The base class sets up first, then the log starts to record, so messages from loading the
    // definitions below are captured too. A failed ASSERT here ends the set-up, and GoogleTest
    // then does not run the test body.
    void SetUp() override
    {
        VCardTest::SetUp();
        log = std::make_unique<VModelLogCapture>();
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::ioBoardLibrary, extraBoards()));
        // Every limit and module ID has a value of its own, so an answer read from the wrong
        // attribute shows up in a test.
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::deviceProcessorLibrary,
                                   "<DEFINITION ID=\"610900\" NAME=\"T_PROC\" MAX_AUDIO_IO=\"64\" MAX_NETWORK_IO=\"32\""
                                   " MAX_LOGIC_IO=\"16\" MAX_CONTROL_IO=\"8\" MAX_TRIGGER_IO=\"4\" MAX_RESERVED_IO=\"2\""
                                   " HW_MOD_ID=\"11\" CPU_MOD_ID=\"12\" SYS_MOD_ID=\"13\"/>"));
        // Loaded last, after the boards and the processor that these definitions refer to by name.
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary, deviceDefinitions()));
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the log capture ends before the base class takes its part down.
        log.reset();
        VCardTest::TearDown();
    }

    static juce::String extraBoards()
    {
        // T_A and T_DANTE_C carry a SKU that differs from their description, while T_B has no SKU
        // and its description is B, so the card names A, B and C come from two different
        // attributes. T_A has only inputs, T_B only outputs and T_DANTE_C four of each.
        return "<DEFINITION ID=\"600140\" NAME=\"T_A\" DESC=\"Card A\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65527\" NUM_OF_POINTS=\"2\" SKU=\"A\">"
               "<IO G_3_T_4_IN=\"2\"/></DEFINITION>"
               "<DEFINITION ID=\"600141\" NAME=\"T_B\" DESC=\"B\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65526\" NUM_OF_POINTS=\"2\">"
               "<IO G_3_T_4_OUT=\"2\"/></DEFINITION>"
               "<DEFINITION ID=\"600142\" NAME=\"T_DANTE_C\" DESC=\"Dante 4\" IOFIX=\"TRUE\" CARD_MODULE_ID=\"65525\" NUM_OF_POINTS=\"4\""
               " MIN_NUM_OF_POINTS=\"4\" SUPPORT_RATE=\"4\" SKU=\"C\"><IO G_3_T_2_IN=\"4\" G_3_T_2_OUT=\"4\"/></DEFINITION>";
    }

    static juce::String deviceDefinitions()
    {
        // The IDs have to agree with the constants in VTestDevices. Lists such as SLOT_TYPE and
        // SERIES_MODEL are separated by blanks, and the channel limits 21, 22 and 23 differ so
        // that they cannot be confused. The last definition sets nothing beyond its map, so the
        // optional answers can be tested in their absence.
        return "<DEFINITION ID=\"701005\" NAME=\"T_THIRD\" DESC=\"Third party unit\" MANUFACTURER=\"Unknown\""
               " MASTER_IO_CARD=\"T_MASTER\" IMAGE=\"ThirdParty_png\"/>"
               "<DEFINITION ID=\"700300\" NAME=\"T_DANTE_DEV\" DESC=\"Dante unit\" MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\""
               " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" SLOT_TYPE=\"T_A T_B\""
               " DANTE_OPTION_AVAILABLE=\"TRUE\" DANTE_TYPE=\"T_DANTE_C\" DANTE_DEFAULT_TYPE=\"T_DANTE_C\"/>"
               "<DEFINITION ID=\"700301\" NAME=\"T_CTL_DEV\" DESC=\"Controlled unit\" MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\""
               " CTL_MAP=\"TRUE\" PHYSICAL_MODEL=\"PM-1\" PROCESSOR=\"T_PROC\" FIXED_MODS=\"TRUE\" EXPORT_DSG=\"TRUE\""
               " DSP_D_TYPE=\"3\" MAX_HW_CHNL=\"21\" MAX_CPU_CHNL=\"22\" MAX_SYS_CHNL=\"23\" SERIES_MODEL=\"S1 S2\""
               " CAN=\"TRUE\" CONTROLLER=\"TRUE\" MAX_PHANTOM=\"8\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000007\""
               " NETWORK_GPIO_AVAILABLE=\"TRUE\" NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\"/>"
               "<DEFINITION ID=\"700302\" NAME=\"T_CONF_DEV\" DESC=\"Mapped unit\" MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\""
               " CONF_MAP=\"TRUE\"/>";
    }

public:
    /** A device of the fixture's class, built as the factory builds one (with its
        points), in the document when one is given. */
    static V3rdPartyDevice* VmakeDevice (int32_t typeID, VBaseObject* parent = nullptr,
                                         VPhysicalDeviceFace* physicalDevice = nullptr)
    {
        // The object is always created with the third-party type and given the wanted type
        // afterwards, so the result is a V3rdPartyDevice for 700300 as well.
        auto* object = VBaseObject::VcreateObject (VTestDevices::thirdParty, parent, physicalDevice);
        auto* device = dynamic_cast<V3rdPartyDevice*> (object);
        // The cast is null both when nothing was created and when the object has another class;
        // deleting a null pointer does nothing, so one branch serves both.
        if (device == nullptr)
        {
            delete object;
            return nullptr;
        }
        // The type has to be set before the initialisation and the building of points, or the
        // points would follow the definition of 701005 instead of the wanted one.
        if (typeID != VTestDevices::thirdParty)
            device->VsetObjectTypeID (typeID);
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        // The device becomes a child only of a VTestDocument. With no parent, or one of another
        // class, it is not added anywhere and the caller has to delete it.
        if (auto* document = dynamic_cast<VTestDocument*> (parent))
            document->VaddChild (device);
        return device;
    }

    static juce::String VsaveText (VBaseObject& object)
    {
        // A failed save is reported without ending the test, and whatever was written so far is
        // still returned.
        juce::MemoryOutputStream out;
        EXPECT_TRUE (object.VsaveXML (out, 1, nullptr, nullptr));
        return out.toString();
    }

    // Held by pointer so that capturing can start in SetUp and end in TearDown, not with the
    // fixture object.
    std::unique_ptr<VModelLogCapture> log;
    // A plain member, so it is installed before SetUp runs and stays installed until after
    // TearDown.
    VTestPhysicalDeviceLookup lookup;
};
