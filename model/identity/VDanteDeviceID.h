#pragma once

#include "model/identity/VFamilyDeviceID.h"

/**
    The identity of a Dante audio-network device (element `DEVICE_DANTE`): Dante
    manufacturer and model IDs, vendor, product and version texts, sample rates
    and encodings, capability mask, clocking preferences, channel counts and the
    settings of up to two network interfaces (0 primary, 1 secondary).

    Only the first interface-count interfaces are written, read, compared and
    copied. The count is kept within 0..2 whether it is set or loaded: the
    identity holds exactly two interfaces. The per-interface accessors accept only
    0 and 1 and log any other number.
*/
class VDanteDeviceID : public VFamilyDeviceID<VDanteDeviceID>
{
public:
    VDanteDeviceID* VasDanteIdentity() noexcept override { return this; }
    using VDeviceID::VasDanteIdentity;
    static constexpr int maxInterfaces = 2;

    VDanteDeviceID();
    ~VDanteDeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;

    //==============================================================================
    // Per interface (0 or 1)

    void VsetDanteDeviceMac (int interfaceNumber, const uint8_t* mac);
    void VsetDanteDeviceIP (int interfaceNumber, const uint8_t* address);
    void VsetDanteDeviceSubnetMask (int interfaceNumber, const uint8_t* mask);
    void VsetDanteDeviceGateway (int interfaceNumber, const uint8_t* address);
    void VsetDanteDeviceDNS (int interfaceNumber, const uint8_t* address);
    void VsetDanteDeviceDHCP (int interfaceNumber, bool on);
    /** The interface's bytes, or null for an invalid interface number. */
    const uint8_t* VgetDanteDeviceMac (int interfaceNumber) const;
    const uint8_t* VgetDanteDeviceIP (int interfaceNumber) const;
    const uint8_t* VgetDanteDeviceSubnetMask (int interfaceNumber) const;
    const uint8_t* VgetDanteDeviceGateway (int interfaceNumber) const;
    const uint8_t* VgetDanteDeviceDNS (int interfaceNumber) const;
    /** False for an invalid interface number. */
    bool VgetDanteDeviceDHCP (int interfaceNumber) const;

    //==============================================================================
    uint64_t VgetDanteDeviceManufacturerID() const noexcept               { return manufacturerID; }
    void VsetDanteDeviceManufacturerID (uint64_t value) noexcept          { manufacturerID = value; }
    uint64_t VgetDanteDeviceModelID() const noexcept                      { return modelID; }
    void VsetDanteDeviceModelID (uint64_t value) noexcept                 { modelID = value; }
    const juce::String& VgetDanteDeviceVendorName() const noexcept        { return vendorName; }
    void VsetDanteDeviceVendorName (const juce::String& text)             { vendorName = text; }
    const juce::String& VgetDanteDeviceProductType() const noexcept       { return productType; }
    void VsetDanteDeviceProductType (const juce::String& text)            { productType = text; }
    const juce::String& VgetDanteDeviceProductVersion() const noexcept    { return productVersion; }
    void VsetDanteDeviceProductVersion (const juce::String& text)         { productVersion = text; }
    const juce::String& VgetDanteDeviceModelName() const noexcept         { return danteModelName; }
    void VsetDanteDeviceModelName (const juce::String& text)              { danteModelName = text; }
    const juce::String& VgetDanteDeviceSWVersion() const noexcept         { return softwareVersion; }
    void VsetDanteDeviceSWVersion (const juce::String& text)              { softwareVersion = text; }
    const juce::String& VgetDanteDeviceFWVersion() const noexcept         { return firmwareVersion; }
    void VsetDanteDeviceFWVersion (const juce::String& text)              { firmwareVersion = text; }
    uint64_t VgetDanteDeviceSampleRate() const noexcept                   { return sampleRate; }
    void VsetDanteDeviceSampleRate (uint64_t value) noexcept              { sampleRate = value; }
    const juce::Array<uint64_t>& VgetDanteDeviceAvailableSampleRates() const noexcept { return availableSampleRates; }
    void VsetDanteDeviceAvailableSampleRates (const juce::Array<uint64_t>& values)    { availableSampleRates = values; }
    uint64_t VgetDanteDeviceEncoding() const noexcept                     { return encoding; }
    void VsetDanteDeviceEncoding (uint64_t value) noexcept                { encoding = value; }
    const juce::Array<uint64_t>& VgetDanteDeviceAvailableEncodings() const noexcept { return availableEncodings; }
    void VsetDanteDeviceAvailableEncodings (const juce::Array<uint64_t>& values)    { availableEncodings = values; }
    uint32_t VgetDanteDeviceCapabilityMask() const noexcept               { return capabilityMask; }
    void VsetDanteDeviceCapabilityMask (uint32_t value) noexcept          { capabilityMask = value; }
    bool VgetDanteDeviceClockPreferredMaster() const noexcept             { return clockPreferredMaster; }
    void VsetDanteDeviceClockPreferredMaster (bool on) noexcept           { clockPreferredMaster = on; }
    bool VgetDanteDeviceClockSlaveOnly() const noexcept                   { return clockSlaveOnly; }
    void VsetDanteDeviceClockSlaveOnly (bool on) noexcept                 { clockSlaveOnly = on; }
    int32_t VgetDanteDeviceNumInputs() const noexcept                     { return numInputs; }
    void VsetDanteDeviceNumInputs (int32_t count) noexcept                { numInputs = count; }
    int32_t VgetDanteDeviceNumOutputs() const noexcept                    { return numOutputs; }
    void VsetDanteDeviceNumOutputs (int32_t count) noexcept               { numOutputs = count; }
    int32_t VgetDanteDeviceNumInterfaces() const noexcept                 { return numInterfaces; }
    /** Kept within 0..2. */
    void VsetDanteDeviceNumInterfaces (int32_t count) noexcept;

private:
    /** The settings of one network interface. */
    struct Interface
    {
        uint8_t mac[6] {};
        uint8_t ip[4] {};
        uint8_t subnet[4] {};
        uint8_t gateway[4] {};
        uint8_t dns[4] {};
        bool dhcp = false;
    };

    /** The manufacturer and model IDs and the available value lists are not compared. */
    bool vhasSameFamilyFields (const VDanteDeviceID& other) const override;
    /** The manufacturer and model IDs keep their own values. */
    void vcopyFamilyFields (const VDanteDeviceID& other, bool skipPresetHashes) override;

    /** Hands the visitor the texts the device reports, each written only when set, by
        attribute name in file order. */
    template <class Visit, class... Identity>
    static void vvisitTexts (Visit&& visit, Identity&... id);
    /** Hands the visitor the figures written every time (sample rate, encoding,
        capability mask), by attribute name in file order. */
    template <class Visit, class... Identity>
    static void vvisitFigures (Visit&& visit, Identity&... id);
    /** Hands the visitor the attributes of interface n (the suffix), in file order. */
    template <class Visit, class... Record>
    static void vvisitInterface (Visit&& visit, const juce::String& n, Record&... record);

    static bool vcheckInterface (int interfaceNumber, const char* operation);
    template <size_t numBytes>
    void vsetInterfaceBytes (int interfaceNumber, uint8_t (Interface::*field)[numBytes], const uint8_t* bytes, const char* operation);
    template <size_t numBytes>
    const uint8_t* vgetInterfaceBytes (int interfaceNumber, uint8_t (Interface::*field)[numBytes], const char* operation) const;

    uint64_t manufacturerID = 0, modelID = 0;
    juce::String vendorName, productType, productVersion, danteModelName, softwareVersion, firmwareVersion;
    uint64_t sampleRate = 0;
    juce::Array<uint64_t> availableSampleRates;
    uint64_t encoding = 0;
    juce::Array<uint64_t> availableEncodings;
    uint32_t capabilityMask = 0;
    bool clockPreferredMaster = false, clockSlaveOnly = false;
    int32_t numInputs = 0, numOutputs = 0, numInterfaces = 0;
    Interface interfaces[maxInterfaces];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceID)
};
