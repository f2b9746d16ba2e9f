/*
 * Turns device settings, commands and information reads into messages of path and value segments
 * and hands them to one shared request transport, which finds the device's address and does the
 * exchange. Most setters are a single transport call whose result they return. Information reads
 * go through vreadTargets, which asks numeric and text paths in separate messages and gives each
 * answered segment to a function that stores it by its path. The reset and the Ethernet setup
 * first try the device directly and fall back to a broadcast that names the device by its MAC.
 */
#include "devices/marwen/VMarwenDeviceSettings.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/frame/VCommandOutcome.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/marwen/VMarwenServiceTexts.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "net/VMarwenMessage.h"
#include "net/VMarwenNumericMessage.h"

#include <cstring>

namespace
{
/** Four address bytes, or zeros for none. */
void copyAddress (uint8_t* destination, const uint8_t* source)
{
    // The destination needs room for four bytes. They are written even without a source, so a
    // block put together from these calls has no unset bytes.
    if (source != nullptr)
        std::memcpy (destination, source, 4);
    else
        std::memset (destination, 0, 4);
}
} // namespace

// Only a reference is kept, so the transport must outlive this object.
VMarwenDeviceSettings::VMarwenDeviceSettings (VMarwenRequestTransport& transportToUse)
    : transport (transportToUse)
{
}

bool VMarwenDeviceSettings::VsetDeviceRTClock (VDeviceID* device, const juce::String& clock)
{
    // The clock text is passed on as given; its format is up to the caller and is not checked
    // here.
    return transport.vsendSetString (device, "/Sys/Clock", clock);
}

bool VMarwenDeviceSettings::VsetDeviceTimeZone (VDeviceID* device, const juce::String& timeZone)
{
    return transport.vsendSetString (device, "/Sys/TimeZone", timeZone);
}

bool VMarwenDeviceSettings::VsetDeviceDNSIp (VDeviceID* device, uint32_t address)
{
    // The device is sent the address as text, so the number is converted before sending.
    return transport.vsendSetString (device, "/Sys/DNSIp", VUtility::VgetIPAddressString (address));
}

bool VMarwenDeviceSettings::VsetDeviceNTPEnable (VDeviceID* device, bool enable)
{
    return transport.vsendSet (device, "/Sys/NTPEnable", enable ? "1" : "0");
}

bool VMarwenDeviceSettings::VsendDeviceAmpChannelConfig (VDeviceID* device, int config1, int config2, int config3, int config4)
{
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandSet);
    // Array position and output number differ by one: configs[0] goes to Out1Config and configs[3]
    // to Out4Config.
    const int configs[] = { config1, config2, config3, config4 };
    for (int i = 0; i < 4; ++i)
        message.VaddSegment (VMarwenMessage::commandSet, "/CPU/TOVIL-AMP/Out" + juce::String (i + 1) + "Config",
                             (juce::int64) configs[i]);
    // The apply segment comes last, after the four values it is meant to put into effect, and
    // travels in the same message, so no separate apply call is needed.
    message.VaddSegment (VMarwenMessage::commandSet, "/CPU/TOVIL-AMP/ConfigApply", juce::String ("1"));
    return transport.vsendBuilt ("VsendDeviceAmpChannelConfig", true, device, message, true);
}

// The amplifier mutes send the number as it stands, so a 2 goes out as "2". The device-wide mute
// and the enable switches pass their value through vflag instead.
bool VMarwenDeviceSettings::VsetAmpCh1Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch1Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh2Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch2Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh3Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch3Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh4Mute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch4Mute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpMasterMute (VDeviceID* d, int v)       { return transport.vsendSet (d, "/CPU/TOVIL-AMP/MasterMute", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpStandby (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Standby", juce::String (v)); }

// The value is a fixed "1": the path itself is the command, and there is no matching call here
// that sends "0".
bool VMarwenDeviceSettings::VstartAmpTest (VDeviceID* d)                  { return transport.vsendSet (d, "/CPU/TOVIL-AMP/StartTest", "1"); }

bool VMarwenDeviceSettings::VsetAmpTestVolume (VDeviceID* d, int v)       { return transport.vsendSet (d, "/CPU/TOVIL-AMP/TestVol", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpTestTone (VDeviceID* d, int v)         { return transport.vsendSet (d, "/CPU/TOVIL-AMP/TestTone", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh1Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch1Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh2Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch2Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh3Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch3Test", juce::String (v)); }

bool VMarwenDeviceSettings::VsetAmpCh4Test (VDeviceID* d, int v)          { return transport.vsendSet (d, "/CPU/TOVIL-AMP/Ch4Test", juce::String (v)); }

// Names use the string form of the set call, while numbers and switches use vsendSet. A new text
// setting should follow the names.
bool VMarwenDeviceSettings::VsetAmpCh1Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch1Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh2Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch2Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh3Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch3Name", n); }

bool VMarwenDeviceSettings::VsetAmpCh4Name (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/TOVIL-AMP/Ch4Name", n); }

// Sends nothing but the apply command. The USB ID, name and enable setters are messages of their
// own, so a caller sends those first and this one after them.
bool VMarwenDeviceSettings::VapplyUSBConfig (VDeviceID* d)                { return transport.vsendSet (d, "/CPU/USB/ConfigApply", "1"); }

bool VMarwenDeviceSettings::VsetUSBID (VDeviceID* d, int v)               { return transport.vsendSet (d, "/CPU/USB/ID", juce::String (v)); }

bool VMarwenDeviceSettings::VsetUSBName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/USB/Name", n); }

bool VMarwenDeviceSettings::VsetUSBEnable (VDeviceID* d, int v)           { return transport.vsendSet (d, "/CPU/USB/Enable", VMarwenRequestTransport::vflag (v)); }

// As with USB, the Bluetooth settings are sent one by one and applied by this separate call.
bool VMarwenDeviceSettings::VapplyBluetoothConfig (VDeviceID* d)          { return transport.vsendSet (d, "/CPU/BT/ConfigApply", "1"); }

bool VMarwenDeviceSettings::VdisconnectBluetooth (VDeviceID* d)           { return transport.vsendSet (d, "/CPU/BT/Disconnect", "1"); }

bool VMarwenDeviceSettings::VclearBluetoothPairing (VDeviceID* d)         { return transport.vsendSet (d, "/CPU/BT/ClearPairing", "1"); }

bool VMarwenDeviceSettings::VsetBluetoothPinCode (VDeviceID* d, const juce::String& c) { return transport.vsendSetString (d, "/CPU/BT/PinCode", c); }

bool VMarwenDeviceSettings::VsetBluetoothPINEnable (VDeviceID* d, int v)  { return transport.vsendSet (d, "/CPU/BT/PIN", VMarwenRequestTransport::vflag (v)); }

// A number with more than two meanings, so it is sent as decimal text and not reduced to a flag;
// the connection mode below is treated the same way.
bool VMarwenDeviceSettings::VsetBluetoothSupportedProfile (VDeviceID* d, int v) { return transport.vsendSet (d, "/CPU/BT/SupportedProfile", juce::String (v)); }

bool VMarwenDeviceSettings::VsetBluetoothLED (VDeviceID* d, int v)        { return transport.vsendSet (d, "/CPU/BT/LED", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetBluetoothConnectionMode (VDeviceID* d, int v) { return transport.vsendSet (d, "/CPU/BT/ConnectionMode", juce::String (v)); }

bool VMarwenDeviceSettings::VsetBluetoothPairing (VDeviceID* d, int v)    { return transport.vsendSet (d, "/CPU/BT/Pairing", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetBluetoothBroadcastName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/CPU/BT/BroadcastName", n); }

bool VMarwenDeviceSettings::VsetBluetoothEnable (VDeviceID* d, int v)     { return transport.vsendSet (d, "/CPU/BT/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VprepareDeviceLog (VDeviceID* d)              { return transport.vsendSet (d, "/CPU/Log/Prepare", "1"); }

// The parameter type limits the number to 0 to 65535, while the current preset below takes a full
// 32-bit number.
bool VMarwenDeviceSettings::VsetDevicePowerOnPreset (VDeviceID* d, uint16_t n) { return transport.vsendSet (d, "/Dev/PowerOnPreset", juce::String ((int) n)); }

// Widened without a sign, so numbers above 2147483647 keep their value: 4294967295 goes out as
// written and not as -1.
bool VMarwenDeviceSettings::VsetDeviceCurrentPreset (VDeviceID* d, uint32_t n) { return transport.vsendSet (d, "/Dev/CurrentPreset", juce::String ((juce::uint64) n)); }

// Uses the transport's no-reply call, unlike the neighbouring setters, so its result should not be
// read as the device's confirmation.
bool VMarwenDeviceSettings::VsetDeviceSamplingRate (VDeviceID* d, int v)  { return transport.VsendTCPCommandNoReply (d, "/Dev/SamplingRate", juce::String (v)); }

// Sent with the run command and not as a setting, since it starts an action on the device.
bool VMarwenDeviceSettings::VclearDeviceData (VDeviceID* d)               { return transport.VsendTCPStringCommand (d, VMarwenMessage::commandRun, "/Dev/ClearData", "1"); }

bool VMarwenDeviceSettings::VsetDevicePassword (VDeviceID* d, const juce::String& p) { return transport.vsendSetString (d, "/Dev/Password", p); }

bool VMarwenDeviceSettings::VsetDeviceName (VDeviceID* d, const juce::String& n) { return transport.vsendSetString (d, "/Dev/Name", n); }

bool VMarwenDeviceSettings::VsetDeviceControllerEnable (VDeviceID* d, int v) { return transport.vsendSet (d, "/Dev/Controller/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceSchedulerEnable (VDeviceID* d, int v) { return transport.vsendSet (d, "/Dev/Scheduler/Enable", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceMute (VDeviceID* d, int v)          { return transport.vsendSet (d, "/Dev/Mute", VMarwenRequestTransport::vflag (v)); }

bool VMarwenDeviceSettings::VsetDeviceFlash (VDeviceID* d, int v)         { return transport.vsendSet (d, "/Dev/Flash", VMarwenRequestTransport::vflag (v)); }

//==============================================================================
// Reads

bool VMarwenDeviceSettings::VreadDeviceRTClock (VDeviceID* device, juce::String& clock)
{
    juce::MemoryBlock reply;
    VMarwenStringMessage parsed;
    // The query both exchanges the messages and prepares the parser, so the loop below can start
    // with the first segment.
    if (! transport.vqueryString (device, VMarwenMessage::commandGetStr, "/Sys/Clock", "VreadDeviceRTClock", reply, parsed))
        return false;

    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    while (parsed.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        // Segments with another path or without a value are passed over, so the answer need not be
        // the first one in the reply.
        if (value != nullptr && VMarwenReplyReader::VisPath (path, pathLength, "/Sys/Clock"))
        {
            // The caller's text is written only here; on every false return it keeps what it held
            // before.
            clock = VMarwenReplyReader::VgetValueText (value, valueLength);
            return true;
        }
    }
    return false;
}

//==============================================================================
// Device information reads

bool VMarwenDeviceSettings::vreadTargets (VDeviceID* device, const char* operation, const juce::StringArray& numericTargets,
                                   const juce::StringArray& stringTargets,
                                   const std::function<void (const juce::String&, const uint8_t*, int)>& store)
{
    // One message at most for each kind, packed from the front. With text paths alone, the string
    // message is requests[0] and numericRequest[0] stays false, which is why the kind is recorded
    // by position and not taken from the index.
    std::unique_ptr<VMarwenMessage> requests[2];
    bool numericRequest[2] = {};
    int count = 0;
    if (! numericTargets.isEmpty())
    {
        numericRequest[count] = true;
        requests[count++] = std::make_unique<VMarwenNumericMessage>();
    }
    if (! stringTargets.isEmpty())
        requests[count++] = std::make_unique<VMarwenStringMessage>();

    for (int r = 0; r < count; ++r)
    {
        const bool numeric = numericRequest[r];
        const int command = numeric ? VMarwenMessage::commandGet : VMarwenMessage::commandGetStr;
        requests[r]->VinitializeMessage (command);
        // Each queried path carries a "0" as its value; the reply brings the real one.
        for (auto& target : numeric ? numericTargets : stringTargets)
            requests[r]->VaddSegment (command, target, juce::String ("0"));
    }

    // Looked up once, before anything is sent, so both messages go to the same address.
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, operation))
        return false;

    for (int r = 0; r < count; ++r)
    {
        juce::MemoryBlock reply;
        const int length = transport.vexchange (address, *requests[r], reply, VMarwenServiceTexts::writeError (operation));
        // A failed exchange ends the read at once. If this is the second message, the values of
        // the first have already been stored, so after false the caller may hold a partly filled
        // result.
        if (length <= 0)
            return false;

        // The reply is read by a parser made for the command of its own request, since numeric and
        // string messages are different types.
        auto parsed = VMarwenRequestTransport::vmakeMessage (requests[r]->VgetCommand());
        // A reply that cannot be read is skipped without failing the operation; its values stay as
        // the caller prepared them.
        if (! parsed->VinterpretMessageBuffer (reply.getData(), length))
            continue;
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        // The store function is given each segment found, asked for or not, so it must ignore
        // unknown paths. It should convert the value at once, because the parser and the reply
        // buffer end with this pass.
        while (parsed->VinterpretNextSegment (path, pathLength, value, valueLength))
            store (VMarwenReplyReader::VgetValueText (path, pathLength), value, valueLength);
    }
    // True means that each request got a reply, not that each path was answered. That is why the
    // callers set their results to defaults first.
    return true;
}

// Values are assigned by the position of their path in the lists built below, so the order of the
// list and the index ranges in the store function must be changed together.
bool VMarwenDeviceSettings::VreadDeviceAmpInfo (VDeviceID* device, VMarwenDeviceID::AmplifierInfo& info)
{
    // What the reply does not carry stays: the first 21 values are cleared, the rest
    // (power, standby, impedances, mutes) keep what the caller had.
    info.microphoneName = {};
    for (int i = 0; i < 4; ++i)
    {
        info.channelNames[i] = {};
        info.outputStatus[i] = info.outputConfiguration[i] = info.channelTest[i] = 0;
    }
    info.inputStatus = info.testTone = info.testVolume = info.startTest = 0;

    const juce::String prefix ("/CPU/TOVIL-AMP/");
    // Positions in this list: 0 input status, 1 to 4 output status, 5 to 8 output configuration, 9
    // to 12 channel test, 13 to 17 the five single values, 18 to 21 impedance, 22 master mute, 23
    // to 26 channel mute.
    juce::StringArray numeric { prefix + "InStatus" };
    // The group is the outer loop, which keeps the four channels of a group next to each other.
    // "Out%Status" with channel 2 becomes "Out2Status" at position 2.
    for (auto* group : { "Out%Status", "Out%Config", "Ch%Test" })
        for (int i = 1; i <= 4; ++i)
            numeric.add (prefix + juce::String (group).replace ("%", juce::String (i)));
    for (auto* name : { "TestTone", "TestVol", "StartTest", "InPower", "Standby" })
        numeric.add (prefix + name);
    for (int i = 1; i <= 4; ++i)
        numeric.add (prefix + "Ch" + juce::String (i) + "Impedance");
    numeric.add (prefix + "MasterMute");
    for (int i = 1; i <= 4; ++i)
        numeric.add (prefix + "Ch" + juce::String (i) + "Mute");
    // Position 0 is the microphone and 1 to 4 are the channels, hence the t - 1 when a channel
    // name is stored.
    juce::StringArray texts { prefix + "MicName" };
    for (int i = 1; i <= 4; ++i)
        texts.add (prefix + "Ch" + juce::String (i) + "Name");

    return vreadTargets (device, "VreadDeviceAmpInfo", numeric, texts,
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // Both readings are made before the kind of the path is known; only the one that fits is
        // used below.
        const auto number = VMarwenReplyReader::VreadInteger (value, length);
        const auto text = VMarwenReplyReader::VgetUTF8Text (value, length);
        // indexOf gives -1 for a path not in the list, which neither branch accepts.
        if (const int t = texts.indexOf (path); t == 0)
            info.microphoneName = text;
        else if (t > 0)
            info.channelNames[t - 1] = text;

        // A text path gives -1 here and matches no range. "Ch3Test" is at position 11, falls into
        // 9 to 12 and is stored in channelTest[2].
        const int n = numeric.indexOf (path);
        if (n == 0)
            info.inputStatus = number;
        else if (n >= 1 && n <= 4)
            info.outputStatus[n - 1] = number;
        else if (n >= 5 && n <= 8)
            info.outputConfiguration[n - 5] = number;
        else if (n >= 9 && n <= 12)
            info.channelTest[n - 9] = number;
        else if (n == 13)
            info.testTone = number;
        else if (n == 14)
            info.testVolume = number;
        else if (n == 15)
            info.startTest = number;
        else if (n == 16)
            info.inputPower = number;
        else if (n == 17)
            info.standby = number != 0;
        else if (n >= 18 && n <= 21)
            info.channelImpedance[n - 18] = number;
        else if (n == 22)
            info.masterMute = number != 0;
        else if (n >= 23 && n <= 26)
            info.channelMute[n - 23] = number != 0;
    });
}

bool VMarwenDeviceSettings::VreadDeviceUSBInfo (VDeviceID* device, VMarwenDeviceID::USBInfo& info)
{
    // The whole structure is reset, unlike the amplifier read, so an unanswered path leaves a
    // default and not the caller's old value.
    info = {};
    return vreadTargets (device, "VreadDeviceUSBInfo", { "/CPU/USB/Enable", "/CPU/USB/ID" }, { "/CPU/USB/Name" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // The switch is true only when VisOne accepts the value, while the ID is read as a number.
        if (path == "/CPU/USB/Enable")
            info.enabled = VMarwenReplyReader::VisOne (value, length);
        else if (path == "/CPU/USB/ID")
            info.id = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/USB/Name")
            info.name = VMarwenReplyReader::VgetUTF8Text (value, length);
    });
}

bool VMarwenDeviceSettings::VreadDeviceBluetoothInfo (VDeviceID* device, VMarwenDeviceID::BluetoothInfo& info)
{
    // Reset before the request is built, so the caller's earlier values are lost even when the
    // device cannot be reached.
    info = {};
    return vreadTargets (device, "VreadDeviceBluetoothInfo",
                         { "/CPU/BT/Enable", "/CPU/BT/Pairing", "/CPU/BT/LED", "/CPU/BT/ConnectionMode",
                           "/CPU/BT/SupportedProfile", "/CPU/BT/PIN" },
                         { "/CPU/BT/BroadcastName", "/CPU/BT/PinCode" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // Worked out for each segment but used only by the four switches; modes and texts are read
        // in their own branches.
        const bool flag = VMarwenReplyReader::VisOne (value, length);
        if (path == "/CPU/BT/Enable")
            info.enabled = flag;
        else if (path == "/CPU/BT/Pairing")
            info.pairing = flag;
        else if (path == "/CPU/BT/LED")
            info.led = flag;
        else if (path == "/CPU/BT/PIN")
            info.pinInUse = flag;
        else if (path == "/CPU/BT/ConnectionMode")
            info.connectionMode = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/BT/SupportedProfile")
            info.supportedProfile = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/BT/BroadcastName")
            info.broadcastName = VMarwenReplyReader::VgetUTF8Text (value, length);
        else if (path == "/CPU/BT/PinCode")
            info.pinCode = VMarwenReplyReader::VgetUTF8Text (value, length);
    });
}

bool VMarwenDeviceSettings::VreadDeviceResourceInfo (VDeviceID* device, int32_t& temperature, int32_t& programMemory1,
                                              int32_t& dataMemory1, int32_t& externalMemory1, int32_t& programMemory2,
                                              int32_t& dataMemory2, int32_t& externalMemory2, int32_t& dspErrors)
{
    // Runs parallel to the targets below: entry i receives the value of path i. The order differs
    // from the parameter order, so a new value must be added at the same place in both lists.
    int32_t* outs[] = { &programMemory1, &programMemory2, &dataMemory1, &dataMemory2,
                        &externalMemory1, &externalMemory2, &temperature, &dspErrors };
    const juce::StringArray targets { "/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                      "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2", "/CPU/Temperature", "/CPU/DspErr/Write" };
    // Zeroed before the exchange, so a value the device leaves out reads as 0 and cannot be told
    // from a real 0.
    for (auto* out : outs)
        *out = 0;
    return vreadTargets (device, "VreadDeviceResourceInfo", targets, {},
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // "/CPU/DMDA/Used/2" is at position 3, so its number goes to dataMemory2. An unknown path
        // gives -1 and is ignored.
        if (const int i = targets.indexOf (path); i >= 0)
            *outs[i] = VMarwenReplyReader::VreadInteger (value, length);
    });
}

bool VMarwenDeviceSettings::VreadDeviceConfigInfo (VDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                                            int32_t& netlistSize, juce::String& schematicHash, int32_t& schematicSize)
{
    // Cleared before the read, so after a failure none of the five results still holds a value
    // from an earlier device.
    projectID = netlistHash = schematicHash = {};
    netlistSize = schematicSize = 0;
    // There are no numeric targets, so a single string message is sent; even the two sizes are
    // asked for in it and turned into numbers on arrival.
    return vreadTargets (device, "VreadDeviceConfigInfo", {},
                         { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size", "/Dev/Schematic/Hash",
                           "/Dev/Schematic/Size" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        if (path == "/Dev/ProjectID")
            projectID = VMarwenReplyReader::VgetUTF8Text (value, length);
        else if (path == "/Dev/Netlist/Hash")
            netlistHash = VMarwenReplyReader::VgetValueText (value, length);
        else if (path == "/Dev/Netlist/Size")
            netlistSize = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/Dev/Schematic/Hash")
            schematicHash = VMarwenReplyReader::VgetValueText (value, length);
        else if (path == "/Dev/Schematic/Size")
            schematicSize = VMarwenReplyReader::VreadInteger (value, length);
    });
}

//==============================================================================
// Device commands

bool VMarwenDeviceSettings::VsendRemoteResetRequest (VDeviceID* device)
{
    // The direct request carries no segments: the command alone asks for the reset.
    VMarwenStringMessage request;
    request.VinitializeMessage (VMarwenMessage::commandReset);
    // The broadcast is tried only when this direct way fails, so a request that went through is
    // not repeated.
    if (transport.vsendBuilt ("VsendSimpleTCPStringCommand", true, device, request, true))
        return true;

    VMarwenRequestTransport::Address address;
    // Without an address there is no MAC to name in the broadcast, so nothing more can be tried.
    if (! transport.vgetAddress (device, address, {}))
        return false;
    VMarwenStringMessage fallback;
    fallback.VinitializeMessage (VMarwenMessage::commandReset);
    fallback.VaddSegment (VMarwenMessage::commandReset, "/Int/SrcMac", transport.vgetPCMacText());
    // A broadcast is not addressed to one device, so the destination MAC has to say which one is
    // meant; the source MAC names this PC.
    fallback.VaddSegment (VMarwenMessage::commandReset, "/Int/DestMac", address.macText);
    return transport.vbroadcastFallback (fallback);
}

bool VMarwenDeviceSettings::VsendDeviceEthernetSetupRequest (VDeviceID* device, const uint8_t* ipAddress,
                                                      const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp,
                                                      const uint8_t* dnsServer)
{
    // Layout of the 17 bytes: IP address at 0 to 3, gateway at 4 to 7, subnet mask at 8 to 11, the
    // DHCP byte at 12 and the DNS server at 13 to 16. The text fallback below reads its addresses
    // from the same offsets.
    uint8_t block[17];
    copyAddress (block, ipAddress);
    copyAddress (block + 4, gateway);
    copyAddress (block + 8, subnetMask);
    // The byte goes into the block unchanged, while the fallback reduces it to "1" or "0".
    block[12] = dhcp;
    copyAddress (block + 13, dnsServer);
    VMarwenRequestTransport::Address address;
    // Both ways need the address: the direct one its control port, the broadcast its MAC. Without
    // it the settings are not sent at all.
    if (! transport.vgetAddress (device, address, {}))
        return false;
    // Only a device's answer gives its control port: one known only from its
    // heartbeats (an address that answers for its bound of devices already) is set
    // up by the broadcast, which names it by its MAC.
    if (address.controlPort > 0
        && transport.VsendTCPBinaryCommand (device, VMarwenMessage::commandUpload, "/Sys/NetworkConfig", block, (int) sizeof (block)))
    {
        // The unit took its new settings; it may answer only at its new address from now on.
        VCommandNote::VnoteAcknowledged();
        return true;
    }

    // The broadcast carries the same five settings as text, one segment each, because it is a
    // string message and not a binary upload.
    const int command = VMarwenMessage::commandSetEthernet;
    VMarwenStringMessage fallback;
    fallback.VinitializeMessage (command);
    fallback.VaddSegment (command, "/Int/SrcMac", transport.vgetPCMacText());
    fallback.VaddSegment (command, "/Int/DestMac", address.macText);
    // Taken from the block and not from the parameters, so an address passed as null is already
    // four zero bytes here.
    fallback.VaddSegment (command, "/Sys/Ip", VUtility::VgetIPAddressString (block));
    fallback.VaddSegment (command, "/Sys/Gateway", VUtility::VgetIPAddressString (block + 4));
    fallback.VaddSegment (command, "/Sys/Subnet", VUtility::VgetIPAddressString (block + 8));
    fallback.VaddSegment (command, "/Sys/Dhcp", juce::String (dhcp != 0 ? "1" : "0"));
    fallback.VaddSegment (command, "/Sys/DNSIp", VUtility::VgetIPAddressString (block + 13));
    // The result is that of the broadcast; unlike the direct way, it notes no acknowledgement.
    return transport.vbroadcastFallback (fallback);
}
