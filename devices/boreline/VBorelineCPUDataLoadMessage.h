#pragma once

#include "devices/boreline/VBorelineCPUMessage.h"

//==============================================================================
/**
    One numbered segment of a transfer: the CPU header (sequence = segment number
    from 0) followed by up to `capacity` data bytes from offset 25. The payload keeps
    the current size (bytes in this segment, never above the capacity) and the full
    size of the whole transfer. Its length is current size + 6, its buffer size
    capacity + 6; a received frame must carry at least the header.
*/
class VBorelineCPUDataLoadPayload : public VBorelineCPUPayload
{
public:
    static constexpr int dataOffset = 25;

    /** Capacity 0: the base of the transfers' payloads. */
    VBorelineCPUDataLoadPayload();
    ~VBorelineCPUDataLoadPayload() override;

    void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position) override;
    uint16_t VgetPayloadLength() const override;
    uint16_t VgetPayloadBufferSize() const override;
    uint32_t VgetMinimumLayoutLength() const override;

    uint16_t VgetCapacity() const noexcept      { return capacity; }
    uint16_t VgetCurrentSize() const noexcept   { return currentSize; }
    uint32_t VgetFullSize() const noexcept      { return fullSize; }
    /** False (size unchanged) above the capacity. */
    bool VsetCurrentSize (uint16_t size);
    void VsetFullSize (uint32_t size) noexcept  { fullSize = size; }

    /** The data area at offset 25; null when unbound. */
    uint8_t* VgetData() const noexcept          { return data; }
    /** Data bytes the bound buffer holds before its last byte (the end byte's place). */
    uint32_t VgetDataRoom() const noexcept      { return dataRoom; }

    /** The size of incoming segment s: the capacity while the full size reaches past
        it, the rest for the last segment, 0 beyond the end. */
    uint16_t VgetIncomingSegmentSize (uint32_t segment) const;

protected:
    explicit VBorelineCPUDataLoadPayload (uint16_t capacity);

private:
    uint16_t capacity = 0;
    uint8_t* data = nullptr;
    uint32_t dataRoom = 0;
    uint16_t currentSize = 0;
    uint32_t fullSize = 0;
};

//==============================================================================
/**
    The base of the segmented transfers. It creates no payload; each transfer's class
    creates its payload with its capacity. Every operation logs a "Null payload" line
    and does nothing when the message carries no data payload.

    Outgoing segments are refused above the capacity (or above the room of a borrowed
    buffer) and leave the previous segment as it was. Incoming segments are refused
    when the frame's length field is below 24 or runs past the buffer, or when the
    frame carries fewer data bytes than the segment needs; nothing is copied then.
*/
class VBorelineCPUDataLoadMessage : public VBorelineCPUMessage
{
public:
    /** The base itself carries no payload; each transfer's class passes its own. */
    explicit VBorelineCPUDataLoadMessage (std::unique_ptr<VBorelineCPUDataLoadPayload> payload = nullptr);
    ~VBorelineCPUDataLoadMessage() override;

    /** Sets the current size; false (with a log line) above the capacity. */
    bool VsetupCurrentDataSize (uint16_t size);
    void VsetupFullMessageSize (uint32_t size);

    /** Stores one outgoing segment: its number in the sequence field, its size as the
        current size and its bytes at offset 25. */
    bool VreadDataSegment (uint16_t segment, const uint8_t* source, uint16_t size);

    /** Takes one incoming segment out: its number from the sequence field, its size
        from the full size and the number, and that many bytes into `destination`
        (which holds the capacity). */
    bool VreadDataSegment (uint16_t* segment, uint8_t* destination, uint16_t* size);

    /** The segment number, the data at offset 25 and the size L - 24 of a received
        segment, which becomes the current size. */
    bool VgetDataSegmentSizeAndBufferFromMessage (uint16_t& segment, const uint8_t*& data, uint16_t& size);

    VBorelineCPUDataLoadPayload* VgetDataPayload() const   { return vpayloadAs<VBorelineCPUDataLoadPayload>(); }

private:
    /** The data bytes the attached frame says it carries (L - 24), or -1 with a log line
        (also for a missing or unbound payload). */
    int vgetCarriedDataBytes (const char* method) const;
};

//==============================================================================
// The transfers and their segment capacities: each transfer's payload and message
// are one-line subclasses of these two templates.

/** A transfer's payload: segments of at most `segmentBytes` bytes. */
template <uint16_t segmentBytes>
class VBorelineCPUSegmentPayload : public VBorelineCPUDataLoadPayload
{
public:
    static constexpr uint16_t segmentCapacity = segmentBytes;
    VBorelineCPUSegmentPayload() : VBorelineCPUDataLoadPayload (segmentBytes) {}
};

/** A transfer's message, carrying its own payload class. */
template <class Payload>
class VBorelineCPUSegmentMessage : public VBorelineCPUDataLoadMessage
{
public:
    VBorelineCPUSegmentMessage() : VBorelineCPUDataLoadMessage (std::make_unique<Payload>()) {}
};

/** The netlist load and read. */
class VBorelineCPUNetlistLoadPayload : public VBorelineCPUSegmentPayload<1024> {};
class VBorelineCPUNetlistLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUNetlistLoadPayload> {};

/** The schematic (or a mini panel's configuration) load and read. */
class VBorelineCPUSchematicLoadPayload : public VBorelineCPUSegmentPayload<512> {};
class VBorelineCPUSchematicLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUSchematicLoadPayload> {};

/** The preset load and read. */
class VBorelineCPUPresetLoadPayload : public VBorelineCPUSegmentPayload<512> {};
class VBorelineCPUPresetLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUPresetLoadPayload> {};

/** The mini panel data load and read. */
class VBorelineCPUPanelMiniLoadPayload : public VBorelineCPUSegmentPayload<1024> {};
class VBorelineCPUPanelMiniLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUPanelMiniLoadPayload> {};

/** The file load. */
class VBorelineCPUFileLoadPayload : public VBorelineCPUSegmentPayload<4096> {};
class VBorelineCPUFileLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUFileLoadPayload> {};

/** The firmware image load and read. */
class VBorelineCPUFirmwareLoadPayload : public VBorelineCPUSegmentPayload<512> {};
class VBorelineCPUFirmwareLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUFirmwareLoadPayload> {};

/** The zip firmware load and read. */
class VBorelineCPUZipFirmwareLoadPayload : public VBorelineCPUSegmentPayload<4096> {};
class VBorelineCPUZipFirmwareLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPUZipFirmwareLoadPayload> {};

/** The 3rd-party control configuration load and read. */
class VBorelineCPU3rdPartyConfigLoadPayload : public VBorelineCPUSegmentPayload<512> {};
class VBorelineCPU3rdPartyConfigLoadMessage : public VBorelineCPUSegmentMessage<VBorelineCPU3rdPartyConfigLoadPayload> {};
