/*
 * Turns received messages into values the rest of the program can use. Each reader takes path and
 * value segments from the message in order, matches the path against a target index, a fixed path
 * or a key, and converts the value bytes to text, a number, a flag or an address. The readers for
 * heart beats, device information, Ethernet setup and UDP runs share one walk that also checks
 * source and destination, so their results count only together with the sender they return or
 * test. The file, preset and block readers work without that check.
 */
#include "devices/marwen/VMarwenReplyReader.h"

#include "core/VAddressUtil.h"
#include "core/VUTF8.h"
#include "model/identity/VMarwenDeviceID.h"

#include <cstring>
#include <utility>

// Compared as text in VisAddressedTo, so only this exact spelling with dashes counts as addressed
// to everyone.
const char* const VMarwenReplyReader::anyMACText = "00-00-00-00-00-00";

namespace
{
/** The target indices the readers look for, found once. */
struct Targets
{
    static int of (const char* path)
    {
        // The lookup takes a length, as the paths inside a message come with one and not with a
        // terminating zero.
        return VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (path), (int) std::strlen (path));
    }

    const int srcMac = of ("/Int/SrcMac"), destMac = of ("/Int/DestMac");
    const int udpTest = of ("/Int/UdpTest"), udpTestResp = of ("/Int/UdpTestResp");
    const int status = of ("/Sys/Status"), ip = of ("/Sys/Ip"), gateway = of ("/Sys/Gateway");
    const int subnet = of ("/Sys/Subnet"), dhcp = of ("/Sys/Dhcp"), ctrlPort = of ("/Sys/CtrlPort");
    const int updatePort = of ("/Sys/UpdatePort"), mac = of ("/Sys/Mac"), version = of ("/Sys/Version");
    const int dante1Mac = of ("/Sys/Dante1/Mac"), dante2Mac = of ("/Sys/Dante2/Mac");
    const int timeZone = of ("/Sys/TimeZone"), ntp = of ("/Sys/NTPEnable"), dns = of ("/Sys/DNSIp");
    const int model = of ("/Dev/Model"), name = of ("/Dev/Name"), password = of ("/Dev/Password");
    const int serial = of ("/Dev/SerialNumber"), samplingRate = of ("/Dev/SamplingRate");
    const int options = of ("/Dev/Option/Installed"), danteCard = of ("/Dev/CardID/Dante");
    // The readers treat the indices following this one as the next card slots, so the paths of the
    // slots must have consecutive target indices. The same holds for firstCardVersion.
    const int firstCard = of ("/Dev/CardID/1"), mainBoard = of ("/Dev/MainBoardVersion");
    const int firstCardVersion = of ("/Dev/CardVersion/1");
    const int recovery = of ("/Dev/DezudRecovery"), thirdParty = of ("/Dev/3rdPartyCtl");
};

const Targets& targets()
{
    // Built on the first call; C++ makes that initialisation thread-safe, and later calls just
    // return the same constant table.
    static const Targets shared;
    return shared;
}

/** A dotted address value into 4 bytes; false (bytes untouched) when it does not parse. */
bool readAddress (const uint8_t* value, int length, uint8_t* address)
{
    // Parsed into a local array first, so that a failed parse cannot leave half an address with
    // the caller.
    uint8_t parsed[4] {};
    if (! VUtility::VparseIPAddress (VMarwenReplyReader::VgetValueText (value, length), parsed))
        return false;
    std::memcpy (address, parsed, sizeof (parsed));
    return true;
}

/** The entry of a (target, setter) table for the target, or null. */
template <class Entry, size_t count>
const Entry* findField (const Entry (&fields)[count], int target)
{
    // The first matching row wins, so a target belongs in a table once.
    for (const auto& field : fields)
        if (field.first == target)
            return &field;
    return nullptr;
}

// Most significant byte first: 01 02 gives 258. At most 4 bytes fit; with more, the leading ones
// would be shifted out.
uint32_t bigEndian (const uint8_t* bytes, int count)
{
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
        result = (result << 8) | bytes[i];
    return result;
}

/** A fixed-width text field: UTF-8 up to the first 0x00 or the field's end. */
juce::String fieldText (const uint8_t* field, int width)
{
    int length = 0;
    // The width is tested before the byte, because a text that fills the field has no 0x00 behind
    // it.
    while (length < width && field[length] != 0)
        ++length;
    return VMarwenReplyReader::VgetUTF8Text (field, length);
}
} // namespace

//==============================================================================
juce::String VMarwenReplyReader::VgetValueText (const uint8_t* value, int length)
{
    if (value == nullptr || length <= 0)
        return {};
    // Plain ASCII, what devices send, is its own UTF-8: one copy, no widening.
    int ascii = 0;
    // Stops at the end, at a 0x00 or at the first byte outside ASCII; the next test tells these
    // apart.
    while (ascii < length && value[ascii] != 0 && value[ascii] < 0x80)
        ++ascii;
    // The length is compared first, so the byte behind the value is not read when the whole value
    // is ASCII.
    if (ascii == length || value[ascii] == 0)
        return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (value)),
                             juce::CharPointer_UTF8 (reinterpret_cast<const char*> (value + ascii)));
    // With a byte of 0x80 or more, the copy starts again from the beginning and each byte becomes
    // the character of the same number: 0xE9 gives U+00E9. The extra element holds the terminator
    // that the UTF-32 pointer needs.
    juce::HeapBlock<juce::juce_wchar> characters ((size_t) length + 1);
    int count = 0;
    for (; count < length && value[count] != 0; ++count)
        characters[count] = (juce::juce_wchar) value[count];
    characters[count] = 0;
    return juce::String (juce::CharPointer_UTF32 (characters.get()));
}

// Tries the bytes up to the first 0x00 as UTF-8; when the decoder refuses them, VgetValueText
// takes them one byte per character, so a name in a single-byte encoding still gives readable text
// and not an empty one.
juce::String VMarwenReplyReader::VgetUTF8Text (const uint8_t* value, int length)
{
    if (value == nullptr || length <= 0)
        return {};
    int end = 0;
    while (end < length && value[end] != 0)
        ++end;
    juce::String text;
    if (VUtility::VdecodeUTF8 (value, (size_t) end, text))
        return text;
    return VgetValueText (value, end);
}

// Skips leading blanks and tabs, takes one sign and reads digits up to the first other byte, so "
// -12dB" gives -12. A value without digits gives 0, which the caller cannot tell from a real 0.
// Numbers outside the 32-bit range end at its limits.
int32_t VMarwenReplyReader::VreadInteger (const uint8_t* value, int length)
{
    if (value == nullptr)
        return 0;
    int p = 0;
    while (p < length && (value[p] == ' ' || value[p] == '\t'))
        ++p;
    bool negative = false;
    if (p < length && (value[p] == '-' || value[p] == '+'))
        negative = value[p++] == '-';

    juce::int64 result = 0;
    // Capping at every digit keeps the 64-bit sum from overflowing however long the number is. The
    // cap is one above INT32_MAX so that -2147483648 can still be reached; a positive number is
    // brought down to 2147483647 at the return.
    for (; p < length && value[p] >= '0' && value[p] <= '9'; ++p)
        result = juce::jmin ((juce::int64) INT32_MAX + 1, result * 10 + (value[p] - '0'));

    if (negative)
        return (int32_t) juce::jmax ((juce::int64) INT32_MIN, -result);
    return (int32_t) juce::jmin ((juce::int64) INT32_MAX, result);
}

// Stricter than VreadInteger: a blank or a sign in front ends the reading at once, so "-5" and "
// 5" both give 0. The result is never negative and stops at INT32_MAX.
int32_t VMarwenReplyReader::VreadUnsigned (const uint8_t* value, int length)
{
    if (value == nullptr)
        return 0;
    juce::int64 result = 0;
    for (int p = 0; p < length && value[p] >= '0' && value[p] <= '9'; ++p)
        result = juce::jmin ((juce::int64) INT32_MAX, result * 10 + (value[p] - '0'));
    return (int32_t) result;
}

bool VMarwenReplyReader::VisOne (const uint8_t* value, int length)
{
    // Exactly one byte: "01", "1 " and "true" all count as false.
    return value != nullptr && length == 1 && value[0] == '1';
}

// 0 stands for no usable port, and the callers treat it as missing. "70000" and "-1" both give 0.
int VMarwenReplyReader::VreadPort (const uint8_t* value, int length)
{
    const auto port = VreadInteger (value, length);
    return port >= 1 && port <= 65535 ? (int) port : 0;
}

bool VMarwenReplyReader::VisPath (const uint8_t* path, int length, const char* text)
{
    const auto textLength = std::strlen (text);
    // The lengths must agree before the bytes are compared; this keeps memcmp inside the path and
    // stops a longer path from matching by its beginning.
    return path != nullptr && length >= 0 && (size_t) length == textLength && std::memcmp (path, text, textLength) == 0;
}

//==============================================================================
bool VMarwenReplyReader::VparseSourceMacAddress (const juce::String& text, const juce::String& pcMacText,
                                                 juce::int64& deviceID)
{
    // Cleared before any test, so each refusal leaves 0, which the readers take as no device.
    deviceID = 0;
    // A message that names this PC as its source is refused, so the PC is not taken for a device.
    if (text == pcMacText)
        return false;
    uint64_t value = 0;
    if (! VUtility::VparseMACAddress (text, value))
        return false;
    deviceID = (juce::int64) value;
    return true;
}

bool VMarwenReplyReader::VisAddressedTo (const juce::String& text, const juce::String& pcMacText)
{
    // Without the test for an empty text, an empty destination would match while the PC's address
    // is empty. The address for everyone is accepted even then.
    return (pcMacText.isNotEmpty() && text == pcMacText) || text == anyMACText;
}

// Takes the first source and the first destination segment itself and passes the others, repeats
// included, to onSegment, which returns false to end the walk. A refused source or destination
// ends it too. Segments standing before the refused one have already reached onSegment by then, so
// a caller must check the returned sender before it uses what it gathered.
VMarwenReplyReader::Sender VMarwenReplyReader::VwalkSegments (
    VMarwenMessage& message, const juce::String& pcMacText,
    const std::function<bool (int, const uint8_t*, int, const uint8_t*, int)>& onSegment)
{
    const auto& t = targets();
    Sender sender;
    bool sourceSeen = false, destinationSeen = false;

    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    while (message.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        const int target = VMarwenMessage::VdetermineTargetID (path, pathLength);
        if (target == t.srcMac && ! sourceSeen)
        {
            sourceSeen = true;
            // Kept even when the address is refused below, so the caller still has the text that
            // was sent.
            sender.sourceText = VgetValueText (value, valueLength);
            if (! VparseSourceMacAddress (sender.sourceText, pcMacText, sender.deviceID))
                break;
            continue;
        }
        if (target == t.destMac && ! destinationSeen)
        {
            destinationSeen = true;
            sender.addressed = VisAddressedTo (VgetValueText (value, valueLength), pcMacText);
            if (! sender.addressed)
                break;
            continue;
        }
        if (! onSegment (target, path, pathLength, value, valueLength))
            break;
    }
    return sender;
}

//==============================================================================
bool VMarwenReplyReader::HeartBeat::VisComplete() const
{
    // Status, model, gateway, subnet mask and DHCP may be missing; a beat without a usable control
    // port is incomplete, because VreadPort gives 0 for it.
    return sender.addressed && sender.deviceID != 0 && ipAddress.isNotEmpty() && controlPort != 0;
}

VMarwenReplyReader::HeartBeat VMarwenReplyReader::VreadHeartBeat (VMarwenMessage& message, const juce::String& pcMacText)
{
    const auto& t = targets();
    HeartBeat beat;
    beat.sender = VwalkSegments (message, pcMacText, [&] (int target, const uint8_t*, int, const uint8_t* value, int length)
    {
        if (target == t.ip)
            beat.ipAddress = VgetValueText (value, length);
        else if (target == t.ctrlPort)
            beat.controlPort = VreadPort (value, length);
        else if (target == t.status)
            beat.status = VreadInteger (value, length);
        else if (target == t.model)
            beat.model = VgetUTF8Text (value, length);
        else if (target == t.gateway)
            beat.gateway = VgetValueText (value, length);
        else if (target == t.subnet)
            beat.subnetMask = VgetValueText (value, length);
        else if (target == t.dhcp)
            beat.dhcp = VisOne (value, length);
        // Unknown targets are passed over and the walk goes on, so additional segments do no harm.
        return true;
    });
    return beat;
}

bool VMarwenReplyReader::VreadDeviceInfo (VMarwenMessage& message, const juce::String& pcMacText,
                                          VMarwenDeviceID& identity, juce::int64& deviceID)
{
    // The identity is written while the message is being walked, so it may be partly changed even
    // when the result is false. Fields the message does not carry keep their earlier values.
    const auto& t = targets();
    using Identity = VMarwenDeviceID;
    // The plain fields, each a target and its setter, by the kind of value they take.
    const std::pair<int, void (Identity::*) (const uint8_t*)> addressFields[] = {
        { t.ip, &Identity::VsetIPAddress }, { t.gateway, &Identity::VsetGateway },
        { t.subnet, &Identity::VsetSubnetMask }, { t.dns, &Identity::VsetDNSServer } };
    // The tables are split by setter signature, since one table can hold only one type of member
    // pointer. A further plain field needs just a row here and its target above.
    const std::pair<int, void (Identity::*) (bool)> flagFields[] = {
        { t.dhcp, &Identity::VsetDHCP }, { t.ntp, &Identity::VsetNTP },
        { t.recovery, &Identity::VsetNetworkRecovery }, { t.thirdParty, &Identity::VsetThirdPartyControl } };
    const std::pair<int, void (Identity::*) (const juce::String&)> textFields[] = {
        { t.version, &Identity::VsetVersion }, { t.timeZone, &Identity::VsetTimeZone },
        { t.model, &Identity::VsetModelName }, { t.name, &Identity::VsetDeviceName },
        { t.password, &Identity::VsetDevicePassword }, { t.serial, &Identity::VsetSerialNumber },
        { t.mainBoard, &Identity::VsetMainVersion } };
    const std::pair<int, void (Identity::*) (int32_t)> integerFields[] = {
        { t.danteCard, &Identity::VsetDanteCardID }, { t.samplingRate, &Identity::VsetSamplingRate } };

    juce::int64 macID = 0;
    const auto sender = VwalkSegments (message, pcMacText, [&] (int target, const uint8_t*, int, const uint8_t* value, int length)
    {
        // Six bytes serve both the 4-byte IP addresses and the 6-byte MAC addresses.
        uint8_t address[6] {};
        if (const auto* field = findField (addressFields, target))
        {
            // An address that does not parse is skipped, and the identity keeps the one it had.
            if (readAddress (value, length, address))
                (identity.*(field->second)) (address);
        }
        else if (const auto* flag = findField (flagFields, target))
            (identity.*(flag->second)) (VisOne (value, length));
        else if (target == t.ctrlPort || target == t.updatePort)
        {
            // A port outside 1 to 65535 arrives as 0 and is not stored, so it cannot overwrite a
            // usable one.
            if (const int port = VreadPort (value, length); port != 0)
                target == t.ctrlPort ? identity.VsetControlPort ((uint32_t) port) : identity.VsetUpdatePort ((uint32_t) port);
        }
        else if (target == t.mac)
        {
            if (VUtility::VparseMACAddress (VgetValueText (value, length), address))
            {
                identity.VsetMAC (address);
                identity.VsetID (VUtility::VgetMACAddressValue (address));
                // Read back from the identity, so that the device ID handed out is the same number
                // the identity now holds.
                macID = (juce::int64) identity.VgetID();
            }
        }
        else if (target == t.dante1Mac || target == t.dante2Mac)
        {
            if (VUtility::VparseMACAddress (VgetValueText (value, length), address))
                std::memcpy (identity.VgetDanteInterface (target == t.dante1Mac ? 0 : 1).mac, address, 6);
        }
        else if (const auto* text = findField (textFields, target))
            (identity.*(text->second)) (VgetUTF8Text (value, length));
        else if (target == t.options)
            identity.VsetInstalledOptions (VgetValueText (value, length));
        else if (const auto* integer = findField (integerFields, target))
            (identity.*(integer->second)) (VreadInteger (value, length));
        else if (target >= t.firstCard && target < t.firstCard + VMarwenDeviceID::numSlots)
            identity.VsetCardID (target - t.firstCard, VreadInteger (value, length));
        else if (target >= t.firstCardVersion && target < t.firstCardVersion + VMarwenDeviceID::numSlots)
            identity.VsetCardVersion (target - t.firstCardVersion, VgetUTF8Text (value, length));
        return true;
    });

    // The address the device states as its own goes before the one the message was sent from; the
    // source serves only when no readable "/Sys/Mac" came.
    deviceID = macID != 0 ? macID : sender.deviceID;
    // An ID the identity already has is kept; the source address just fills an empty one.
    if (identity.VgetID() == 0 && deviceID != 0)
        identity.VsetID ((uint64_t) deviceID);
    // Address and ports are tested on the identity and not on the message, so values set before
    // this call count as well.
    return sender.addressed && deviceID != 0 && identity.VgetIPAddressText().isNotEmpty()
           && identity.VgetControlPort() != 0 && identity.VgetUpdatePort() != 0;
}

VMarwenReplyReader::EthernetSetup VMarwenReplyReader::VreadEthernetSetup (VMarwenMessage& message,
                                                                          const juce::String& pcMacText)
{
    const auto& t = targets();
    EthernetSetup setup;
    setup.sender = VwalkSegments (message, pcMacText, [&] (int target, const uint8_t*, int, const uint8_t* value, int length)
    {
        // Picks the array the segment belongs to; null means the segment is not an address.
        uint8_t* address = target == t.ip ? setup.ipAddress
                         : target == t.gateway ? setup.gateway
                         : target == t.subnet ? setup.subnetMask
                         : target == t.dns ? setup.dnsServer
                                           : nullptr;
        if (address != nullptr && ! readAddress (value, length, address))
        {
            // Other than in VreadDeviceInfo, one unreadable address rejects the whole setup and
            // ends the walk, so a setup is not applied with some addresses missing. The flag
            // speaks for the addresses alone; the sender has to be checked separately.
            setup.valid = false;
            return false;
        }
        if (target == t.dhcp)
            setup.dhcp = VisOne (value, length);
        return true;
    });
    return setup;
}

VMarwenReplyReader::UdpRun VMarwenReplyReader::VreadUdpRun (VMarwenMessage& message, const juce::String& pcMacText)
{
    const auto& t = targets();
    UdpRun run;
    // The presence of the segment is what counts here; its value is ignored.
    run.sender = VwalkSegments (message, pcMacText, [&] (int target, const uint8_t*, int, const uint8_t*, int)
    {
        if (target == t.udpTest)
            run.testRequest = true;
        else if (target == t.udpTestResp)
            run.testAnswer = true;
        return true;
    });
    return run;
}

//==============================================================================
bool VMarwenReplyReader::VreadFileInfo (VMarwenMessage& message, int32_t& size, juce::String& hash, bool& sizeFound,
                                        bool& hashFound)
{
    // Only the flags are reset. Size and hash keep the caller's values when their segments are
    // missing, so read them by the flags.
    sizeFound = hashFound = false;
    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    while (message.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        // An empty value leaves its flag false, as if the segment had not come.
        if (pathLength == 0 || value == nullptr || valueLength <= 0)
            continue;
        if (VisPath (path, pathLength, "/CPU/File/Info/size"))
        {
            // A number too large for 32 bits is capped and does not wrap round to a small or
            // negative size.
            size = VreadUnsigned (value, valueLength);
            sizeFound = true;
        }
        else if (VisPath (path, pathLength, "/CPU/File/Info/hash"))
        {
            hash = VgetValueText (value, valueLength);
            hashFound = true;
        }
    }
    // Both flags may be true with a false result, when the size is above the limit.
    return sizeFound && hashFound && size >= 0 && size <= maximumFileSize;
}

void VMarwenReplyReader::PresetDirectory::Vclear()
{
    for (int i = 0; i < numPresets; ++i)
    {
        // 0xFF marks a slot without a record; VreadPresetDirectory sets 0 for a slot it fills.
        state[i] = 0xFF;
        size[i] = 0;
        name[i] = {};
        hash[i] = {};
    }
}

// Adds records to the directory without clearing it, so several blocks can be collected into one;
// call Vclear before the first. When two records carry the same index, the later one replaces the
// earlier.
void VMarwenReplyReader::VreadPresetDirectory (const uint8_t* value, int length, PresetDirectory& directory)
{
    if (value == nullptr)
        return;
    // A rest shorter than a whole record is ignored, so no field is read past the end of the
    // block.
    for (int at = 0; length - at >= presetRecordSize; at += presetRecordSize)
    {
        const auto* record = value + at;
        // Numbers are big-endian: index in bytes 0 and 1, size in bytes 2 to 5. 00 03 00 00 01 00
        // means slot 3 with 256 bytes. Byte 6 is not read; the name takes bytes 7 to 38 and the
        // hash 39 to 70.
        const auto index = bigEndian (record, 2);
        const auto size = bigEndian (record + 2, 4);
        // The index comes from the message and must be checked before it reaches the arrays. A
        // record of size 0 leaves its slot as it was.
        if (index >= (uint32_t) numPresets || size == 0)
            continue;
        directory.state[index] = 0;
        directory.size[index] = size;
        directory.name[index] = fieldText (record + 7, 32);
        directory.hash[index] = fieldText (record + 39, 32);
    }
}

// Looks at the next segment only and does not search further. After a mismatch, value and length
// may still describe the other segment, so use them only when the result is true. The bytes are
// not copied here.
bool VMarwenReplyReader::VreadBlock (VMarwenMessage& message, const juce::String& target, const uint8_t*& value,
                                     int& length)
{
    const uint8_t* path = nullptr;
    value = nullptr;
    length = 0;
    int pathLength = 0;
    if (! message.VinterpretNextSegment (path, pathLength, value, length))
        return false;
    return VisPath (path, pathLength, target.toRawUTF8()) && value != nullptr && length > 0;
}

// Like VreadBlock it takes just the next segment, but compares the 64-bit key of the path instead
// of its text. A matching segment may have a null or empty value, since neither is tested here;
// the caller has to do that.
bool VMarwenReplyReader::VreadKeyedValue (VMarwenMessage& message, juce::int64 expectedKey, const uint8_t*& value,
                                          int& length)
{
    const uint8_t* path = nullptr;
    int pathLength = 0;
    if (! message.VinterpretNextSegment (path, pathLength, value, length))
        return false;
    juce::uint64 key = 0;
    // Called for the key it fills in; the target index it returns is not needed.
    VMarwenMessage::VdetermineTargetID (path, pathLength, key);
    return (juce::int64) key == expectedKey;
}
