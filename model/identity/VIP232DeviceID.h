#pragma once

#include "model/identity/VFamilyDeviceID.h"

/**
    The identity of a serial-over-IP adapter (element `DEVICE_IP232`): its firmware
    version, serial settings, its own port and the host and port it forwards the
    serial data to. Also reference counted: the setup screens hold theirs through
    `Ptr`; other owners delete it directly.

    A new adapter is called "ETH-232" (name and model name) and does not use DHCP.
*/
class VIP232DeviceID : public VFamilyDeviceID<VIP232DeviceID>,
                       public juce::ReferenceCountedObject
{
public:
    VIP232DeviceID* VasSerialBridgeIdentity() noexcept override { return this; }
    using VDeviceID::VasSerialBridgeIdentity;
    using Ptr = juce::ReferenceCountedObjectPtr<VIP232DeviceID>;

    VIP232DeviceID();
    ~VIP232DeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;
    /** The adapter's version text ("major.minor"), not the base version field. */
    juce::String VgetVersion() const override;

    //==============================================================================
    uint8_t VgetAdapterVersion() const noexcept             { return adapterVersion; }
    /** Stores the byte and sets the version text from its high and low 4 bits (0x12 gives "1.2"). */
    void VsetAdapterVersion (uint8_t value);
    const uint8_t* VgetTargetIP() const noexcept            { return targetIP; }
    const juce::String& VgetTargetIPText() const noexcept   { return targetIPText; }
    /** Stores the target IP and its dotted text. */
    void VsetTargetIP (const uint8_t* address);
    uint16_t VgetTargetPort() const noexcept                { return targetPort; }
    void VsetTargetPort (uint16_t port) noexcept            { targetPort = port; }
    uint16_t VgetDevicePort() const noexcept                { return devicePort; }
    void VsetDevicePort (uint16_t port) noexcept            { devicePort = port; }
    uint8_t VgetMode() const noexcept                       { return mode; }
    void VsetMode (uint8_t value) noexcept                  { mode = value; }
    uint32_t VgetBaudRate() const noexcept                  { return baudRate; }
    void VsetBaudRate (uint32_t value) noexcept             { baudRate = value; }
    uint8_t VgetSerialParameters() const noexcept           { return serialParameters; }
    void VsetSerialParameters (uint8_t value) noexcept      { serialParameters = value; }
    uint16_t VgetAdapterID() const noexcept                 { return adapterID; }
    void VsetAdapterID (uint16_t value) noexcept            { adapterID = value; }
    uint8_t VgetIDType() const noexcept                     { return idType; }
    void VsetIDType (uint8_t value) noexcept                { idType = value; }

private:
    /** Compares what the adapter reports; the version text and target IP text follow
        from it and are not compared. */
    bool vhasSameFamilyFields (const VIP232DeviceID& other) const override;
    void vcopyFamilyFields (const VIP232DeviceID& other, bool skipPresetHashes) override;

    /** Hands the visitor each attribute of the adapter by name, in file order. */
    template <class Visit, class... Identity>
    static void vvisitSettings (Visit&& visit, Identity&... id);

    uint8_t adapterVersion = 0;
    juce::String versionText, targetIPText;
    uint8_t targetIP[4] {};
    uint16_t targetPort = 0, devicePort = 0;
    uint8_t mode = 2;
    uint32_t baudRate = 115200;
    uint8_t serialParameters = 3;
    uint16_t adapterID = 0;
    uint8_t idType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceID)
};
