#pragma once

#include "model/identity/VDanteInterfaceSettings.h"

/**
    The two Dante interfaces a processor identity carries (0 first, 1 second), saved as
    the interface records 1 and 2.
*/
class VDanteInterfacePair
{
public:
    /** Dante interface 0 (first) or 1 (second); other numbers give interface 0. */
    const VDanteInterfaceSettings& VgetDanteInterface (int index) const noexcept { return danteInterfaces[index == 1 ? 1 : 0]; }
    VDanteInterfaceSettings& VgetDanteInterface (int index) noexcept             { return danteInterfaces[index == 1 ? 1 : 0]; }

protected:
    /** The two interface records; false when a write fails. */
    bool vwriteInterfaces (juce::OutputStream& stream, bool withMacs) const;
    void vloadInterfaces (const juce::XmlElement& element, bool withMacs);

    VDanteInterfaceSettings danteInterfaces[2];
};

/**
    What the identities of both processor lines carry alike: the passwords, the two
    Dante interfaces, DNS, NTP and time zone, the sizes and hashes of the netlist and
    schematic stored in the device, and the upgrading mark. A line identity derives
    from the device identity and from this; it decides where these attributes stand
    among its own when it writes them, and which of them it compares and copies.

    The second line's interfaces carry no MAC: `withMacs` says whether the line's
    interface records include one.
*/
class VFamilyIdentityFields : public VDanteInterfacePair
{
public:
    const juce::String& VgetLocalPassword() const noexcept      { return localPassword; }
    void VsetLocalPassword (const juce::String& text)           { localPassword = text; }
    const juce::String& VgetDevicePassword() const noexcept     { return devicePassword; }
    void VsetDevicePassword (const juce::String& text)          { devicePassword = text; }

    const uint8_t* VgetDNSServer() const noexcept               { return dnsServer; }
    /** Copies four bytes; a null address leaves the server as it is. */
    void VsetDNSServer (const uint8_t* address);
    bool VgetNTP() const noexcept                               { return ntpEnabled; }
    void VsetNTP (bool on) noexcept                             { ntpEnabled = on; }
    const juce::String& VgetTimeZone() const noexcept           { return timeZone; }
    void VsetTimeZone (const juce::String& text)                { timeZone = text; }

    uint32_t VgetNetlistSize() const noexcept                   { return netlistSize; }
    void VsetNetlistSize (uint32_t size) noexcept               { netlistSize = size; }
    const juce::String& VgetNetlistHash() const noexcept        { return netlistHash; }
    void VsetNetlistHash (const juce::String& hash)             { netlistHash = hash; }
    uint32_t VgetSchematicSize() const noexcept                 { return schematicSize; }
    void VsetSchematicSize (uint32_t size) noexcept             { schematicSize = size; }
    const juce::String& VgetSchematicHash() const noexcept      { return schematicHash; }
    void VsetSchematicHash (const juce::String& hash)           { schematicHash = hash; }

    bool VisUpgrading() const noexcept                          { return upgrading; }
    void VsetUpgrading (bool on) noexcept                       { upgrading = on; }

protected:
    /** `LOCAL_PASS` and `PASSWORD0`, each only when set; false when a write fails. */
    bool vwritePasswords (juce::OutputStream& stream) const;
    /** The two interface records, then `DNS_IP`. */
    bool vwriteInterfacesAndDNS (juce::OutputStream& stream, bool withMacs) const;
    /** `NTP`, then `TIMEZONE` when set. */
    bool vwriteTime (juce::OutputStream& stream) const;
    /** `NETLIST_SIZE`, `NETLIST_HASH`, `SCHEMATIC_SIZE`, `SCHEMATIC_HASH`. */
    bool vwriteDesignStamps (juce::OutputStream& stream) const;

    /** Reads every attribute above except `UPGRADING`; missing ones give their defaults. */
    void vloadFamilyFields (const juce::XmlElement& element, bool withMacs);

    /** The device password, the interfaces, DNS, NTP and time zone are the same. */
    bool vhasSameNetworkSettings (const VFamilyIdentityFields& other, bool withMacs) const;
    /** Copies the interfaces, DNS, NTP and time zone. */
    void vcopyNetworkSettings (const VFamilyIdentityFields& other);
    /** Copies the netlist and schematic sizes and hashes. */
    void vcopyDesignStamps (const VFamilyIdentityFields& other);

    juce::String localPassword, devicePassword;
    uint8_t dnsServer[4] {};
    bool ntpEnabled = false;
    juce::String timeZone;
    uint32_t netlistSize = 0;
    juce::String netlistHash;
    uint32_t schematicSize = 0;
    juce::String schematicHash;
    bool upgrading = false;
};
