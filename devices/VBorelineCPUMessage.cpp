/*
 * Builds and reads the CPU frames of the Boreline protocol as pairs of classes: a payload that
 * knows the byte layout and a message that owns it and forwards calls to it. Each payload starts
 * with a command, a preset number and a sequence, two bytes apiece, and the fields of the
 * particular command follow. A message must be initialised on a buffer first, which binds the
 * payload's `header` to its place in the frame; loads and reads then work directly on those bytes,
 * with no copy kept in the payload. Field positions are given as offsets from the start of the
 * frame, so the CPU header sits at 19 and the first command field at 25. Static readers fetch the
 * three header numbers from a raw frame without building a message.
 */
#include "devices/VBorelineCPUMessage.h"

#include "core/VLog.h"

#include <cstring>

using VBorelineField::VreadNumber;
using VBorelineField::VreadText;
using VBorelineField::VwriteNumber;
using VBorelineField::VwriteText;

namespace
{
// Reads a two-byte header number from a raw frame, or logs and returns `fallback`. `n` is the
// message length and `available` the bytes its buffer really has; both must cover the field, since
// a length taken from the message alone could lead past the buffer.
uint16_t readHeaderField (const uint8_t* frame, int n, size_t available, int offset, uint16_t fallback, const char* text)
{
    // Catches a frame that ends before the field starts: for offset 19, `n` = 18 stops here, while
    // `n` = 19 goes on to the check of the field's full two bytes.
    if (frame == nullptr || n <= offset - 1)
    {
        // The length is appended straight to `text`, which ends in "%", so a frame of 12 bytes
        // logs "... too short %12".
        VUtility::VlogMessageString (1, juce::String (text) + juce::String (n));
        return fallback;
    }
    if (! VBorelineMessage::VisFieldInside (frame, n, available, offset, 2))
    {
        // Only the part of `text` before the colon is reused, for example
        // "VBorelineCPUMessage->VgetCPUCommand", so that the second failure names the same reader
        // with its own reason.
        VUtility::VlogMessageString (1, juce::String (text).upToFirstOccurrenceOf (":", false, false)
                                            + ": Message runs past its buffer of " + juce::String ((juce::int64) available) + " bytes");
        return fallback;
    }
    return (uint16_t) VreadNumber (frame + offset, 2);
}
} // namespace

//==============================================================================
VBorelineCPUPayload::VBorelineCPUPayload() = default;
// `length` counts the whole CPU payload, the 6 header bytes included: a command with one extra
// byte passes 7. A derived payload that gains or widens a field must raise this number with it.
VBorelineCPUPayload::VBorelineCPUPayload (uint16_t length) : fixedLength (length) {}
VBorelineCPUPayload::~VBorelineCPUPayload() = default;

// Binds the payload to its place in the frame and moves `position` past it for whatever is laid
// out next. When the room is too small, `position` stays unchanged and the payload stays unbound.
void VBorelineCPUPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    // Cleared before the checks, so a failed second layout cannot leave the payload writing into
    // the buffer of the first one.
    header = nullptr;
    // The sum is made in 64 bits, so it cannot wrap round and pass as small. The room is tested
    // against the minimum layout length, while the advance below uses the payload length.
    if (buffer == nullptr || (uint64_t) position + VgetMinimumLayoutLength() > size)
        return;
    header = buffer + position;
    position = (uint16_t) (position + VgetPayloadLength());
}

uint16_t VBorelineCPUPayload::VgetPayloadLength() const          { return fixedLength; }
uint16_t VBorelineCPUPayload::VgetPayloadBufferSize() const      { return fixedLength; }
// Unlike the two lengths above, this does not depend on `fixedLength`: it is the same constant for
// payloads of different sizes unless a derived class overrides it.
uint32_t VBorelineCPUPayload::VgetExtendedPayloadLength() const  { return cpuHeaderLength; }

// Writes the three header numbers at 0, 2 and 4 from `header`, which are the frame offsets 19, 21
// and 23 used by the static readers below. The two places must change together. Unbound, it writes
// nothing.
void VBorelineCPUPayload::VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence)
{
    if (header == nullptr)
        return;
    VwriteNumber (header, command, 2);
    VwriteNumber (header + 2, presetNumber, 2);
    VwriteNumber (header + 4, sequence, 2);
}

void VBorelineCPUPayload::VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const
{
    command = (uint16_t) VreadNumber (header, 2);
    // The test is needed here because an offset added to a null `header` would no longer be a null
    // pointer that a callee could recognise; the command above hands on `header` itself.
    presetNumber = header != nullptr ? (uint16_t) VreadNumber (header + 2, 2) : 0;
    sequence = header != nullptr ? (uint16_t) VreadNumber (header + 4, 2) : 0;
}

// Rewrites the sequence alone and leaves the command, the preset number and the fields after them
// as they were, so a frame already filled can be renumbered.
void VBorelineCPUPayload::VloadPayloadNubmer (uint16_t sequence)
{
    if (header != nullptr)
        VwriteNumber (header + 4, sequence, 2);
}

//==============================================================================
VBorelineCPUMessage::VBorelineCPUMessage (std::unique_ptr<VBorelinePayload> p) : VBorelineMessage (std::move (p)) {}
VBorelineCPUMessage::~VBorelineCPUMessage() = default;

// The base lays out the frame first, and the payload type is set only once that has succeeded. On
// false the type has not been set, and the message must not be filled or sent as a CPU frame.
bool VBorelineCPUMessage::VinitializeMessage (uint16_t& position, uint8_t* callerBuffer, uint32_t size)
{
    if (! VBorelineMessage::VinitializeMessage (position, callerBuffer, size))
        return false;
    vsetPayloadType (payloadCPU);
    return true;
}

void VBorelineCPUMessage::VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence)
{
    if (auto* p = vpayloadAs<VBorelineCPUPayload>())
        p->VloadCommand (command, presetNumber, sequence);
    else
        VUtility::VlogMessage (1, "VBorelineCPUMessage->VloadCommand: Null payload. Command aborted!");
}

void VBorelineCPUMessage::VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const
{
    // Set before the payload is looked up, so the caller gets zeros and not stale values when
    // there is no CPU payload.
    command = presetNumber = sequence = 0;
    if (auto* p = vpayloadAs<VBorelineCPUPayload>())
        p->VreadCommand (command, presetNumber, sequence);
    else
        VUtility::VlogMessage (1, "VBorelineCPUMessage->VreadCommand: Null payload. Command aborted!");
}

void VBorelineCPUMessage::VloadPayloadNubmer (uint16_t sequence)
{
    if (auto* p = vpayloadAs<VBorelineCPUPayload>())
        p->VloadPayloadNubmer (sequence);
    else
        VUtility::VlogMessage (1, "VBorelineCPUMessage->VloadPayloadNubmer: Null payload. Command aborted!");
}

// Gives the command of a received frame before any message object is chosen for it. Failure is
// reported as `noCommand`, so callers should compare with that and not with zero.
uint16_t VBorelineCPUMessage::VgetCPUCommand (const uint8_t* frame, int n, size_t available)
{
    return readHeaderField (frame, n, available, 19, noCommand, "VBorelineCPUMessage->VgetCPUCommand: Message length too short %");
}

// Returns 0 when the frame is too short, which looks the same as a preset number of 0; only the
// log tells the two apart.
uint16_t VBorelineCPUMessage::VgetCPUPresetNumber (const uint8_t* frame, int n, size_t available)
{
    return readHeaderField (frame, n, available, 21, 0, "VBorelineCPUMessage->VgetCPUPresetNumber: Message length too short %");
}

// Returns 0 on a short frame, as for the preset number. The field takes bytes 23 and 24, the last
// two before the command's own fields.
uint16_t VBorelineCPUMessage::VgetCPUPayloadSequence (const uint8_t* frame, int n, size_t available)
{
    return readHeaderField (frame, n, available, 23, 0, "VBorelineCPUMessage->VgetCPUPayloadSequence: Message length too short %");
}

//==============================================================================
VBorelineCPUCommandMessage::VBorelineCPUCommandMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUPayload>()) {}

//==============================================================================
VBorelineCPUActionPayload::VBorelineCPUActionPayload() : VBorelineCPUPayload (7) {}

// The argument is the single byte at 25, right after the header: 6 + 1 gives the length of 7. An
// unbound payload ignores the call.
void VBorelineCPUActionPayload::VloadArgument (uint8_t argument)
{
    if (auto* field = vfield (25))
        *field = argument;
}

uint8_t VBorelineCPUActionPayload::VreadArgument() const
{
    return (uint8_t) VreadNumber (vfield (25), 1);
}

// Shared check for callers that need a payload ready for use. It logs two different causes: no
// payload at all, or a payload that was never bound to a buffer, for instance because the layout
// found too little room. `origin` becomes the start of the log line.
bool VBorelineCPUMessage::vcheckBoundPayload (const VBorelineCPUPayload* payload, const char* origin)
{
    if (payload == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + ": Null payload. Command aborted!");
        return false;
    }
    // Must come after the null test, as it calls into the payload.
    if (! payload->VisBound())
    {
        VUtility::VlogMessageString (1, juce::String (origin) + ": Invalid Buffer");
        return false;
    }
    return true;
}

VBorelineCPUActionMessage::VBorelineCPUActionMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUActionPayload>()) {}

void VBorelineCPUActionMessage::VloadArgument (uint8_t argument)
{
    if (auto* p = vpayloadAs<VBorelineCPUActionPayload>())
        p->VloadArgument (argument);
}

// A missing payload reads as 0, the same as a real argument of 0.
uint8_t VBorelineCPUActionMessage::VreadArgument() const
{
    auto* p = vpayloadAs<VBorelineCPUActionPayload>();
    return p != nullptr ? p->VreadArgument() : 0;
}

//==============================================================================
VBorelineCPULoadBeginPayload::VBorelineCPULoadBeginPayload() : VBorelineCPUPayload (7) {}

// The load type takes no parameter because 0 is the only value written here; the byte is still set
// explicitly so that nothing left in the buffer goes out in its place.
void VBorelineCPULoadBeginPayload::VloadLoadType()
{
    if (auto* field = vfield (25))
        *field = 0;
}

// Returns whatever byte the frame holds, which need not be the 0 that `VloadLoadType` writes.
uint8_t VBorelineCPULoadBeginPayload::VreadLoadType() const
{
    return (uint8_t) VreadNumber (vfield (25), 1);
}

VBorelineCPULoadBeginMessage::VBorelineCPULoadBeginMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPULoadBeginPayload>()) {}

void VBorelineCPULoadBeginMessage::VloadLoadType()
{
    if (auto* p = vpayloadAs<VBorelineCPULoadBeginPayload>())
        p->VloadLoadType();
    else
        VUtility::VlogMessage (1, "VBorelineCPUNetlistLoadMessage->VloadLoadType: Null payload. Command aborted!");
}

//==============================================================================
VBorelineCPUPasswordPayload::VBorelineCPUPasswordPayload() : VBorelineCPUPayload (14) {}

// The text field is 8 bytes wide, from 25 to 32, which with the 6 header bytes makes the length of
// 14. The width here, the one in `VreadPassword` and the constructor's length must agree.
void VBorelineCPUPasswordPayload::VloadPassword (const juce::String& password)
{
    VwriteText (vfield (25), 8, password);
}

juce::String VBorelineCPUPasswordPayload::VreadPassword() const
{
    return VreadText (vfield (25), 8);
}

VBorelineCPUPasswordMessage::VBorelineCPUPasswordMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUPasswordPayload>()) {}

void VBorelineCPUPasswordMessage::VloadPassword (const juce::String& password)
{
    if (auto* p = vpayloadAs<VBorelineCPUPasswordPayload>())
        p->VloadPassword (password);
}

juce::String VBorelineCPUPasswordMessage::VreadPassword() const
{
    auto* p = vpayloadAs<VBorelineCPUPasswordPayload>();
    return p != nullptr ? p->VreadPassword() : juce::String();
}

//==============================================================================
VBorelineCPUDeviceDNSSetupPayload::VBorelineCPUDeviceDNSSetupPayload() : VBorelineCPUPayload (10) {}

// Copies four bytes in the order given, with no byte swapping, so the caller supplies them in the
// order the frame carries. A null address leaves the field's present bytes in place and does not
// clear them.
void VBorelineCPUDeviceDNSSetupPayload::VloadDNSServer (const uint8_t* address)
{
    if (auto* field = vfield (25))
        if (address != nullptr)
            std::memcpy (field, address, 4);
}

// `address` must have room for four bytes. It is zeroed when the payload is unbound, so the caller
// never takes old contents for a server address.
void VBorelineCPUDeviceDNSSetupPayload::VreadDNSServer (uint8_t* address) const
{
    if (address == nullptr)
        return;
    if (auto* field = vfield (25))
        std::memcpy (address, field, 4);
    else
        std::memset (address, 0, 4);
}

VBorelineCPUDeviceDNSSetupMessage::VBorelineCPUDeviceDNSSetupMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUDeviceDNSSetupPayload>()) {}

void VBorelineCPUDeviceDNSSetupMessage::VloadDNSServer (const uint8_t* address)
{
    if (auto* p = vpayloadAs<VBorelineCPUDeviceDNSSetupPayload>())
        p->VloadDNSServer (address);
}

void VBorelineCPUDeviceDNSSetupMessage::VreadDNSServer (uint8_t* address) const
{
    if (auto* p = vpayloadAs<VBorelineCPUDeviceDNSSetupPayload>())
        p->VreadDNSServer (address);
}

//==============================================================================
VBorelineCPURTCPayload::VBorelineCPURTCPayload() : VBorelineCPUPayload (25) {}

// The field holds 19 characters, exactly the length of the text that the `juce::Time` overload
// builds: 10 for the date, 1 space and 8 for the time. That leaves no byte for a terminator when
// it is full, so the reader has to go by the width.
void VBorelineCPURTCPayload::VloadClock (const juce::String& text)
{
    VwriteText (vfield (25), 19, text);
}

juce::String VBorelineCPURTCPayload::VreadClock() const
{
    return VreadText (vfield (25), 19);
}

VBorelineCPURTCMessage::VBorelineCPURTCMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPURTCPayload>()) {}

void VBorelineCPURTCMessage::VloadClock (const juce::String& text)
{
    if (auto* p = vpayloadAs<VBorelineCPURTCPayload>())
        p->VloadClock (text);
}

// Formats the time in the fixed-width form of the field and passes it to the text overload. The
// parts are local time on the 24-hour clock, and the text carries no zone.
void VBorelineCPURTCMessage::VloadClock (const juce::Time& time)
{
    // `getMonth` counts from 0, hence the + 1: March comes back as 2 and is written as "03". The
    // zero padding keeps the text at 19 characters for a four-digit year.
    VloadClock (juce::String::formatted ("%04d-%02d-%02d %02d:%02d:%02d", time.getYear(), time.getMonth() + 1,
                                         time.getDayOfMonth(), time.getHours(), time.getMinutes(), time.getSeconds()));
}

juce::String VBorelineCPURTCMessage::VreadClock() const
{
    auto* p = vpayloadAs<VBorelineCPURTCPayload>();
    return p != nullptr ? p->VreadClock() : juce::String();
}

//==============================================================================
VBorelineCPUDeviceNamePayload::VBorelineCPUDeviceNamePayload() : VBorelineCPUPayload (38) {}

// The name takes the 32 bytes from 25 to 56, and 6 + 32 gives the payload length of 38.
void VBorelineCPUDeviceNamePayload::VloadDeviceName (const juce::String& name)
{
    VwriteText (vfield (25), 32, name);
}

juce::String VBorelineCPUDeviceNamePayload::VreadDeviceName() const
{
    return VreadText (vfield (25), 32);
}

VBorelineCPUDeviceNameMessage::VBorelineCPUDeviceNameMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUDeviceNamePayload>()) {}

void VBorelineCPUDeviceNameMessage::VloadDeviceName (const juce::String& name)
{
    if (auto* p = vpayloadAs<VBorelineCPUDeviceNamePayload>())
        p->VloadDeviceName (name);
}

juce::String VBorelineCPUDeviceNameMessage::VreadDeviceName() const
{
    auto* p = vpayloadAs<VBorelineCPUDeviceNamePayload>();
    return p != nullptr ? p->VreadDeviceName() : juce::String();
}

//==============================================================================
VBorelineCPUDesignInfoPayload::VBorelineCPUDesignInfoPayload (int sizeAt, int hashAt)
    : VBorelineCPUPayload (42), sizeOffset (sizeAt), hashOffset (hashAt)
{
}

// One routine serves both field orders, since the offsets come from the constructor. Size (4
// bytes) and hash (32 bytes of text) add 36 to the header, so the length is 42 whichever comes
// first.
void VBorelineCPUDesignInfoPayload::VloadInfo (uint32_t size, const juce::String& hash)
{
    VwriteNumber (vfield (sizeOffset), size, 4);
    VwriteText (vfield (hashOffset), 32, hash);
}

void VBorelineCPUDesignInfoPayload::VreadInfo (uint32_t& size, juce::String& hash) const
{
    size = VreadNumber (vfield (sizeOffset), 4);
    hash = VreadText (vfield (hashOffset), 32);
}

// Size first: it takes 25 to 28 and the hash 29 to 60.
VBorelineCPUSchematicInfoPayload::VBorelineCPUSchematicInfoPayload() : VBorelineCPUDesignInfoPayload (25, 29) {}
VBorelineCPUNetlistInfoPayload::VBorelineCPUNetlistInfoPayload() : VBorelineCPUDesignInfoPayload (25, 29) {}
// The reverse order: the hash takes 25 to 56 and the size 57 to 60. The frame ends at the same
// byte as in the other two, so the length cannot reveal a mix-up of the layouts.
VBorelineCPUFileInfoPayload::VBorelineCPUFileInfoPayload() : VBorelineCPUDesignInfoPayload (57, 25) {}

VBorelineCPUDesignInfoMessage::VBorelineCPUDesignInfoMessage (std::unique_ptr<VBorelineCPUDesignInfoPayload> p)
    : VBorelineCPUMessage (std::move (p))
{
}

// Looks for the common base payload, so the schematic, netlist and file messages share this code
// while each payload brings its own offsets.
void VBorelineCPUDesignInfoMessage::VloadInfo (uint32_t size, const juce::String& hash)
{
    if (auto* p = vpayloadAs<VBorelineCPUDesignInfoPayload>())
        p->VloadInfo (size, hash);
}

void VBorelineCPUDesignInfoMessage::VreadInfo (uint32_t& size, juce::String& hash) const
{
    // Both outputs are given defined values first, because the read below is skipped when the
    // payload is missing.
    size = 0;
    hash = {};
    if (auto* p = vpayloadAs<VBorelineCPUDesignInfoPayload>())
        p->VreadInfo (size, hash);
}

VBorelineCPUSchematicInfoMessage::VBorelineCPUSchematicInfoMessage()
    : VBorelineCPUDesignInfoMessage (std::make_unique<VBorelineCPUSchematicInfoPayload>()) {}
VBorelineCPUNetlistInfoMessage::VBorelineCPUNetlistInfoMessage()
    : VBorelineCPUDesignInfoMessage (std::make_unique<VBorelineCPUNetlistInfoPayload>()) {}
VBorelineCPUFileInfoMessage::VBorelineCPUFileInfoMessage()
    : VBorelineCPUDesignInfoMessage (std::make_unique<VBorelineCPUFileInfoPayload>()) {}

//==============================================================================
VBorelineCPUEthernetInfoPayload::VBorelineCPUEthernetInfoPayload() : VBorelineCPUPayload (45) {}

// Fills one interface group of 13 bytes: address, gateway and mask of 4 bytes each, then the DHCP
// byte. A null pointer keeps that part's present bytes, but `dhcp` is written on each successful
// call. A group out of range or an unbound payload changes nothing.
void VBorelineCPUEthernetInfoPayload::VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway,
                                                           const uint8_t* mask, uint8_t dhcp)
{
    if (group < 0 || group >= numGroups || header == nullptr)
        return;
    // Group 0 starts at 25, group 1 at 38 and group 2 at 51, ending with its DHCP byte at 63. The
    // payload length of 45 is 6 + 3 * 13, so raising `numGroups` past three needs a longer payload
    // too.
    uint8_t* field = vfield (25 + group * 13);
    if (address != nullptr)
        std::memcpy (field, address, 4);
    if (gateway != nullptr)
        std::memcpy (field + 4, gateway, 4);
    if (mask != nullptr)
        std::memcpy (field + 8, mask, 4);
    field[12] = dhcp;
}

// The mirror of `VloadInterfaceGroup`: a null pointer skips a part the caller does not want. On
// false no output has been touched, `dhcp` included, so the result must be checked before they are
// used.
bool VBorelineCPUEthernetInfoPayload::VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway,
                                                           uint8_t* mask, uint8_t& dhcp) const
{
    if (group < 0 || group >= numGroups || header == nullptr)
        return false;
    const uint8_t* field = vfield (25 + group * 13);
    if (address != nullptr)
        std::memcpy (address, field, 4);
    if (gateway != nullptr)
        std::memcpy (gateway, field + 4, 4);
    if (mask != nullptr)
        std::memcpy (mask, field + 8, 4);
    dhcp = field[12];
    return true;
}

VBorelineCPUEthernetInfoMessage::VBorelineCPUEthernetInfoMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUEthernetInfoPayload>()) {}

void VBorelineCPUEthernetInfoMessage::VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway,
                                                           const uint8_t* mask, uint8_t dhcp)
{
    if (auto* p = vpayloadAs<VBorelineCPUEthernetInfoPayload>())
        p->VloadInterfaceGroup (group, address, gateway, mask, dhcp);
}

bool VBorelineCPUEthernetInfoMessage::VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway,
                                                           uint8_t* mask, uint8_t& dhcp) const
{
    auto* p = vpayloadAs<VBorelineCPUEthernetInfoPayload>();
    // The null test comes first and short-circuits, so a missing payload gives the same false as a
    // bad group.
    return p != nullptr && p->VreadInterfaceGroup (group, address, gateway, mask, dhcp);
}

//==============================================================================
VBorelineCPUPresetEnableMaskPayload::VBorelineCPUPresetEnableMaskPayload() : VBorelineCPUPayload (76) {}

// Copies `numPresets` bytes, so `mask` must point to at least that many. The length of 76 leaves
// 70 bytes after the header, which is the upper limit for `numPresets`.
void VBorelineCPUPresetEnableMaskPayload::VloadPresetEnableMask (const uint8_t* mask)
{
    if (auto* field = vfield (25))
        if (mask != nullptr)
            std::memcpy (field, mask, numPresets);
}

// Writes `numPresets` bytes into `mask` in either case: the frame's when bound, zeros when not.
void VBorelineCPUPresetEnableMaskPayload::VreadPresetEnableMask (uint8_t* mask) const
{
    if (mask == nullptr)
        return;
    if (auto* field = vfield (25))
        std::memcpy (mask, field, numPresets);
    else
        std::memset (mask, 0, numPresets);
}

VBorelineCPUPresetEnableMaskMessage::VBorelineCPUPresetEnableMaskMessage()
    : VBorelineCPUMessage (std::make_unique<VBorelineCPUPresetEnableMaskPayload>()) {}

void VBorelineCPUPresetEnableMaskMessage::VloadPresetEnableMask (const uint8_t* mask)
{
    if (auto* p = vpayloadAs<VBorelineCPUPresetEnableMaskPayload>())
        p->VloadPresetEnableMask (mask);
}

void VBorelineCPUPresetEnableMaskMessage::VreadPresetEnableMask (uint8_t* mask) const
{
    if (auto* p = vpayloadAs<VBorelineCPUPresetEnableMaskPayload>())
        p->VreadPresetEnableMask (mask);
}

//==============================================================================
VBorelineCPUDeviceTimeZoneSetupPayload::VBorelineCPUDeviceTimeZoneSetupPayload() : VBorelineCPUPayload (87) {}

// The switch byte at 25 comes before the zone text, which takes 26 to 105: 6 + 1 + 80 gives the
// length of 87.
void VBorelineCPUDeviceTimeZoneSetupPayload::VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone)
{
    if (auto* field = vfield (25))
        *field = ntpSwitch;
    VwriteText (vfield (26), 80, timeZone);
}

void VBorelineCPUDeviceTimeZoneSetupPayload::VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
{
    ntpSwitch = (uint8_t) VreadNumber (vfield (25), 1);
    timeZone = VreadText (vfield (26), 80);
}

VBorelineCPUDeviceTimeZoneSetupMessage::VBorelineCPUDeviceTimeZoneSetupMessage()
    : VBorelineCPUMessage (std::make_unique<VBorelineCPUDeviceTimeZoneSetupPayload>()) {}

void VBorelineCPUDeviceTimeZoneSetupMessage::VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone)
{
    if (auto* p = vpayloadAs<VBorelineCPUDeviceTimeZoneSetupPayload>())
        p->VloadTimeZone (ntpSwitch, timeZone);
}

void VBorelineCPUDeviceTimeZoneSetupMessage::VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
{
    // Defaults for a missing payload: switch 0 and an empty zone.
    ntpSwitch = 0;
    timeZone = {};
    if (auto* p = vpayloadAs<VBorelineCPUDeviceTimeZoneSetupPayload>())
        p->VreadTimeZone (ntpSwitch, timeZone);
}

//==============================================================================
VBorelineCPUFileInfoReadPayload::VBorelineCPUFileInfoReadPayload() : VBorelineCPUPayload (126) {}

// The name field is 120 bytes, from 25 to 144, the same place and width as in the file load begin
// payload.
void VBorelineCPUFileInfoReadPayload::VloadFileName (const juce::String& name)
{
    VwriteText (vfield (25), 120, name);
}

juce::String VBorelineCPUFileInfoReadPayload::VreadFileName() const
{
    return VreadText (vfield (25), 120);
}

VBorelineCPUFileInfoReadMessage::VBorelineCPUFileInfoReadMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUFileInfoReadPayload>()) {}

void VBorelineCPUFileInfoReadMessage::VloadFileName (const juce::String& name)
{
    if (auto* p = vpayloadAs<VBorelineCPUFileInfoReadPayload>())
        p->VloadFileName (name);
}

juce::String VBorelineCPUFileInfoReadMessage::VreadFileName() const
{
    auto* p = vpayloadAs<VBorelineCPUFileInfoReadPayload>();
    return p != nullptr ? p->VreadFileName() : juce::String();
}

//==============================================================================
VBorelineCPUFileLoadBeginPayload::VBorelineCPUFileLoadBeginPayload() : VBorelineCPUPayload (162) {}

// The fields follow one another without gaps: name at 25 for 120 bytes, hash at 145 for 32, size
// at 177 for 4. With the header that is 6 + 120 + 32 + 4 = 162, so widening one field moves the
// offsets after it, here and in the reader, as well as the length.
void VBorelineCPUFileLoadBeginPayload::VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size)
{
    VwriteText (vfield (25), 120, name);
    VwriteText (vfield (145), 32, hash);
    VwriteNumber (vfield (177), size, 4);
}

// Takes its arguments in the order of the frame. The offsets and widths repeat those of
// `VloadFileLoadBegin` and have to stay equal to them.
void VBorelineCPUFileLoadBeginPayload::VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const
{
    name = VreadText (vfield (25), 120);
    hash = VreadText (vfield (145), 32);
    size = VreadNumber (vfield (177), 4);
}

VBorelineCPUFileLoadBeginMessage::VBorelineCPUFileLoadBeginMessage()
    : VBorelineCPUMessage (std::make_unique<VBorelineCPUFileLoadBeginPayload>()) {}

void VBorelineCPUFileLoadBeginMessage::VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size)
{
    if (auto* p = vpayloadAs<VBorelineCPUFileLoadBeginPayload>())
        p->VloadFileLoadBegin (name, hash, size);
}

void VBorelineCPUFileLoadBeginMessage::VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const
{
    // Cleared up front, so without a payload the caller sees empty texts and a size of 0, not the
    // values of an earlier frame.
    name = hash = {};
    size = 0;
    if (auto* p = vpayloadAs<VBorelineCPUFileLoadBeginPayload>())
        p->VreadFileLoadBegin (name, hash, size);
}
