#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <map>

class VBorelineDeviceID;
class VMarwenDeviceID;
class VGrenmoorDeviceID;
class VIP232DeviceID;
class VDanteDeviceID;

/**
    The identity of one networked device: 64-bit device ID, name, model name,
    firmware version, MAC, IPv4 settings with the derived broadcast address, and the
    hash texts of the presets stored in the device.

    Every product family derives its own identity and XML element from it; this
    class itself is the PC's own identity, the element `DEVICE` of
    "SystemDevice.xml". Identities are compared with `VisEqual`, copied with
    `VcopyFrom` and never copied by value (the kinds are polymorphic).

    Loading never fails: a missing or malformed attribute gives its default.
    Addresses are bytes, first octet (or byte) first.
*/
class VDeviceID
{
public:
    static constexpr int maxPresets = 200;

    VDeviceID();
    virtual ~VDeviceID();

    //==============================================================================
    // XML

    /** Reads the attributes of the object's kind; never overridden. */
    virtual bool VloadXML (const juce::XmlElement& element);
    virtual bool VloadXMLAttributes (const juce::XmlElement& element);
    /** "\n<TAG", the attributes, ">\n</TAG>" with the kind's element tag; false at the first failed write. */
    virtual bool VwriteXML (juce::OutputStream& stream);
    /** `VwriteXML` with one flag attribute more after the kind's own, written "TRUE"
        (a mark its owner keeps beside the identity; readers that do not know it
        ignore it). */
    bool VwriteXMLWithFlag (juce::OutputStream& stream, juce::StringRef flagName);
    virtual bool VwriteXMLAttributes (juce::OutputStream& stream);
    /** The tag of the kind's element ("DEVICE_BORELINE", ...). */
    const char* VgetElementTag() const noexcept { return elementTag; }

    //==============================================================================
    // Comparison and copy

    /** Same device ID, name, model name, version, MAC, IP, gateway, mask and DHCP.
        The IP text, broadcast address and preset hashes are not compared. */
    virtual bool VisEqual (const VDeviceID& other) const;
    /** Copies the identity; with skipPresetHashes the own preset hashes stay as they are. */
    virtual void VcopyFrom (const VDeviceID& other, bool skipPresetHashes);
    /** Copies every field the identity writes, also those `VcopyFrom` leaves alone (a
        copy to write elsewhere, as the device list's writer does); another family's
        identity gives its base fields only. */
    virtual void VcopyWhole (const VDeviceID& other)    { VcopyFrom (other, false); }
    virtual juce::String VgetVersion() const;

    //==============================================================================
    // The family's own record

    /** The identity as the record of its family, for the code that reads or writes
        that family's own fields; null for an identity of another family. */
    virtual VBorelineDeviceID* VasSecondLineIdentity() noexcept  { return nullptr; }
    virtual VMarwenDeviceID* VasFirstLineIdentity() noexcept     { return nullptr; }
    virtual VGrenmoorDeviceID* VasPlatformIdentity() noexcept    { return nullptr; }
    virtual VIP232DeviceID* VasSerialBridgeIdentity() noexcept   { return nullptr; }
    virtual VDanteDeviceID* VasDanteIdentity() noexcept          { return nullptr; }
    const VBorelineDeviceID* VasSecondLineIdentity() const noexcept { return const_cast<VDeviceID*> (this)->VasSecondLineIdentity(); }
    const VMarwenDeviceID* VasFirstLineIdentity() const noexcept    { return const_cast<VDeviceID*> (this)->VasFirstLineIdentity(); }
    const VGrenmoorDeviceID* VasPlatformIdentity() const noexcept   { return const_cast<VDeviceID*> (this)->VasPlatformIdentity(); }
    const VIP232DeviceID* VasSerialBridgeIdentity() const noexcept  { return const_cast<VDeviceID*> (this)->VasSerialBridgeIdentity(); }
    const VDanteDeviceID* VasDanteIdentity() const noexcept         { return const_cast<VDeviceID*> (this)->VasDanteIdentity(); }

    bool VisSameDeviceID (const VDeviceID& other) const noexcept   { return deviceID == other.deviceID; }
    bool VisSameName (const VDeviceID& other) const                { return name == other.name; }
    bool VisSameModelName (const VDeviceID& other) const           { return modelName == other.modelName; }
    /** True when the IP text, gateway text, mask text and DHCP flag equal the given values. */
    bool VhasNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                              const juce::String& maskText, bool dhcpFlag) const;

    //==============================================================================
    // Identity fields

    uint64_t VgetID() const noexcept                    { return deviceID; }
    void VsetID (uint64_t newID) noexcept               { deviceID = newID; }
    const juce::String& VgetDeviceName() const noexcept { return name; }
    void VsetDeviceName (const juce::String& text)      { name = text; }
    const juce::String& VgetModelName() const noexcept  { return modelName; }
    void VsetModelName (const juce::String& text)       { modelName = text; }
    void VsetVersion (const juce::String& text)         { version = text; }

    //==============================================================================
    // Network settings

    const uint8_t* VgetMAC() const noexcept             { return mac; }
    void VsetMAC (const uint8_t* newMac);
    const uint8_t* VgetIPAddress() const noexcept       { return ipAddress; }
    /** Sets the address and its dotted text, then recomputes the broadcast address. */
    void VsetIPAddress (const uint8_t* address);
    const juce::String& VgetIPAddressText() const noexcept { return ipText; }
    const uint8_t* VgetGateway() const noexcept         { return gateway; }
    void VsetGateway (const uint8_t* address);
    const uint8_t* VgetSubnetMask() const noexcept      { return subnetMask; }
    /** Sets the mask, then recomputes the broadcast address. */
    void VsetSubnetMask (const uint8_t* mask);
    const uint8_t* VgetBroadcastAddress() const noexcept { return broadcastAddress; }
    const juce::String& VgetBroadcastText() const noexcept { return broadcastText; }
    bool VgetDHCP() const noexcept                      { return dhcp; }
    void VsetDHCP (bool on) noexcept                    { dhcp = on; }

    /** Each broadcast byte becomes IP byte OR NOT mask byte; the text follows. */
    void VupdateBroadcastAddress();

    //==============================================================================
    // Preset hashes (preset numbers 0..199)

    /** The stored hash of the preset, or the empty text. */
    juce::String VgetPresetHash (int presetNumber) const;
    /** Stores the hash of preset n (n taken as an unsigned 16-bit number; 200 and above are ignored). */
    void VsetPresetHash (int presetNumber, const juce::String& hash);
    void VclearPresetHashes()                           { presetHashes.clear(); }
    int VgetNumPresetHashes() const noexcept            { return (int) presetHashes.size(); }

    //==============================================================================
    // Runtime state of proxies and physical devices (never saved, compared or copied)

    uint32_t VgetStatusFlags() const noexcept           { return statusFlags; }
    void VsetStatusFlags (uint32_t flags) noexcept      { statusFlags = flags; }
    /** Reads one status bit (the proxies use bits 1, 2, 11 and 21). */
    bool VisStatusBitSet (int bit) const noexcept       { return (statusFlags >> bit) & 1u; }
    /** Switches status bit 6; true when the word changed. */
    bool VsetStatusBit6 (bool on) noexcept;

    uint32_t VgetModeFlags() const noexcept             { return modeFlags; }
    /** Sets the bits only when none of them is set yet; true when the word changed. */
    bool VsetModeBits (uint32_t bits) noexcept;
    /** Clears the bits only when any of them is set; true when the word changed. */
    bool VclearModeBits (uint32_t bits) noexcept;
    /** Mode bit 1 and mode bit 4. */
    void VgetModeBits1And4 (bool& bit1, bool& bit4) const noexcept;

    /** Mode bit 0 on, with a text and a value. */
    void VsetRuntimeEntry (const juce::String& text, double value);
    /** Mode bit 0 off, value 0, text empty. */
    void VclearRuntimeEntry();
    const juce::String& VgetRuntimeText() const noexcept { return runtimeText; }
    double VgetRuntimeValue() const noexcept            { return runtimeValue; }

protected:
    /** A family identity names its XML element here; VwriteXML frames the attributes with it. */
    explicit VDeviceID (const char* tag) noexcept;

    /** Writes the element frame around VwriteXMLAttributes with the kind's tag. */
    bool vwriteElement (juce::OutputStream& stream, const char* tag, juce::StringRef flagName = {});

    uint64_t deviceID = 0;
    juce::String name, modelName, version, ipText, broadcastText { "255.255.255.255" };
    uint8_t mac[6] {};
    uint8_t ipAddress[4] {};
    uint8_t gateway[4] {};
    uint8_t subnetMask[4] {};
    uint8_t broadcastAddress[4] { 255, 255, 255, 255 };
    bool dhcp = true;
    std::map<uint16_t, juce::String> presetHashes;

    uint32_t statusFlags = 0;
    uint32_t modeFlags = 0;
    juce::String runtimeText;
    double runtimeValue = 0.0;

private:
    const char* elementTag = "DEVICE";

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceID)
};
