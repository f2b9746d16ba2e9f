/*
 * Maps each device setting to one path and one text value and hands the pair to the request
 * transport, which does the sending. Numbers go out as decimal text, names and codes through the
 * string variant, on/off settings through vflag, and actions as a fixed "1". The setters keep no
 * copy of what was sent and check no ranges, so the returned bool is simply what the transport
 * reports. USB and Bluetooth settings have an apply request of their own, which the individual
 * setters do not send.
 */
#include "devices/VMarwenDeviceSettings.h"

#include "core/VAddressUtil.h"
#include "net/VMarwenMessage.h"
#include "devices/VMarwenRequestTransport.h"
#include "net/VMarwenNumericMessage.h"

// Nothing may be sent from here: VMarwenService passes its own transport base while the service
// object is still under construction.
VMarwenDeviceSettings::VMarwenDeviceSettings (VMarwenRequestTransport& transportToUse)
    : transport (transportToUse)
{
}

// The clock text goes out exactly as given, with no format check. VreadDeviceRTClock reads the
// same path back as text, so both directions share one format.
bool VMarwenDeviceSettings::VsetDeviceRTClock (VDeviceID* device, const juce::String& clock)
{
    return transport.vsendSetString (device, "/Sys/Clock", clock);
}

bool VMarwenDeviceSettings::VsetDeviceTimeZone (VDeviceID* device, const juce::String& timeZone)
{
    return transport.vsendSetString (device, "/Sys/TimeZone", timeZone);
}

// The packed address becomes text before sending. Its byte order must be the one
// VgetIPAddressString expects, because nothing here reorders the bytes.
bool VMarwenDeviceSettings::VsetDeviceDNSIp (VDeviceID* device, uint32_t address)
{
    return transport.vsendSetString (device, "/Sys/DNSIp", VUtility::VgetIPAddressString (address));
}

bool VMarwenDeviceSettings::VsetDeviceNTPEnable (VDeviceID* device, bool enable)
{
    return transport.vsendSet (device, "/Sys/NTPEnable", enable ? "1" : "0");
}

// Puts the four output configurations and the apply flag into a single Set message of five
// segments, so the device gets them in one request rather than five.
bool VMarwenDeviceSettings::VsendDeviceAmpChannelConfig (VDeviceID* device, int config1, int config2, int config3, int config4)
{
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandSet);
    const int configs[] = { config1, config2, config3, config4 };
    // The path index is one higher than the array index: i = 0 writes config1 to "Out1Config", i =
    // 3 writes config4 to "Out4Config".
    for (int i = 0; i < 4; ++i)
        message.VaddSegment (VMarwenMessage::commandSet, "/CPU/TOVIL-AMP/Out" + juce::String (i + 1) + "Config",
                             (juce::int64) configs[i]);
    // The apply segment is added after the four values, so a reader going through the message in
    // order has met all of them before it.
    message.VaddSegment (VMarwenMessage::commandSet, "/CPU/TOVIL-AMP/ConfigApply", juce::String ("1"));
    return transport.vsendBuilt ("VsendDeviceAmpChannelConfig", true, device, message, true);
}

// The mute number is passed on unchanged: 2 would be sent as "2". This differs from
// VsetDeviceMute, which runs its argument through vflag first.
bool VMarwenDeviceSettings::VsetAmpCh1Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch1Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh2Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch2Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh3Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch3Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh4Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch4Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpMasterMute (VDeviceID* d, int v)       { return transport.vsendSet (d, "/CPU/TOVIL-AMP/MasterMute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpStandby (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Standby", juce::String (v)); }

// Carries no test parameters. Volume, tone and channel selection have their own requests, so a
// caller sends those separately.
bool VMarwenDeviceSettings::VstartAmpTest (VDeviceID* d)                  { return transport.vsendSet (d, "/CPU/TOVIL-AMP/StartTest", "1"); }

bool VMarwenDeviceSettings::VsetAmpTestVolume (VDeviceID* d, int v)       { return transport.vsendSet (d, "/CPU/TOVIL-AMP/TestVol", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpTestTone (VDeviceID* d, int v)         { return transport.vsendSet (d, "/CPU/TOVIL-AMP/TestTone", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh1Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch1Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh2Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch2Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh3Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch3Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh4Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch4Test", juce::String (v)); }

// Names travel as string commands. VreadDeviceAmpInfo accordingly asks for them in its string
// request, apart from the numeric amplifier values.
bool VMarwenDeviceSettings::VsetAmpCh1Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch1Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh2Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch2Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh3Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch3Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh4Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch4Name", n); }

// ID, name and enable state are separate requests, and none of them triggers this one; the caller
// decides when the group is complete.
bool VMarwenDeviceSettings::VapplyUSBConfig (VDeviceID* d)                { return transport.vsendSet (d, "/CPU/USB/ConfigApply", "1"); }

bool VMarwenDeviceSettings::VsetUSBID (VDeviceID* d, int v)               { return transport.vsendSet (d, "/CPU/USB/ID", juce::String (v)); }

bool VMarwenDeviceSettings::VsetUSBName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/USB/Name", n); }

// vflag turns the int into flag text. VreadDeviceUSBInfo reads the same path with VisOne, so "1"
// is the value that comes back as enabled.
bool VMarwenDeviceSettings::VsetUSBEnable (VDeviceID* d, int v)           { return transport.vsendSet (d, "/CPU/USB/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VapplyBluetoothConfig (VDeviceID* d)          { return transport.vsendSet (d, "/CPU/BT/ConfigApply", "1"); }

bool VMarwenDeviceSettings::VdisconnectBluetooth (VDeviceID* d)           { return transport.vsendSet (d, "/CPU/BT/Disconnect", "1"); }

bool VMarwenDeviceSettings::VclearBluetoothPairing (VDeviceID* d)         { return transport.vsendSet (d, "/CPU/BT/ClearPairing", "1"); }

// The code stays text all the way, so leading zeros survive: "0042" is not shortened to 42.
bool VMarwenDeviceSettings::VsetBluetoothPinCode (VDeviceID* d, const juce::String& c) { return transport.vsendSetString (d, "/CPU/BT/PinCode", c); }

bool VMarwenDeviceSettings::VsetBluetoothPINEnable (VDeviceID* d, int v)  { return transport.vsendSet (d, "/CPU/BT/PIN", VMarwenRequestTransport::vflag (v)); }

// A plain number without a range check, unlike the neighbouring on/off settings.
// VreadDeviceBluetoothInfo reads it back as an integer too.
bool VMarwenDeviceSettings::VsetBluetoothSupportedProfile (VDeviceID* d, int v) { return transport.vsendSet (d, "/CPU/BT/SupportedProfile", juce::String (v)); }

bool VMarwenDeviceSettings::VsetBluetoothLED (VDeviceID* d, int v)        { return transport.vsendSet (d, "/CPU/BT/LED", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetBluetoothConnectionMode (VDeviceID* d, int v) { return transport.vsendSet (d, "/CPU/BT/ConnectionMode", juce::String (v)); }

bool VMarwenDeviceSettings::VsetBluetoothPairing (VDeviceID* d, int v)    { return transport.vsendSet (d, "/CPU/BT/Pairing", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetBluetoothBroadcastName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/BT/BroadcastName", n); }

bool VMarwenDeviceSettings::VsetBluetoothEnable (VDeviceID* d, int v)     { return transport.vsendSet (d, "/CPU/BT/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VprepareDeviceLog (VDeviceID* d)              { return transport.vsendSet (d, "/CPU/Log/Prepare", "1"); }

bool VMarwenDeviceSettings::VsetDevicePowerOnPreset (VDeviceID* d, uint16_t n) { return transport.vsendSet (d, "/Dev/PowerOnPreset", juce::String ((int) n)); }

// Widening to 64 bits without sign keeps large numbers positive: 4294967295 goes out as
// "4294967295" and not as -1.
bool VMarwenDeviceSettings::VsetDeviceCurrentPreset (VDeviceID* d, uint32_t n) { return transport.vsendSet (d, "/Dev/CurrentPreset", juce::String ((juce::uint64) n)); }

// The only setter here that uses VsendTCPCommandNoReply, so its result need not mean the same as
// that of a vsendSet call.
bool VMarwenDeviceSettings::VsetDeviceSamplingRate (VDeviceID* d, int v)  { return transport.VsendTCPCommandNoReply (d, "/Dev/SamplingRate", juce::String (v)); }

// Sent with the Run command instead of Set, like the TCP test in
// VMarwenService::VrunDeviceTcpTest.
bool VMarwenDeviceSettings::VclearDeviceData (VDeviceID* d)               { return transport.VsendTCPStringCommand (d, VMarwenMessage::commandRun, "/Dev/ClearData", "1"); }

bool VMarwenDeviceSettings::VsetDevicePassword (VDeviceID* d, const juce::String& p) { return transport.vsendSetString (d, "/Dev/Password", p); }

bool VMarwenDeviceSettings::VsetDeviceName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/Dev/Name", n); }

// The controller and scheduler switches use the same paths that VreadDeviceControllerInfo and
// VreadDeviceSchedulerInfo query, so a changed path has to be changed in both places.
bool VMarwenDeviceSettings::VsetDeviceControllerEnable (VDeviceID* d, int v) { return transport.vsendSet (d, "/Dev/Controller/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceSchedulerEnable (VDeviceID* d, int v) { return transport.vsendSet (d, "/Dev/Scheduler/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceMute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/Dev/Mute", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceFlash (VDeviceID* d, int v)         { return transport.vsendSet (d, "/Dev/Flash", VMarwenRequestTransport::vflag (v)); }
