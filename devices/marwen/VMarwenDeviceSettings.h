#pragma once

#include "model/identity/VMarwenDeviceID.h"

#include <juce_core/juce_core.h>

#include <functional>

class VDeviceID;
class VMarwenRequestTransport;

/**
    The device settings of the first-line service: clock, time zone and network time,
    the amplifier's channels and test, USB and Bluetooth, presets at power-on, name,
    password and the other values a device keeps under one target each; the reads of
    the clock, the amplifier, USB, Bluetooth, resource and design information; and the
    reset and network settings, which fall back to a broadcast.

    Owns nothing. Does not own: the transport the requests go through; it outlives this.

    Threads: every operation runs on any thread and blocks it until the device answered
    or the transport gave up. True when the device answered "Ok" (for the one form
    without reply: when the message was written); a failure is logged.
*/
class VMarwenDeviceSettings
{
public:
    explicit VMarwenDeviceSettings (VMarwenRequestTransport& transport);
    ~VMarwenDeviceSettings() = default;

    //==============================================================================
    // Clock and network

    bool VsetDeviceRTClock (VDeviceID* device, const juce::String& clock);
    bool VsetDeviceTimeZone (VDeviceID* device, const juce::String& timeZone);
    bool VsetDeviceDNSIp (VDeviceID* device, uint32_t address);
    bool VsetDeviceNTPEnable (VDeviceID* device, bool enable);

    /** The four output configurations and their "ConfigApply" in one request. */
    bool VsendDeviceAmpChannelConfig (VDeviceID* device, int config1, int config2, int config3, int config4);

    //==============================================================================
    // One-target setters: one segment each ("Set" with reply unless noted)
    bool VsetAmpCh1Mute (VDeviceID* device, int value);
    bool VsetAmpCh2Mute (VDeviceID* device, int value);
    bool VsetAmpCh3Mute (VDeviceID* device, int value);
    bool VsetAmpCh4Mute (VDeviceID* device, int value);
    bool VsetAmpMasterMute (VDeviceID* device, int value);
    bool VsetAmpStandby (VDeviceID* device, int value);
    bool VstartAmpTest (VDeviceID* device);
    bool VsetAmpTestVolume (VDeviceID* device, int value);
    bool VsetAmpTestTone (VDeviceID* device, int value);
    bool VsetAmpCh1Test (VDeviceID* device, int value);
    bool VsetAmpCh2Test (VDeviceID* device, int value);
    bool VsetAmpCh3Test (VDeviceID* device, int value);
    bool VsetAmpCh4Test (VDeviceID* device, int value);
    bool VsetAmpCh1Name (VDeviceID* device, const juce::String& name);   ///< "SetStr"
    bool VsetAmpCh2Name (VDeviceID* device, const juce::String& name);   ///< "SetStr"
    bool VsetAmpCh3Name (VDeviceID* device, const juce::String& name);   ///< "SetStr"
    bool VsetAmpCh4Name (VDeviceID* device, const juce::String& name);   ///< "SetStr"
    bool VapplyUSBConfig (VDeviceID* device);
    bool VsetUSBID (VDeviceID* device, int value);
    bool VsetUSBName (VDeviceID* device, const juce::String& name);      ///< "SetStr"
    bool VsetUSBEnable (VDeviceID* device, int enable);
    bool VapplyBluetoothConfig (VDeviceID* device);
    bool VdisconnectBluetooth (VDeviceID* device);
    bool VclearBluetoothPairing (VDeviceID* device);
    bool VsetBluetoothPinCode (VDeviceID* device, const juce::String& pinCode); ///< "SetStr"
    bool VsetBluetoothPINEnable (VDeviceID* device, int enable);
    bool VsetBluetoothSupportedProfile (VDeviceID* device, int value);
    bool VsetBluetoothLED (VDeviceID* device, int enable);
    bool VsetBluetoothConnectionMode (VDeviceID* device, int value);
    bool VsetBluetoothPairing (VDeviceID* device, int enable);
    bool VsetBluetoothBroadcastName (VDeviceID* device, const juce::String& name); ///< "SetStr"
    bool VsetBluetoothEnable (VDeviceID* device, int enable);
    bool VprepareDeviceLog (VDeviceID* device);
    bool VsetDevicePowerOnPreset (VDeviceID* device, uint16_t presetNumber);
    bool VsetDeviceCurrentPreset (VDeviceID* device, uint32_t presetNumber);
    bool VsetDeviceSamplingRate (VDeviceID* device, int rate);           ///< without reply
    bool VclearDeviceData (VDeviceID* device);                           ///< "Run"
    bool VsetDevicePassword (VDeviceID* device, const juce::String& password); ///< "SetStr"
    bool VsetDeviceName (VDeviceID* device, const juce::String& name);   ///< "SetStr"
    bool VsetDeviceControllerEnable (VDeviceID* device, int enable);
    bool VsetDeviceSchedulerEnable (VDeviceID* device, int enable);
    bool VsetDeviceMute (VDeviceID* device, int enable);
    bool VsetDeviceFlash (VDeviceID* device, int enable);

    //==============================================================================
    // Reads (true when every request was acknowledged)

    bool VreadDeviceRTClock (VDeviceID* device, juce::String& clock);
    /** Outs 1 to 21 of the amplifier information are reset first; the rest keep their
        values until the reply carries them. */
    bool VreadDeviceAmpInfo (VDeviceID* device, VMarwenDeviceID::AmplifierInfo& info);
    bool VreadDeviceUSBInfo (VDeviceID* device, VMarwenDeviceID::USBInfo& info);
    bool VreadDeviceBluetoothInfo (VDeviceID* device, VMarwenDeviceID::BluetoothInfo& info);
    bool VreadDeviceResourceInfo (VDeviceID* device, int32_t& temperature, int32_t& programMemory1,
                                  int32_t& dataMemory1, int32_t& externalMemory1, int32_t& programMemory2,
                                  int32_t& dataMemory2, int32_t& externalMemory2, int32_t& dspErrors);
    bool VreadDeviceConfigInfo (VDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                                int32_t& netlistSize, juce::String& schematicHash, int32_t& schematicSize);

    //==============================================================================
    // Commands that fall back to a broadcast

    /** "Reset" over TCP; without an "Ok", broadcast over UDP (the broadcast's result). */
    bool VsendRemoteResetRequest (VDeviceID* device);
    /** The settings over TCP; without an "Ok", broadcast as "SetEthernet" (its result).
        A device that never answered has no control port to reach: the broadcast goes
        at once. */
    bool VsendDeviceEthernetSetupRequest (VDeviceID* device, const uint8_t* ipAddress, const uint8_t* gateway,
                                          const uint8_t* subnetMask, uint8_t dhcp, const uint8_t* dnsServer);

private:
    /** One or two requests listing targets; `store` gets each reply segment's target. */
    bool vreadTargets (VDeviceID* device, const char* operation, const juce::StringArray& numericTargets,
                       const juce::StringArray& stringTargets,
                       const std::function<void (const juce::String& path, const uint8_t* value, int length)>& store);

    VMarwenRequestTransport& transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceSettings)
};
