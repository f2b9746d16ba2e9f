/*
 * Reads and writes the six-byte CPU header (command, preset number, sequence) and the small fixed
 * records that follow it. A payload is usable once VlayoutPayload has bound it to a buffer; after
 * that, its load and read methods work in place on the frame's bytes. The message classes look up
 * their payload by type and log a line when it is absent. Separately, the VgetCPU functions pick
 * single header fields out of raw frame bytes without a payload, all through readHeaderField.
 */
#include "devices/boreline/VBorelineCPUMessage.h"

#include "core/VLog.h"

using VBorelineField::VreadNumber;
using VBorelineField::VreadText;
using VBorelineField::VwriteNumber;
using VBorelineField::VwriteText;

namespace
{
// Reads one 2-byte field after two checks: the frame must be non-null with n at least equal to the
// offset, and the field must then lie inside the available bytes. Either failure logs a line and
// gives the caller's fallback. For the command at 19, an n of 18 is already refused by the first
// check.
uint16_t readHeaderField (const uint8_t* frame, int n, size_t available, int offset, uint16_t fallback, const char* text)
{
    if (frame == nullptr || n <= offset - 1)
    {
        VUtility::VlogMessageString (1, juce::String (text) + juce::String (n));
        return fallback;
    }
    if (! VBorelineMessage::VisFieldInside (frame, n, available, offset, 2))
    {
        // Reuses the caller's text up to its first colon, which leaves just the class and method
        // name, and appends a different reason.
        VUtility::VlogMessageString (1, juce::String (text).upToFirstOccurrenceOf (":", false, false)
                                            + ": Message runs past its buffer of " + juce::String ((juce::int64) available) + " bytes");
        return fallback;
    }
    return (uint16_t) VreadNumber (frame + offset, 2);
}
} // namespace

//==============================================================================
VBorelineCPUPayload::VBorelineCPUPayload() = default;
VBorelineCPUPayload::VBorelineCPUPayload (uint16_t length) : fixedLength (length) {}
VBorelineCPUPayload::~VBorelineCPUPayload() = default;

// Binds the payload at position and moves position on by the payload's length. The space test uses
// the minimum length instead, so a payload type may accept a buffer shorter than its full length.
void VBorelineCPUPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    // Reset first, so a failed layout leaves the payload unbound; position is then unchanged too.
    header = nullptr;
    if (buffer == nullptr || (uint64_t) position + VgetMinimumLayoutLength() > size)
        return;
    header = buffer + position;
    position = (uint16_t) (position + VgetPayloadLength());
}

uint16_t VBorelineCPUPayload::VgetPayloadLength() const          { return fixedLength; }
uint16_t VBorelineCPUPayload::VgetPayloadBufferSize() const      { return fixedLength; }
// Stays at the header's length whatever the fixed length is.
uint32_t VBorelineCPUPayload::VgetExtendedPayloadLength() const  { return cpuHeaderLength; }

void VBorelineCPUPayload::VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence)
{
    if (header == nullptr)
        return;
    // The three numbers land at frame offsets 19, 21 and 23 when the payload starts at 19, the
    // same places the VgetCPU functions read.
    VwriteNumber (header, command, 2);
    VwriteNumber (header + 2, presetNumber, 2);
    VwriteNumber (header + 4, sequence, 2);
}

void VBorelineCPUPayload::VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const
{
    command = (uint16_t) VreadNumber (header, 2);
    // The null test has to come before the addition, because an offset added to a null header no
    // longer compares as null.
    presetNumber = header != nullptr ? (uint16_t) VreadNumber (header + 2, 2) : 0;
    sequence = header != nullptr ? (uint16_t) VreadNumber (header + 4, 2) : 0;
}

// Changes the sequence alone and keeps the command and preset number, so one prepared frame can
// carry successive segments.
void VBorelineCPUPayload::VloadPayloadNubmer (uint16_t sequence)
{
    if (header != nullptr)
        VwriteNumber (header + 4, sequence, 2);
}

//==============================================================================
VBorelineCPUMessage::VBorelineCPUMessage (std::unique_ptr<VBorelinePayload> p) : VBorelineMessage (std::move (p)) {}
VBorelineCPUMessage::~VBorelineCPUMessage() = default;

void VBorelineCPUMessage::VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence)
{
    if (auto* p = vpayloadAs<VBorelineCPUPayload>())
        p->VloadCommand (command, presetNumber, sequence);
    else
        VUtility::VlogMessage (1, "VBorelineCPUMessage->VloadCommand: Null payload. Command aborted!");
}

void VBorelineCPUMessage::VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const
{
    // Zeroed up front, so a message without a CPU payload still gives defined values.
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

uint16_t VBorelineCPUMessage::VgetCPUCommand (const uint8_t* frame, int n, size_t available)
{
    // Falls back to noCommand rather than 0, so a refused frame can be told from one that carries
    // command 0 as long as the two values differ.
    return readHeaderField (frame, n, available, 19, noCommand, "VBorelineCPUMessage->VgetCPUCommand: Message length too short %");
}

uint16_t VBorelineCPUMessage::VgetCPUPresetNumber (const uint8_t* frame, int n, size_t available)
{
    return readHeaderField (frame, n, available, 21, 0, "VBorelineCPUMessage->VgetCPUPresetNumber: Message length too short %");
}

uint16_t VBorelineCPUMessage::VgetCPUPayloadSequence (const uint8_t* frame, int n, size_t available)
{
    // The fallback 0 is also the number of a transfer's first segment, so the result alone does
    // not show whether the frame was refused.
    return readHeaderField (frame, n, available, 23, 0, "VBorelineCPUMessage->VgetCPUPayloadSequence: Message length too short %");
}

//==============================================================================
bool VBorelineCPUMessage::vcheckBoundPayload (const VBorelineCPUPayload* payload, const char* origin)
{
    // Has to precede the VisBound call, which needs an object.
    if (payload == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + ": Null payload. Command aborted!");
        return false;
    }
    if (! payload->VisBound())
    {
        VUtility::VlogMessageString (1, juce::String (origin) + ": Invalid Buffer");
        return false;
    }
    return true;
}

//==============================================================================
VBorelineCPUCommandMessage::VBorelineCPUCommandMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUPayload>()) {}

uint8_t VBorelineCPUActionMessage::VreadArgument() const
{
    // Starts at 0, so the result is defined even when no byte is read into it.
    uint8_t argument = 0;
    vforward (&VBorelineCPUActionPayload::VreadBytes, &argument);
    return argument;
}

void VBorelineCPULoadBeginMessage::VloadLoadType()
{
    const uint8_t loadType = 0;
    if (auto* p = vpayloadAs<VBorelineCPULoadBeginPayload>())
        p->VloadBytes (&loadType);
    else
        VUtility::VlogMessage (1, "VBorelineCPUNetlistLoadMessage->VloadLoadType: Null payload. Command aborted!");
}

void VBorelineCPURTCMessage::VloadClock (const juce::Time& time)
{
    // juce::Time counts months from 0, hence the + 1: January is sent as 01. The getters give
    // local time, and the zero-padded text is always 19 characters for a four-digit year.
    VloadClock (juce::String::formatted ("%04d-%02d-%02d %02d:%02d:%02d", time.getYear(), time.getMonth() + 1,
                                         time.getDayOfMonth(), time.getHours(), time.getMinutes(), time.getSeconds()));
}

//==============================================================================
VBorelineCPUDesignInfoPayload::VBorelineCPUDesignInfoPayload (int sizeAt, int hashAt)
    : VBorelineCPUPayload (42), sizeOffset (sizeAt), hashOffset (hashAt)
{
}

// The 42 bytes are the header's 6, a 4-byte size and a 32-byte hash. The order of the last two
// comes from the constructor's offsets, so both have to fall within 25 to 60 without overlapping.
void VBorelineCPUDesignInfoPayload::VloadInfo (uint32_t size, const juce::String& hash)
{
    VwriteNumber (vfield (sizeOffset), size, 4);
    VwriteText (vfield (hashOffset), 32, hash);
}

// Uses the same two offsets as VloadInfo, so one payload type reads back what it wrote.
void VBorelineCPUDesignInfoPayload::VreadInfo (uint32_t& size, juce::String& hash) const
{
    size = VreadNumber (vfield (sizeOffset), 4);
    hash = VreadText (vfield (hashOffset), 32);
}

VBorelineCPUDesignInfoMessage::VBorelineCPUDesignInfoMessage (std::unique_ptr<VBorelineCPUDesignInfoPayload> p)
    : VBorelineCPUMessage (std::move (p))
{
}

//==============================================================================
VBorelineCPUEthernetInfoPayload::VBorelineCPUEthernetInfoPayload() : VBorelineCPUPayload (45) {}

// Groups are 13 bytes apart: 25, 38 and 51. The 45-byte payload leaves 39 bytes after the header,
// room for exactly three. An index out of range gives null, which both callers test.
uint8_t* VBorelineCPUEthernetInfoPayload::vgroupField (int group) const
{
    return group >= 0 && group < numGroups ? vfield (25 + group * 13) : nullptr;
}

// An invalid group is ignored without a log line or a result.
void VBorelineCPUEthernetInfoPayload::VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway,
                                                           const uint8_t* mask, uint8_t dhcp)
{
    if (auto* field = vgroupField (group))
    {
        // This order is the order in the frame, and VreadInterfaceGroup lists its outputs the same
        // way; changing one alone would swap addresses.
        const uint8_t* addresses[] = { address, gateway, mask };
        for (int i = 0; i < 3; ++i)
            VBorelineField::VwriteBytes (field + 4 * i, addresses[i], 4);
        field[12] = dhcp;
    }
}

bool VBorelineCPUEthernetInfoPayload::VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway,
                                                           uint8_t* mask, uint8_t& dhcp) const
{
    const uint8_t* field = vgroupField (group);
    // Leaves before any output is written, so the caller's values survive a refused group.
    if (field == nullptr)
        return false;
    uint8_t* addresses[] = { address, gateway, mask };
    for (int i = 0; i < 3; ++i)
        VBorelineField::VreadBytes (field + 4 * i, addresses[i], 4);
    dhcp = field[12];
    return true;
}

//==============================================================================
VBorelineCPUDeviceTimeZoneSetupPayload::VBorelineCPUDeviceTimeZoneSetupPayload() : VBorelineCPUPayload (87) {}

void VBorelineCPUDeviceTimeZoneSetupPayload::VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone)
{
    // Tested here because the switch is stored through the pointer directly.
    if (auto* field = vfield (25))
        *field = ntpSwitch;
    // The text fills 26 to 105, the rest of the 87-byte payload: 6 + 1 + 80.
    VwriteText (vfield (26), 80, timeZone);
}

void VBorelineCPUDeviceTimeZoneSetupPayload::VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
{
    ntpSwitch = (uint8_t) VreadNumber (vfield (25), 1);
    timeZone = VreadText (vfield (26), 80);
}

//==============================================================================
VBorelineCPUFileLoadBeginPayload::VBorelineCPUFileLoadBeginPayload() : VBorelineCPUPayload (162) {}

void VBorelineCPUFileLoadBeginPayload::VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size)
{
    // The fields lie back to back: name at 25 to 144, hash at 145 to 176 and size at 177 to 180.
    // With the 6 header bytes they make up the 162-byte payload, so widening one means moving
    // those after it.
    VwriteText (vfield (25), 120, name);
    VwriteText (vfield (145), 32, hash);
    VwriteNumber (vfield (177), size, 4);
}

void VBorelineCPUFileLoadBeginPayload::VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const
{
    // Offsets and widths must match VloadFileLoadBegin, as the frame itself does not describe its
    // fields.
    name = VreadText (vfield (25), 120);
    hash = VreadText (vfield (145), 32);
    size = VreadNumber (vfield (177), 4);
}
