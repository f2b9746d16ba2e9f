/*
 * Builds and parses messages made of a start byte, a command word, a space, path:value segments
 * separated by ';', and an end byte. To write one, a caller starts it with VinitializeMessage or
 * VresetMessage, adds segments with VaddSegment and takes the bytes from VgetMessageBuffer. To
 * read one, VinterpretMessageBuffer finds the command and skips an optional ID, after which
 * repeated VinterpretNextSegment calls step through the segments. VdetermineTargetID turns a
 * received path into its index in a table of known paths, which is shared by all messages along
 * with the decode error log. The writing and reading sides keep separate buffers and positions but
 * share `command`.
 */
#include "net/VMarwenMessage.h"

#include "core/VLog.h"
#include "core/VRepeatedLogLine.h"
#include "core/VUTF8.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// What a datagram from anyone can get wrong, as one line of each kind: a flood of
// malformed datagrams writes a few lines instead of rotating the log away.
VRepeatedLogLineKinds& decodeErrorLines()
{
    // A single function-local instance, so repeats are counted across all messages, and
    // VforgetLoggedDecodeErrors resets it for all of them at once.
    static VRepeatedLogLineKinds lines (1);
    return lines;
}

// For errors that received bytes can cause; failures while composing a message go straight to
// VUtility::VlogMessage.
void logDecodeError (const char* text)
{
    decodeErrorLines().Vlog (text);
}
} // namespace

namespace
{
// Ties a command's word on the wire to the kind of value its segments carry; vvalidateForKind
// compares that kind with the one a caller wants to use.
struct CommandEntry
{
    const char* word;
    VMarwenMessage::Kind kind;
};

// The command number is the position in this table, so the order must match the numbering in the
// header. An entry left out would leave a null `word` at the end, which the Tables constructor
// would hand to strlen. The first entry, "*", is never matched in received bytes, because
// VextractMessageCommand starts its search at 1.
const CommandEntry commandTable[VMarwenMessage::numCommands] = {
    { "*", VMarwenMessage::kindNone },
    { "Ok", VMarwenMessage::kindAny },
    { "Error", VMarwenMessage::kindNumeric },
    { "KeepAlive", VMarwenMessage::kindNumeric },
    { "DevInfo", VMarwenMessage::kindString },
    { "HeartBeat", VMarwenMessage::kindString },
    { "ProjectGroup", VMarwenMessage::kindBinary },
    { "Get", VMarwenMessage::kindNumeric },
    { "GetStr", VMarwenMessage::kindString },
    { "Set", VMarwenMessage::kindNumeric },
    { "SetStr", VMarwenMessage::kindString },
    { "Subscribe", VMarwenMessage::kindNumeric },
    { "Unsubscribe", VMarwenMessage::kindNumeric },
    { "Update", VMarwenMessage::kindNumeric },
    { "UpdateStr", VMarwenMessage::kindString },
    { "Upload", VMarwenMessage::kindBinary },
    { "Download", VMarwenMessage::kindBinary },
    { "GetFileInfo", VMarwenMessage::kindString },
    { "UploadFile", VMarwenMessage::kindBinary },
    { "DownloadFile", VMarwenMessage::kindBinary },
    { "DeleteFile", VMarwenMessage::kindString },
    { "Lock", VMarwenMessage::kindNumeric },
    { "Unlock", VMarwenMessage::kindNumeric },
    { "Run", VMarwenMessage::kindString },
    { "Reset", VMarwenMessage::kindString },
    { "SetEthernet", VMarwenMessage::kindString },
};

/** The shared tables, built once on first use. */
struct Tables
{
    // Lengths of the command words, measured once so that VextractMessageCommand can reject a word
    // by its length before comparing bytes.
    int wordLength[VMarwenMessage::numCommands] = {};
    // Bounds how far VextractMessageCommand looks for the space after the command word.
    int longestWord = 0;
    // The known paths in index order; the size of this list doubles as the index for "unknown".
    juce::StringArray targets;
    std::vector<std::string> targetBytes;
    // Views of the strings in targetBytes, which never move once built.
    std::unordered_map<std::string_view, int> targetIndex;
    // The index of each path by its key, which a received path's bytes give on the
    // way; -1 where two paths share a key (then the path itself is looked up).
    std::unordered_map<juce::uint64, int> indexByKey;

    // A target's index is its position in the order of the add and range calls below, so inserting
    // or moving a path renumbers every path after it.
    Tables()
    {
        for (int i = 0; i < VMarwenMessage::numCommands; ++i)
        {
            wordLength[i] = (int) std::strlen (commandTable[i].word);
            longestWord = juce::jmax (longestWord, wordLength[i]);
        }

        auto add = [this] (const juce::String& path) { targets.add (path); };
        // Adds numbered paths from 1 up to and including `last`: "/Dev/CardID/" with 24 gives
        // "/Dev/CardID/1" to "/Dev/CardID/24".
        auto range = [&add] (const char* prefix, int last, const char* suffix = "")
        {
            for (int i = 1; i <= last; ++i)
                add (juce::String (prefix) + juce::String (i) + suffix);
        };

        for (auto* path : { "/Int/SrcMac", "/Int/DestMac", "/Int/Error", "/Int/TcpTest", "/Int/UdpTest",
                            "/Int/UdpTestResp", "/Sys/Status", "/Sys/Ip", "/Sys/Gateway", "/Sys/Subnet", "/Sys/Dhcp",
                            "/Sys/CtrlPort", "/Sys/UpdatePort", "/Sys/Mac", "/Sys/Version", "/Sys/NetworkConfig",
                            "/Sys/Dante1/Mac", "/Sys/Dante1/Ip", "/Sys/Dante1/Gateway", "/Sys/Dante1/Subnet",
                            "/Sys/Dante1/Dhcp", "/Sys/Dante2/Mac", "/Sys/Dante2/Ip", "/Sys/Dante2/Gateway",
                            "/Sys/Dante2/Subnet", "/Sys/Dante2/Dhcp", "/Sys/Clock", "/Sys/TimeZone", "/Sys/NTPEnable",
                            "/Sys/DNSIp", "/Dev/Model", "/Dev/Name", "/Dev/Flash", "/Dev/Mute", "/Dev/CurrentPreset",
                            "/Dev/Password", "/Dev/Firmware", "/Dev/Netlist/Hash", "/Dev/Netlist/Size", "/Dev/Netlist",
                            "/Dev/Schematic/Hash", "/Dev/Schematic/Size", "/Dev/Schematic", "/Dev/PresetMask",
                            "/Dev/PresetInfo", "/Dev/3rdPartyConfig", "/Dev/CurrentValue", "/Dev/Initialize",
                            "/Dev/ClearData", "/Dev/FirmwareRun", "/Dev/NetlistInit", "/Dev/NetlistRun", "/Dev/Reset",
                            "/Dev/SamplingRate", "/Dev/PowerOnPreset", "/Dev/ProjectID", "/Dev/GroupID",
                            "/Dev/PresetUpdate", "/Dev/PresetDelete", "/Dev/SerialNumber", "/Dev/Scheduler/Enable",
                            "/Dev/Controller/Enable", "/Dev/SelectedPresetNum", "/Dev/SelectedPresetName",
                            "/Dev/ActivePresetName", "/Dev/SlotInfo", "/Dev/TimeoutDisplay", "/Dev/TimeoutMainmenu",
                            "/Dev/AutoLock", "/Dev/QdpSettings", "/Dev/Option/Installed", "/Dev/Option/Enabled",
                            "/Dev/GPIO/Logic", "/Dev/GPIO/Voltage", "/Dev/CardID/Dante" })
            add (path);
        range ("/Dev/CardID/", 24);
        add ("/Dev/MainBoardVersion");
        range ("/Dev/CardVersion/", 24);
        range ("/Dev/Preset/", 200);
        add ("/Dev/DezudRecovery");
        add ("/Dev/3rdPartyCtl");
        range ("/CPU/Logic/Input/", 8);
        range ("/CPU/Logic/Output/", 8);
        range ("/CPU/Logic/ControlIn/", 128);
        range ("/CPU/Logic/ControlOut/", 128);
        range ("/CPU/Logic/PresetTrigger/", 4);
        range ("/CPU/Serial/Input/", 24);
        range ("/CPU/Serial/Output/", 24);
        for (auto* path : { "/CPU/ProjectGroupList", "/CPU/File/Upload", "/CPU/File/Download", "/CPU/File/Info",
                            "/CPU/File/Delete" })
            add (path);
        range ("/CPU/Input/SP/", 4);
        range ("/CPU/Input/Clip/", 4);
        range ("/CPU/Output/SP/", 4);
        range ("/CPU/Output/Clip/", 4);
        for (auto* path : { "/CPU/Mips/Overflow/1", "/CPU/Mips/Overflow/2", "/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2",
                            "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2", "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2",
                            "/CPU/Temperature", "/CPU/DspErr/Write", "/CPU/BT/Enable", "/CPU/BT/BroadcastName",
                            "/CPU/BT/Pairing", "/CPU/BT/ConnectionMode", "/CPU/BT/LED", "/CPU/BT/SupportedProfile",
                            "/CPU/BT/PIN", "/CPU/BT/PinCode", "/CPU/BT/ClearPairing", "/CPU/BT/Disconnect",
                            "/CPU/BT/ConfigApply", "/CPU/USB/Enable", "/CPU/USB/Name", "/CPU/USB/ID",
                            "/CPU/USB/ConfigApply", "/CPU/TOVIL-AMP/MicName" })
            add (path);
        range ("/CPU/TOVIL-AMP/Ch", 4, "Name");
        add ("/CPU/TOVIL-AMP/InStatus");
        range ("/CPU/TOVIL-AMP/Out", 4, "Status");
        range ("/CPU/TOVIL-AMP/Ch", 4, "Test");
        for (auto* path : { "/CPU/TOVIL-AMP/TestTone", "/CPU/TOVIL-AMP/TestVol", "/CPU/TOVIL-AMP/StartTest",
                            "/CPU/TOVIL-AMP/PowerTest", "/CPU/TOVIL-AMP/InPower", "/CPU/TOVIL-AMP/Standby" })
            add (path);
        range ("/CPU/TOVIL-AMP/Ch", 4, "Impedance");
        add ("/CPU/TOVIL-AMP/MasterMute");
        range ("/CPU/TOVIL-AMP/Ch", 4, "Mute");
        range ("/CPU/TOVIL-AMP/Out", 4, "Config");
        add ("/CPU/TOVIL-AMP/ConfigApply");
        add ("/CPU/Log/Prepare");

        // Reserving the full size first is essential: targetIndex holds views into these strings,
        // and a vector that grew while filling would move them. A short string keeps its
        // characters inside the object, so its view would then dangle.
        targetBytes.reserve ((size_t) targets.size());
        for (int i = 0; i < targets.size(); ++i)
        {
            targetBytes.emplace_back (targets[i].toStdString());
            targetIndex.emplace (std::string_view (targetBytes.back()), i);
            // When a key is already taken, emplace inserts nothing and returns the existing entry,
            // which is then marked -1. VdetermineTargetID settles such keys through targetIndex.
            const auto added = indexByKey.emplace (VMarwenMessage::VgetTargetKey (targets[i]), i);
            if (! added.second)
                added.first->second = -1;
        }
    }
};

const Tables& tables()
{
    // Initialisation of a local static is thread-safe, and the tables are const afterwards, so
    // several threads can look paths up without a lock.
    static const Tables shared;
    return shared;
}

// Either byte met before a ':' means that the segment ended without a value.
bool isPathStop (uint8_t byte)
{
    return byte == ';' || byte == VMarwenMessage::endByte;
}
} // namespace

//==============================================================================
VMarwenMessage::VMarwenMessage() = default;
VMarwenMessage::~VMarwenMessage() = default;

const char* VMarwenMessage::VgetCommandWord (int commandNumber)
{
    return commandNumber >= 0 && commandNumber < numCommands ? commandTable[commandNumber].word : "";
}

VMarwenMessage::Kind VMarwenMessage::VgetCommandKind (int commandNumber)
{
    return commandNumber >= 0 && commandNumber < numCommands ? commandTable[commandNumber].kind : kindNone;
}

// One past the last valid index, the same value VdetermineTargetID returns for a path it rejects
// or does not find.
int VMarwenMessage::VgetUnknownTargetIndex()
{
    return tables().targets.size();
}

juce::String VMarwenMessage::VgetTargetString (int index)
{
    // StringArray returns an empty string for an index out of range, so the unknown index gives an
    // empty path.
    return tables().targets[index];
}

// A polynomial over the code points with factor 101, wrapping at 64 bits: "/A" gives 47 * 101 + 65
// = 4812. VdetermineTargetID repeats this formula on raw bytes, so the two must change together or
// no ASCII path would be found.
juce::uint64 VMarwenMessage::VgetTargetKey (const juce::String& path)
{
    juce::uint64 key = 0;
    for (auto t = path.getCharPointer(); ! t.isEmpty();)
        key = key * 101 + (juce::uint64) t.getAndAdvance();
    return key;
}

void VMarwenMessage::VforgetLoggedDecodeErrors()
{
    decodeErrorLines().VforgetAll();
}

int VMarwenMessage::VdetermineTargetID (const uint8_t* path, int length)
{
    juce::uint64 key = 0;
    return VdetermineTargetID (path, length, key);
}

// `key` is also filled in for a well-formed path that is not in the table; it stays 0 when the
// path is null, empty, longer than 200 bytes or not valid UTF-8.
int VMarwenMessage::VdetermineTargetID (const uint8_t* path, int length, juce::uint64& key)
{
    key = 0;
    const auto& shared = tables();
    if (path == nullptr || length <= 0 || length > 200)
    {
        logDecodeError ("VMarwenMessage::VdetermineTargetID: Invalid Target Parsing");
        return shared.targets.size();
    }

    // Every path a device sends is plain ASCII: its bytes are its code points, so the
    // key is taken from the bytes without decoding them into a text first. A zero or
    // a byte beyond ASCII goes the long way below.
    juce::uint64 asciiKey = 0;
    int p = 0;
    for (; p < length && path[p] != 0 && path[p] < 0x80; ++p)
        asciiKey = asciiKey * 101 + path[p];
    if (p < length)
    {
        juce::String target;
        if (! VUtility::VdecodeUTF8 (path, (size_t) length, target))
        {
            logDecodeError ("VMarwenMessage::VdetermineTargetID: Target is not valid UTF-8");
            return shared.targets.size();
        }
        asciiKey = VgetTargetKey (target);
    }
    key = asciiKey;
    const std::string_view bytes (reinterpret_cast<const char*> (path), (size_t) length);
    // Only an all-ASCII path takes this short way. A key missing from the index proves the path
    // unknown, since every table path has its key entered.
    if (p == length)
    {
        const auto byKey = shared.indexByKey.find (asciiKey);
        if (byKey == shared.indexByKey.end())
            return shared.targets.size();
        // An unknown path can share a key with a known one, so the bytes must be equal before the
        // index counts.
        if (byKey->second >= 0)
            return shared.targetBytes[(size_t) byKey->second] == bytes ? byKey->second : shared.targets.size();
    }
    // Reached by paths with a zero or non-ASCII byte and by keys that two table paths share; here
    // the whole path is compared.
    const auto found = shared.targetIndex.find (bytes);
    return found != shared.targetIndex.end() ? found->second : shared.targets.size();
}

// Returns the command whose word lies between the start byte and a space, or commandNone. In a
// message starting with "Get ", the space is at position 4, so the word length is 3 and "GetStr"
// cannot match.
int VMarwenMessage::VextractMessageCommand (const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    // The minimum of two bytes keeps the start and end checks from reading outside the data or
    // testing the same byte twice.
    if (bytes == nullptr || size < 2 || bytes[0] != startByte || bytes[size - 1] != endByte)
        return commandNone;

    const auto& shared = tables();
    // The last byte is left out because it is the end byte. The space can be no further along than
    // one past the longest word, which keeps the scan short however large the message is.
    for (int p = 1; p < size - 1 && p <= shared.longestWord + 1; ++p)
    {
        if (bytes[p] != ' ')
            continue;
        for (int c = 1; c < numCommands; ++c)
            if (shared.wordLength[c] == p - 1 && std::memcmp (bytes + 1, commandTable[c].word, (size_t) (p - 1)) == 0)
                return c;
    }
    return commandNone;
}

//==============================================================================
bool VMarwenMessage::vvalidateForKind (int commandNumber, Kind kind, const char* invalidText) const
{
    // The range check must come before the table lookup. Only commandNone is logged, with the
    // caller's text; other numbers out of range fail silently.
    if (commandNumber <= commandNone || commandNumber >= numCommands)
    {
        if (commandNumber == commandNone)
            logDecodeError (invalidText);
        return false;
    }
    const auto commandKind = commandTable[commandNumber].kind;
    // A command of kindAny, such as "Ok", accepts a value of whichever kind is asked for.
    return commandKind == kindAny || commandKind == kind;
}

// Grows to the next multiple of 128 strictly above `needed`: 0 and 127 both give 128, while 128
// gives 256. The contents survive, but the buffer may move, so pointers into it are stale
// afterwards.
void VMarwenMessage::vensureCapacity (int needed)
{
    if (needed <= capacity && buffer != nullptr)
        return;
    const int newCapacity = (needed / 128 + 1) * 128;
    buffer.realloc ((size_t) newCapacity);
    capacity = newCapacity;
}

// `bytes` must not point into this message's own buffer, since growing it may move the memory
// before the copy.
void VMarwenMessage::vappend (const void* bytes, int length)
{
    if (length <= 0)
        return;
    vensureCapacity (writeLength + length);
    std::memcpy (buffer + writeLength, bytes, (size_t) length);
    writeLength += length;
}

// Makes room for `length` bytes without counting them: writeLength stays put, so the caller has to
// advance it after filling them, and use the pointer before anything else grows the buffer.
uint8_t* VMarwenMessage::vreserveTail (int length)
{
    vensureCapacity (writeLength + length);
    return buffer + writeLength;
}

void VMarwenMessage::vappendByte (uint8_t byte)
{
    vappend (&byte, 1);
}

// Writes a complete message without segments; for "Get" that is 6 bytes: start byte, three
// letters, space and end byte. The end byte is provisional, as the first segment is written over
// it.
void VMarwenMessage::vwriteHeader()
{
    writeLength = 0;
    vappendByte (startByte);
    vappend (commandTable[command].word, (int) std::strlen (commandTable[command].word));
    vappendByte (' ');
    vappendByte (endByte);
}

bool VMarwenMessage::VinitializeMessage (int newCommand)
{
    // Checked before the old buffer is freed, so a refused command does not cost the message its
    // contents.
    if (! VvalidateMessageCommandType (newCommand))
        return false;

    // Freeing instead of reusing brings a buffer that had grown back to 128 bytes.
    buffer.free();
    capacity = 0;
    vensureCapacity (0);
    command = newCommand;
    vwriteHeader();
    segmentCount = 0;
    reuseCount = -1;
    return true;
}

// Starts the same command again, usually in the existing buffer, so a message sent repeatedly
// needs no new allocation each time.
bool VMarwenMessage::VresetMessage (int newCommand)
{
    if (newCommand != command)
    {
        VUtility::VlogMessage (1, "VMarwenMessage::VresetMessage: reset a message to a different command is invalid");
        return false;
    }

    if (reuseCount != 0 && buffer != nullptr)
    {
        // From -1, the first reset sets 3600 and each later one counts down. After 3601 resets the
        // count is 0, and the next one goes through VinitializeMessage, which releases an outgrown
        // buffer and sets -1 again.
        reuseCount = reuseCount == -1 ? 3600 : reuseCount - 1;
        vwriteHeader();
        segmentCount = 0;
        return true;
    }
    return VinitializeMessage (newCommand);
}

// The bytes still belong to the message: the pointer holds only until a call that grows or frees
// the buffer.
const uint8_t* VMarwenMessage::VgetMessageBuffer (int& length) const
{
    length = buffer != nullptr ? writeLength : 0;
    return buffer != nullptr ? buffer.get() : nullptr;
}

// Opens a segment by writing its separator, path and ':'. Returns 1 on success and 0 when refused,
// in which case the buffer is unchanged. A value and vfinishSegment must follow, because the
// message has no end byte at this point.
int VMarwenMessage::vaddSegmentHead (int commandNumber, const juce::String& path)
{
    if (buffer == nullptr || ! VvalidateMessageCommandType (commandNumber))
        return 0;
    if (commandTable[command].kind == kindBinary && segmentCount > 0)
    {
        // The value of a binary message runs to the final byte: a second segment
        // could never be read back.
        VUtility::VlogMessage (1, "VMarwenMessage::VaddSegment: a binary message carries one segment only");
        return 0;
    }

    // Taken while the message is still whole, so vfinishSegment can return to exactly this length
    // if the value fails.
    lengthBeforeSegment = writeLength;
    const auto* utf8 = path.toRawUTF8();
    const int pathLength = (int) path.getNumBytesAsUTF8();
    vensureCapacity (writeLength + pathLength + 1);
    // Relies on the last byte being the end byte. A later segment turns it into ';' and keeps the
    // length, whereas the first segment steps back over it so that the path directly follows the
    // space.
    if (segmentCount > 0)
        buffer[writeLength - 1] = ';';
    else
        --writeLength;
    vappend (utf8, pathLength);
    vappendByte (':');
    return 1;
}

int VMarwenMessage::vfinishSegment (bool written)
{
    if (! written)
    {
        // Take the half-written segment back so the message stays well formed.
        writeLength = lengthBeforeSegment;
        // The end byte was replaced by ';' or by the path's first byte, so it has to be put back
        // as well as the length.
        buffer[writeLength - 1] = endByte;
        VUtility::VlogMessage (1, "VMarwenMessage::VaddSegment: error writing data value");
        // The count without the failed segment, so a caller sees a failure as a number that did
        // not rise; for a first segment that is 0.
        return segmentCount;
    }
    return ++segmentCount;
}

int VMarwenMessage::VaddSegment (int commandNumber, const juce::String& path, const void* bytes, int length)
{
    if (vaddSegmentHead (commandNumber, path) == 0)
        return 0;
    return vfinishSegment (vwriteRawData (bytes, length));
}

int VMarwenMessage::VaddSegment (int commandNumber, const juce::String& path, const juce::String& text)
{
    if (vaddSegmentHead (commandNumber, path) == 0)
        return 0;
    return vfinishSegment (vwriteData (text));
}

// Numbers travel as decimal text, so this shares the text overload.
int VMarwenMessage::VaddSegment (int commandNumber, const juce::String& path, juce::int64 value)
{
    return VaddSegment (commandNumber, path, juce::String (value));
}

// The overloads taking an index look up its path and go on with that, so the index itself never
// appears in the message.
int VMarwenMessage::VaddSegment (int commandNumber, int targetIndex, const void* bytes, int length)
{
    return VaddSegment (commandNumber, VgetTargetString (targetIndex), bytes, length);
}

int VMarwenMessage::VaddSegment (int commandNumber, int targetIndex, const juce::String& text)
{
    return VaddSegment (commandNumber, VgetTargetString (targetIndex), text);
}

int VMarwenMessage::VaddSegment (int commandNumber, int targetIndex, juce::int64 value)
{
    return VaddSegment (commandNumber, VgetTargetString (targetIndex), juce::String (value));
}

int VMarwenMessage::VaddSegment (int commandNumber, int targetIndex)
{
    return VaddSegment (commandNumber, VgetTargetString (targetIndex), nullptr, 0);
}

//==============================================================================
bool VMarwenMessage::VinterpretMessageBuffer (const void* bytes, int size)
{
    received = nullptr;
    readPosition = 0;
    receivedSize = 0;
    if (bytes == nullptr || size <= 0)
        return false;

    const int found = VextractMessageCommand (bytes, size);
    if (found == commandNone)
        return false;

    received = static_cast<const uint8_t*> (bytes);
    receivedSize = size;
    // This is the same field the writing side uses, so VresetMessage afterwards accepts only the
    // command just read.
    command = found;
    // Skips the start byte, the word and the space: for "Get" reading goes on at 3 + 2 = 5.
    readPosition = tables().wordLength[found] + 2;

    if (readPosition >= receivedSize || received[readPosition] != '<')
        return true;

    // Skips an optional ID in angle brackets before the first path. A '/' ahead of the '>' means
    // that a path has begun and the ID was never closed, so the whole message is refused.
    for (int p = readPosition + 1; p < receivedSize; ++p)
    {
        if (received[p] == '>')
        {
            readPosition = p + 1;
            return true;
        }
        if (received[p] == '/')
            break;
    }
    logDecodeError ("VMarwenMessage::VinterpretMessageBuffer: cannot find message ID termination char");
    received = nullptr;
    receivedSize = 0;
    return false;
}

// Reads one segment and moves on to the next. `path` points into the received bytes and is not
// zero-terminated, so it is valid only with `pathLength` and while those bytes live. The result is
// false at the end of the message but also for a segment without a readable value.
bool VMarwenMessage::VinterpretNextSegment (const uint8_t*& path, int& pathLength, const uint8_t*& value, int& valueLength)
{
    path = nullptr;
    pathLength = 0;
    value = nullptr;
    valueLength = 0;

    if (received == nullptr || readPosition >= receivedSize || received[readPosition] != '/')
        return false;

    int colon = readPosition;
    for (; colon < receivedSize; ++colon)
    {
        if (received[colon] == ':')
            break;
        if (isPathStop (received[colon]))
        {
            // After a path without a value, reading resumes behind the ';', so another call can
            // still take the next segment. At the end byte the position stays where it is.
            if (received[colon] == ';')
                readPosition = colon + 1;
            return false;
        }
    }
    if (colon >= receivedSize)
        return false;

    const uint8_t* foundPath = received + readPosition;
    // In a "Get" message whose first path is "/Dev/Mute", the path starts at 5 and the colon is at
    // 14, giving a length of 9; the value is then read from 15.
    const int foundPathLength = colon - readPosition;
    readPosition = colon + 1;

    if (! vreadData (value, valueLength))
    {
        value = nullptr;
        valueLength = 0;
        logDecodeError ("VMarwenMessage::VinterpretNextSegment: Found target, but cannot find data");
        return false;
    }

    // Steps over the separator so that the next call starts on the '/' of the following path,
    // which it requires.
    if (readPosition < receivedSize && received[readPosition] == ';')
        ++readPosition;

    path = foundPath;
    pathLength = foundPathLength;
    return true;
}
