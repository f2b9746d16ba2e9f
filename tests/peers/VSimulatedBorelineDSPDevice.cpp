/*
 * Plays the device end of the protocol for tests. The TCP peer hands each request to `vrespond`,
 * which waits out a set delay, sends DSP frames to `vrespondDSP` and CPU commands to
 * `vrespondCPU`, keeps PC data itself, and last of all puts a wanted failure code into the answer.
 * A load is spread over many requests: begin opens it, data messages fill a buffer, and end moves
 * the buffer into the block that later reads cut into segments. Tests set and read the same state
 * from their own thread, so one lock guards it.
 */
#include "peers/VSimulatedBorelineDSPDevice.h"

#include "devices/VBorelineTestFrames.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

namespace
{
namespace TF = VBorelineTestFrames;
using Bytes = VSimulatedBorelineDSPDevice::Bytes;

// Big-endian number of `width` bytes, 4 at most. Bytes past the end count as 0, so a short frame
// is never overrun: 0x01 0x02 gives 0x0102, and 0x01 at the very end gives 0x0100.
uint32_t dspDeviceNumber (const Bytes& b, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | (at + (size_t) i < b.size() ? b[at + (size_t) i] : 0);
    return value;
}

/** Text of a fixed field: up to the width, the first 0 or 0xFF. */
std::string dspDeviceText (const Bytes& b, size_t at, size_t width)
{
    std::string text;
    for (size_t i = 0; i < width && at + i < b.size() && b[at + i] != 0 && b[at + i] != 0xFF; ++i)
        text += (char) b[at + i];
    return text;
}

std::string dspDeviceHex (uint16_t command)
{
    char text[8];
    std::snprintf (text, sizeof (text), "%04x", (unsigned) command);
    return text;
}

/** The answer with another result code, its checksum made again. */
Bytes dspDeviceWithResult (Bytes answer, uint8_t result)
{
    // The result code sits at byte 18, so a shorter answer has nowhere to hold it and goes back
    // unchanged.
    if (answer.size() < 20)
        return answer;
    answer[18] = result;
    // A 2-byte length of 0xFFFF means that the real length stands in the 4 bytes from 21. The
    // checksum must come after the new result code has been written.
    const size_t length = dspDeviceNumber (answer, 1, 2) == 0xFFFF ? dspDeviceNumber (answer, 21, 4) : dspDeviceNumber (answer, 1, 2);
    if (length + 2 <= answer.size())
        answer[3] = TF::checksum (answer, length);
    return answer;
}

/** Header of a DSP answer to a request: the IDs swapped, link type 1. */
TF::Header dspDeviceHeader (const Bytes& request, uint8_t payloadType)
{
    TF::Header h;
    h.linkType = 1;
    h.payloadType = payloadType;
    // An ID is 6 bytes, 2 high and 4 low: 0x0001 and 0x00000002 make 0x000100000002. The cast has
    // to come before the shift, because shifting a 32-bit value by 32 is undefined.
    h.source = ((uint64_t) dspDeviceNumber (request, 11, 2) << 32) | dspDeviceNumber (request, 13, 4);
    h.destination = ((uint64_t) dspDeviceNumber (request, 5, 2) << 32) | dspDeviceNumber (request, 7, 4);
    return h;
}

// The three commands of one load. The data command also serves as the mark of the load in progress
// in `loadingCommand`, so it must differ between rows.
struct DSPDeviceTransfer
{
    uint16_t begin, data, end;
};

// Loads: begin, data, end.
const DSPDeviceTransfer dspDeviceLoads[] = {
    { 0x0014, 0x0016, 0x0018 }, // netlist
    { 0x001C, 0x001E, 0x0020 }, // schematic
    { 0x0022, 0x0024, 0x0025 }, // firmware
    { 0x002C, 0x002E, 0x0030 }, // preset
    { 0x0039, 0x0033, 0x003B }, // mini panel
    { 0x003D, 0x003F, 0x0041 }, // file
    { 0x0051, 0x0053, 0x0055 }, // third-party configuration
};
} // namespace

VSimulatedBorelineDSPDevice::VSimulatedBorelineDSPDevice (int lifetimeMs, const juce::String& address)
    : tcp (std::make_unique<VSimulatedBorelineTCPDevice> (address, lifetimeMs))
{
    // The callback uses this object's members through `this`, so the TCP device must not outlive
    // them.
    tcp->VsetResponder ([this] (const Bytes& request) { return vrespond (request); });
    // The upgrade run request restarts the device: it answers nothing.
    tcp->VsetUnanswered (0x0029);
}

VSimulatedBorelineDSPDevice::~VSimulatedBorelineDSPDevice()
{
    // As the last declared member `tcp` would go first in any case; the explicit reset keeps that
    // order should the members be rearranged.
    tcp.reset();
}

//==============================================================================
void VSimulatedBorelineDSPDevice::VsetNetlist (const Bytes& data, const Info& info)
{
    const juce::ScopedLock sl (lock);
    netlist = data;
    netlistInfo = info;
}

void VSimulatedBorelineDSPDevice::VsetSchematic (const Bytes& data, const Info& info)
{
    const juce::ScopedLock sl (lock);
    schematic = data;
    schematicInfo = info;
}

void VSimulatedBorelineDSPDevice::VsetPreset (int number, const Bytes& block)
{
    const juce::ScopedLock sl (lock);
    // Numbers outside 0 to 69 are ignored. Block 70 is set through `VsetCurrentValues` instead.
    if (number >= 0 && number < numPresets)
        presets[(size_t) number] = block;
}

void VSimulatedBorelineDSPDevice::VsetCurrentValues (const Bytes& block)
{
    const juce::ScopedLock sl (lock);
    currentValues = block;
}

void VSimulatedBorelineDSPDevice::VsetDSPValue (const Bytes& address, int32_t value)
{
    // `vaddressKey` reads 14 bytes without a check of its own, so its callers have to make sure
    // they exist.
    if (address.size() < 14)
        return;
    const juce::ScopedLock sl (lock);
    dspValues[vaddressKey (address.data())] = value;
}

// The getters return copies made under the lock, so a test can examine a block while the device
// goes on answering.
Bytes VSimulatedBorelineDSPDevice::VgetNetlist() const                   { const juce::ScopedLock sl (lock); return netlist; }
Bytes VSimulatedBorelineDSPDevice::VgetSchematic() const                 { const juce::ScopedLock sl (lock); return schematic; }
Bytes VSimulatedBorelineDSPDevice::VgetThirdPartyConfig() const          { const juce::ScopedLock sl (lock); return thirdParty; }
Bytes VSimulatedBorelineDSPDevice::VgetFile() const                      { const juce::ScopedLock sl (lock); return file; }
Bytes VSimulatedBorelineDSPDevice::VgetMiniPanel() const                 { const juce::ScopedLock sl (lock); return miniPanel; }
void VSimulatedBorelineDSPDevice::VsetMiniPanel (const Bytes& data)      { const juce::ScopedLock sl (lock); miniPanel = data; }
std::vector<std::string> VSimulatedBorelineDSPDevice::VgetFileLoads() const { const juce::ScopedLock sl (lock); return fileLoads; }
std::vector<std::string> VSimulatedBorelineDSPDevice::VgetPCLoads() const { const juce::ScopedLock sl (lock); return pcLoads; }

void VSimulatedBorelineDSPDevice::VsetFile (const std::string& fileNameToUse, const Bytes& data, const std::string& digest)
{
    const juce::ScopedLock sl (lock);
    files[fileNameToUse] = { data, digest };
}

Bytes VSimulatedBorelineDSPDevice::VgetFileNamed (const std::string& fileNameToFind) const
{
    const juce::ScopedLock sl (lock);
    const auto found = files.find (fileNameToFind);
    return found != files.end() ? found->second.data : Bytes();
}

Bytes VSimulatedBorelineDSPDevice::VgetPCData (const std::string& dataName) const
{
    const juce::ScopedLock sl (lock);
    const auto found = pcData.find (dataName);
    return found != pcData.end() ? found->second : Bytes();
}
Bytes VSimulatedBorelineDSPDevice::VgetFirmware() const                  { const juce::ScopedLock sl (lock); return firmware; }
Bytes VSimulatedBorelineDSPDevice::VgetMask() const                      { const juce::ScopedLock sl (lock); return mask; }
std::string VSimulatedBorelineDSPDevice::VgetName() const                { const juce::ScopedLock sl (lock); return name; }
std::vector<std::string> VSimulatedBorelineDSPDevice::VgetInfoLoads() const { const juce::ScopedLock sl (lock); return infoLoads; }
std::vector<std::string> VSimulatedBorelineDSPDevice::VgetLog() const    { const juce::ScopedLock sl (lock); return log; }

VSimulatedBorelineDSPDevice::Info VSimulatedBorelineDSPDevice::VgetNetlistInfo() const
{
    const juce::ScopedLock sl (lock);
    return netlistInfo;
}

VSimulatedBorelineDSPDevice::Info VSimulatedBorelineDSPDevice::VgetSchematicInfo() const
{
    const juce::ScopedLock sl (lock);
    return schematicInfo;
}

Bytes VSimulatedBorelineDSPDevice::VgetPreset (int number) const
{
    const juce::ScopedLock sl (lock);
    return number >= 0 && number < numPresets ? presets[(size_t) number] : Bytes();
}

int32_t VSimulatedBorelineDSPDevice::VgetDSPValue (const Bytes& address) const
{
    if (address.size() < 14)
        return 0;
    const juce::ScopedLock sl (lock);
    const auto found = dspValues.find (vaddressKey (address.data()));
    return found != dspValues.end() ? found->second : 0;
}

void VSimulatedBorelineDSPDevice::VfailCommand (uint16_t command, int occurrence, uint8_t result)
{
    const juce::ScopedLock sl (lock);
    // Occurrences count from the construction of the device, not from this call: after two
    // requests of a command, the next one is occurrence 3.
    failures[{ command, occurrence }] = result;
}

void VSimulatedBorelineDSPDevice::VcorruptFirmwareRead (size_t position, uint8_t value)
{
    const juce::ScopedLock sl (lock);
    // Only the copy made for a read is changed; `VgetFirmware` still returns what was loaded.
    firmwareCorrupt = true;
    corruptPosition = position;
    corruptValue = value;
}

void VSimulatedBorelineDSPDevice::VdelayCommand (uint16_t command, int milliseconds)
{
    const juce::ScopedLock sl (lock);
    delays[command] = milliseconds;
}

void VSimulatedBorelineDSPDevice::VreportSizes (uint32_t netlistSize, uint32_t schematicSize)
{
    const juce::ScopedLock sl (lock);
    // Stays in force for both records once set. The held records themselves keep their sizes.
    sizesReported = true;
    reportedNetlistSize = netlistSize;
    reportedSchematicSize = schematicSize;
}

std::string VSimulatedBorelineDSPDevice::vaddressKey (const uint8_t* address)
{
    // The explicit length keeps zero bytes inside the address as part of the key.
    std::string key ((const char*) address, 14);
    // Byte 9 as 0x81 in a write and 0x01 in a read both become 0x01, so the read finds the written
    // value.
    key[9] = (char) (key[9] & 0x7F); // the write flag is not part of the address
    return key;
}

// With a block of 1300 bytes and segments of 512, sequence 2 gives bytes 1024 to 1299, which are
// 276 bytes, filled up with zeros when `pad` is 512. Sequence 3 starts past the end and gives
// padding alone, or nothing when `pad` is 0.
Bytes VSimulatedBorelineDSPDevice::vsegment (const Bytes& block, uint16_t sequence, size_t segmentSize, size_t pad)
{
    Bytes data;
    const size_t offset = (size_t) sequence * segmentSize;
    if (offset < block.size())
        data.assign (block.begin() + (long) offset, block.begin() + (long) std::min (block.size(), offset + segmentSize));
    if (pad > data.size())
        data.resize (pad, 0);
    return data;
}

//==============================================================================
Bytes VSimulatedBorelineDSPDevice::vrespond (const Bytes& request)
{
    if (request.size() < 20)
        return {};
    const uint8_t payloadType = request[17];
    // DSP frames carry no command, so they get 0, which the delay lookup below leaves out.
    const uint16_t command = payloadType == 1 || payloadType == 3 ? (uint16_t) dspDeviceNumber (request, 19, 2) : 0;

    int delay = 0;
    {
        // This lock is released before the sleep, so tests can still use the getters and setters
        // while an answer is held back.
        const juce::ScopedLock sl (lock);
        const auto found = delays.find (command);
        delay = found != delays.end() && command != 0 ? found->second : 0;
    }
    if (delay > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (delay));

    // Held until the answer is complete. `vrespondCPU` and `vrespondDSP` rely on it and take no
    // lock themselves.
    const juce::ScopedLock sl (lock);
    Bytes answer;
    if (payloadType == 0 || payloadType == 2)
        answer = vrespondDSP (request, payloadType == 2);
    else if (payloadType == 1)
        answer = vrespondCPU (request, command, (uint16_t) dspDeviceNumber (request, 21, 2),
                              (uint16_t) dspDeviceNumber (request, 23, 2));
    else
    {
        // PC data: the name (32 bytes) at 25, the size at 57, the data from 61.
        log.push_back (dspDeviceHex (command));
        const std::string dataName = dspDeviceText (request, 25, 32);
        const size_t size = dspDeviceNumber (request, 57, 4);
        // Data is kept only when the frame holds all the bytes it announces. A cut one shows up in
        // the log but not in `pcLoads`.
        if (request.size() >= 61 + size)
        {
            pcData[dataName] = Bytes (request.begin() + 61, request.begin() + 61 + (long) size);
            pcLoads.push_back (dspDeviceHex (command) + " " + dataName);
        }
    }

    if (payloadType == 1 || payloadType == 3)
    {
        // Counted after the request has been handled, so a request answered with a failure code
        // has still taken effect: a load whose end message fails is stored all the same.
        const int occurrence = ++commandCounts[command];
        const auto failure = failures.find ({ command, occurrence });
        if (failure != failures.end())
        {
            // Loads and other commands return no answer of their own, so one is built here to have
            // a place for the result code. Command 0x0018 is answered as 0x8018.
            if (answer.empty())
                answer = VSimulatedBorelineTCPDevice::VanswerTo (request, (uint16_t) (command | 0x8000), 0);
            answer = dspDeviceWithResult (answer, failure->second);
        }
    }
    return answer;
}

// Expects the caller to hold the lock. The load table is tried first; what it does not take goes
// on to the switch.
Bytes VSimulatedBorelineDSPDevice::vrespondCPU (const Bytes& request, uint16_t command, uint16_t preset, uint16_t sequence)
{
    log.push_back (dspDeviceHex (command));
    const auto answer = [&] (const Bytes& data) { return VSimulatedBorelineTCPDevice::VanswerTo (request, (uint16_t) (command | 0x8000), 0, data); };
    const size_t length = dspDeviceNumber (request, 1, 2);
    // Data starts at byte 25 and the length counts 24 bytes besides it, so a length of 1048 means
    // 1024 data bytes. The test keeps a smaller length from wrapping round to a huge unsigned
    // number.
    const size_t dataBytes = length > 24 ? length - 24 : 0;

    // Loads.
    for (const auto& load : dspDeviceLoads)
    {
        if (command == load.begin)
        {
            if (command == 0x003D)
            {
                // Name and digest come only with the begin message, so they are kept until the end
                // message files the data under them.
                fileName = dspDeviceText (request, 25, 120);
                fileDigest = dspDeviceText (request, 145, 32);
            }
            // There is one load at a time: a new begin drops whatever an unfinished load had
            // collected.
            loadingCommand = load.data;
            loadingPreset = preset;
            loading.clear();
            return {};
        }
        // Data without its begin fails this test, matches no case in the switch either, and is
        // dropped.
        if (command == load.data && loadingCommand == load.data)
        {
            // The size of the first segment is remembered, because firmware is read back in
            // segments of the size it was loaded in.
            if (command == 0x0024 && sequence == 0)
                firmwareSegment = dataBytes;
            // Segments are joined in order of arrival; the sequence number does not place them.
            // The minimum stops the copy at the end of a frame shorter than its length field says.
            if (request.size() > 25)
                loading.insert (loading.end(), request.begin() + 25,
                                request.begin() + 25 + (long) std::min (dataBytes, request.size() - 25));
            return {};
        }
        if (command == load.end && loadingCommand == load.data)
        {
            // The held block is replaced only here, so reads during a load still see the old one.
            // The information records are left alone; they have their own commands.
            switch (load.data)
            {
                case 0x0016: netlist = loading; break;
                case 0x001E: schematic = loading; break;
                case 0x0024: firmware = loading; break;
                // The preset number is the one from the begin message. A block for a number above
                // 69 is discarded.
                case 0x002E: if (loadingPreset < numPresets) presets[loadingPreset] = loading; break;
                case 0x0033: miniPanel = loading; break;
                case 0x003F:
                    file = loading;
                    files[fileName] = { loading, fileDigest };
                    fileLoads.push_back (fileName);
                    break;
                case 0x0053: thirdParty = loading; break;
                default: break;
            }
            // 0 is no load's data command, so late data or a second end message changes nothing.
            loadingCommand = 0;
            loading.clear();
            return {};
        }
    }

    switch (command)
    {
        // Reads, segment by segment.
        case 0x0015: return answer (vsegment (netlist, sequence, 1024, 1024));
        case 0x001D: return answer (vsegment (schematic, sequence, 512, 512));
        case 0x0034: return answer (vsegment (miniPanel, sequence, 1024, 1024));
        case 0x0054: return answer (vsegment (thirdParty, sequence, 512, 512));
        // Number 70 reads the current values: 20992 bytes make 41 segments, sequence 0 to 40.
        // Higher numbers, like absent presets, read as 512 zeros.
        case 0x002D: return answer (vsegment (preset == numPresets ? currentValues : preset < numPresets ? presets[preset] : Bytes(),
                                              sequence, 512, 512));
        case 0x0023:
        {
            // Works on a copy, so the changed byte never reaches the held firmware.
            auto block = firmware;
            if (firmwareCorrupt && corruptPosition < block.size())
                block[corruptPosition] = corruptValue;
            // Image segments come padded to 512; a zip read asks for each segment's size.
            return answer (vsegment (block, sequence, firmwareSegment, firmwareSegment == 512 ? 512 : 0));
        }

        // Information records.
        case 0x0011:
        case 0x0019:
        {
            const bool net = command == 0x0011;
            const auto& info = net ? netlistInfo : schematicInfo;
            // Only the size can be overridden; the hash is always the held one.
            const uint32_t size = sizesReported ? (net ? reportedNetlistSize : reportedSchematicSize) : info.size;
            return answer (TF::Payload().u32 (size).text (info.hash, 32).bytes);
        }
        case 0x0012:
        case 0x001A:
        {
            // The record is taken as sent, without comparing it with the block it describes.
            Info info { dspDeviceNumber (request, 25, 4), dspDeviceText (request, 29, 32) };
            (command == 0x0012 ? netlistInfo : schematicInfo) = info;
            infoLoads.push_back ((command == 0x0012 ? "netlist " : "schematic ") + std::to_string (info.size) + " " + info.hash);
            return {};
        }

        // The preset directory: ten records from the request's first preset number.
        case 0x000F:
        {
            TF::Payload records;
            for (int i = 0; i < 10; ++i)
            {
                const int number = (int) preset + i;
                // The first record uses the header of the answer itself; the nine others each need
                // their own in front.
                if (i > 0)
                    records.cpu (0x800F, (uint16_t) number, 0);
                // Numbers past the last preset are listed as absent: a request from 65 gets 65 to
                // 69 as held, then 70 to 74 as absent.
                const bool present = number < numPresets && ! presets[(size_t) number].empty();
                const auto hash = present ? dspDeviceText (presets[(size_t) number], 33, 32) : std::string();
                records.u8 (present ? 0x00 : 0xFF).text (present ? "Preset " + std::to_string (number) : "", 32).text (hash, 32);
            }
            return answer (records.bytes);
        }

        case 0x0010:
            // Keeps 70 bytes at most, 25 to 94. A request without data leaves the old mask in
            // place.
            if (request.size() > 25)
                mask.assign (request.begin() + 25, request.begin() + (long) std::min (request.size(), (size_t) 95));
            return {};
        case 0x000B:
            name = dspDeviceText (request, 25, 32);
            return {};
        case 0x0043:
        {
            // The name is cut at the same 120 bytes as in the load, so a loaded file is found
            // again.
            const auto found = files.find (dspDeviceText (request, 25, 120));
            const bool held = found != files.end();
            return answer (TF::Payload().text (held ? found->second.digest : std::string(), 32)
                               .u32 (held ? (uint32_t) found->second.data.size() : 0)
                               .bytes);
        }
        case 0x0046:
            return answer (TF::Payload().text (juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S").toStdString(), 19).bytes);
        case 0x004F:
            return answer (TF::Payload().zeros (1024).bytes);
        default:
            // Commands without a case are still logged and counted, so they can be checked and
            // made to fail like the others.
            return {};
    }
}

Bytes VSimulatedBorelineDSPDevice::vrespondDSP (const Bytes& request, bool multi)
{
    const size_t length = dspDeviceNumber (request, 1, 2);
    if (! multi)
    {
        // The address takes bytes 19 to 32, so 33 bytes is the least that holds it whole.
        if (request.size() < 33)
            return {};
        const auto key = vaddressKey (request.data() + 19);
        // The length decides between write and read, not the flag in the address: a write has 4
        // value bytes at 33 to 36.
        if (length >= 36 && request.size() >= 37)
        {
            dspValues[key] = (int32_t) dspDeviceNumber (request, 33, 4);
            log.push_back ("dsp write");
            return TF::standard (dspDeviceHeader (request, 0), Bytes());
        }
        log.push_back ("dsp read");
        // Looked up with `find`, so reading an unknown address answers 0 without adding an entry.
        const auto found = dspValues.find (key);
        // Taken from the key, so the address goes back with its write flag cleared.
        Bytes address (key.begin(), key.end());
        return TF::standard (dspDeviceHeader (request, 0),
                             TF::Payload().raw (address).u32 ((uint32_t) (found != dspValues.end() ? found->second : 0)));
    }

    if (request.size() < 21)
        return {};
    // Limited to the whole addresses present: a 65-byte request that announces 5 has room for (65
    // - 21) / 14 = 3, and 3 are answered.
    const size_t count = std::min ((size_t) dspDeviceNumber (request, 19, 2), (request.size() - 21) / 14);
    log.push_back ("dsp multi " + std::to_string (count));
    TF::Payload entries;
    entries.u16 ((uint32_t) count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto key = vaddressKey (request.data() + 21 + 14 * i);
        const auto found = dspValues.find (key);
        entries.raw (Bytes (key.begin(), key.end())).u32 ((uint32_t) (found != dspValues.end() ? found->second : 0));
    }
    return TF::standard (dspDeviceHeader (request, 2), entries);
}
