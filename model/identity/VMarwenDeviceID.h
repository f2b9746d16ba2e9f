#pragma once

#include "model/identity/VFamilyDeviceID.h"
#include "model/identity/VFamilyIdentityFields.h"

/**
    The identity of a device of the first processor product line (element
    `DEVICE_MARWEN`): TCP ports, serial number, passwords, main and card firmware
    versions, the cards in 24 slots and the Dante slot, two Dante interfaces, DNS,
    NTP and time zone, option flags, sampling rate, the design files stored in the
    device, and the request blocks (resources, Bluetooth, USB, amplifier) that live
    in memory only.

    The passwords are read and written because the device list needs them; they
    are never logged.
*/
class VMarwenDeviceID : public VFamilyDeviceID<VMarwenDeviceID>,
                        public VFamilyIdentityFields
{
public:
    VMarwenDeviceID* VasFirstLineIdentity() noexcept override { return this; }
    using VDeviceID::VasFirstLineIdentity;
    static constexpr int numSlots = 24;
    static constexpr int numOptions = 1;

    /** Bluetooth settings as the device reports them. */
    struct BluetoothInfo
    {
        bool enabled = false;
        juce::String broadcastName;
        bool pairing = false;
        bool led = false;
        int32_t connectionMode = 0;
        int32_t supportedProfile = 0;
        bool pinInUse = false;
        juce::String pinCode;
    };

    /** USB audio settings as the device reports them. */
    struct USBInfo
    {
        bool enabled = false;
        juce::String name;
        int32_t id = 0;
    };

    /** Amplifier information of a wall-panel I/O device, in the order the device sends it. */
    struct AmplifierInfo
    {
        juce::String microphoneName;
        juce::String channelNames[4];
        int32_t inputStatus = 0;
        int32_t outputStatus[4] {};
        int32_t outputConfiguration[4] {};
        int32_t channelTest[4] {};
        int32_t testTone = 0;
        int32_t testVolume = 0;
        int32_t startTest = 0;
        int32_t inputPower = 0;
        bool standby = false;
        int32_t channelImpedance[4] {};
        bool masterMute = false;
        bool channelMute[4] {};
    };

    VMarwenDeviceID();
    ~VMarwenDeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;
    /** `VcopyFrom` and the upgrading mark. */
    void VcopyWhole (const VDeviceID& other) override;

    //==============================================================================
    // Ports, serial number (the passwords, interfaces, DNS, time and design-file
    // stamps are the shared identity fields)

    uint32_t VgetControlPort() const noexcept               { return controlPort; }
    void VsetControlPort (uint32_t port) noexcept           { controlPort = port; }
    uint32_t VgetUpdatePort() const noexcept                { return updatePort; }
    void VsetUpdatePort (uint32_t port) noexcept            { updatePort = port; }
    const juce::String& VgetSerialNumber() const noexcept   { return serialNumber; }
    void VsetSerialNumber (const juce::String& text)        { serialNumber = text; }

    //==============================================================================
    // Options, sampling rate, reported flags

    /** Option flag i becomes true for a '1' at position i, false for any other character;
        an empty text leaves the flags as they are. */
    void VsetInstalledOptions (const juce::String& text);
    void VsetEnabledOptions (const juce::String& text);
    bool VisOptionInstalled() const noexcept                { return optionInstalled[0]; }
    bool VisOptionEnabled() const noexcept                  { return optionEnabled[0]; }
    /** "1" when the option is installed, else "0". */
    juce::String VgetOptionInstalledText() const;

    int32_t VgetSamplingRate() const noexcept               { return samplingRate; }
    void VsetSamplingRate (int32_t rate) noexcept           { samplingRate = rate; }
    bool VhasNetworkRecovery() const noexcept               { return networkRecovery; }
    void VsetNetworkRecovery (bool on) noexcept             { networkRecovery = on; }
    bool VhasThirdPartyControl() const noexcept             { return thirdPartyControl; }
    void VsetThirdPartyControl (bool on) noexcept           { thirdPartyControl = on; }

    //==============================================================================
    // Cards and versions (slot index 0..23 is slot 1..24)

    void VsetCardID (int slotIndex, int32_t cardID);
    int32_t VgetCardID (int slotIndex) const;
    void VsetCardType (int slotIndex, int32_t cardType);
    int32_t VgetCardType (int slotIndex) const;
    void VsetCardVersion (int slotIndex, const juce::String& text);
    juce::String VgetCardVersion (int slotIndex) const;
    int32_t VgetDanteCardID() const noexcept                { return cardIDs[0]; }
    void VsetDanteCardID (int32_t cardID) noexcept          { cardIDs[0] = cardID; }
    int32_t VgetDanteCardType() const noexcept              { return cardTypes[0]; }
    void VsetDanteCardType (int32_t cardType) noexcept      { cardTypes[0] = cardType; }
    /** True for another first-line identity with the same 25 card IDs and types. */
    bool VisSameCardConfiguration (const VDeviceID& other) const;

    const juce::String& VgetMainVersion() const noexcept    { return versions[0]; }
    void VsetMainVersion (const juce::String& text)         { versions[0] = text; }
    /** The main version up to its first '-' (the whole text without one). */
    juce::String VgetMainBoardVersionNumber() const;
    /** The main version after its first '-' (empty without one). */
    juce::String VgetMainVersionSuffix() const;

    //==============================================================================
    // Design files stored in the device

    bool VhasScheduler() const noexcept                     { return schedulerPresent; }
    void VsetScheduler (bool present) noexcept              { schedulerPresent = present; }
    bool VhasController() const noexcept                    { return controllerPresent; }
    void VsetController (bool present) noexcept             { controllerPresent = present; }
    const juce::String& VgetSchedulerHash() const noexcept  { return schedulerHash; }
    void VsetSchedulerHash (const juce::String& hash)       { schedulerHash = hash; }
    const juce::String& VgetControllerHash() const noexcept { return controllerHash; }
    void VsetControllerHash (const juce::String& hash)      { controllerHash = hash; }
    const juce::String& VgetProjectHash() const noexcept    { return projectHash; }
    void VsetProjectHash (const juce::String& hash)         { projectHash = hash; }
    const juce::String& VgetTouchControllerHash() const noexcept { return touchControllerHash; }
    void VsetTouchControllerHash (const juce::String& hash) { touchControllerHash = hash; }

    bool VisRemote() const noexcept                         { return remote; }
    void VsetRemote (bool on) noexcept                      { remote = on; }

    //==============================================================================
    // Request blocks (memory only)

    /** Data memory core 1, core 2; program memory core 1, core 2; external memory core 1, core 2. */
    void VsetResourceUsage (int32_t data1, int32_t data2, int32_t program1, int32_t program2,
                            int32_t external1, int32_t external2);
    int32_t VgetResourceUsage (int index) const noexcept    { return index >= 0 && index < 6 ? memoryUsage[index] : 0; }
    int32_t VgetTemperature() const noexcept                { return temperature; }
    void VsetTemperature (int32_t value) noexcept           { temperature = value; }
    int32_t VgetDSPErrorCount() const noexcept              { return dspErrorCount; }
    void VsetDSPErrorCount (int32_t value) noexcept         { dspErrorCount = value; }
    const BluetoothInfo& VgetBluetoothInfo() const noexcept { return bluetooth; }
    void VsetBluetoothInfo (const BluetoothInfo& info)      { bluetooth = info; }
    const USBInfo& VgetUSBInfo() const noexcept             { return usb; }
    void VsetUSBInfo (const USBInfo& info)                  { usb = info; }
    const AmplifierInfo& VgetAmplifierInfo() const noexcept { return amplifier; }
    void VsetAmplifierInfo (const AmplifierInfo& info)      { amplifier = info; }

private:
    /** Compares the reported fields; the local password, the design-file sizes,
        hashes and flags and the request blocks are not compared. */
    bool vhasSameFamilyFields (const VMarwenDeviceID& other) const override;
    /** With skipPresetHashes the own preset hashes and design-file data stay; the
        upgrading mark is never copied. */
    void vcopyFamilyFields (const VMarwenDeviceID& other, bool skipPresetHashes) override;

    /** Hands the visitor the fields that equality compares and a copy takes alike, with
        that field of each identity given. */
    template <class Visit, class... Identity>
    static void vvisitReportedFields (Visit&& visit, Identity&... id);
    /** Hands the visitor each design file's flag or hash (an attribute written every
        time) by its attribute name, in file order. */
    template <class Visit, class... Identity>
    static void vvisitStoredDesigns (Visit&& visit, Identity&... id);

    static bool visSlotIndex (int slotIndex) noexcept       { return slotIndex >= 0 && slotIndex < numSlots; }

    uint32_t controlPort = 0, updatePort = 0;
    juce::String serialNumber;
    uint8_t lastRecalledPreset = 0, uninitialisedMark = 0;
    bool optionInstalled[numOptions] {};
    bool optionEnabled[numOptions] {};
    int32_t samplingRate = 0;
    bool networkRecovery = false, thirdPartyControl = false;
    int32_t cardIDs[numSlots + 1] {};
    juce::String versions[numSlots + 1];
    int32_t cardTypes[numSlots + 1] {};
    int32_t memoryUsage[6] {};
    int32_t temperature = 0;
    int32_t dspErrorCount = 0;
    BluetoothInfo bluetooth;
    USBInfo usb;
    AmplifierInfo amplifier;
    bool schedulerPresent = false, controllerPresent = false;
    juce::String schedulerHash, controllerHash, projectHash, touchControllerHash;
    bool remote = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceID)
};
