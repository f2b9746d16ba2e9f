#pragma once

#include "devices/boreline/VBorelineCPUMessage.h"

//==============================================================================
/**
    A whole file for a PC panel in one extended frame: command at 19, the extended
    length E at 21 in place of preset number and sequence, the name text (32 bytes)
    at 25, the data size n (32-bit) at 57 and the data from 61. Length and buffer
    size are 42; the extended length n + 42.
*/
class VBorelineCPUPCDataLoadPayload : public VBorelineCPUPayload
{
public:
    // The fields follow the CPU header one after the other.
    static constexpr int nameOffset = firstFieldOffset;
    static constexpr int nameWidth = 32;
    static constexpr int sizeOffset = nameOffset + nameWidth;
    static constexpr int sizeWidth = 4;
    static constexpr int dataOffset = sizeOffset + sizeWidth;
    /** The payload bytes before the data. */
    static constexpr int fixedLength = dataOffset - VBorelineMessage::payloadOffset;

    VBorelineCPUPCDataLoadPayload();

    void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position) override;
    uint32_t VgetExtendedPayloadLength() const override;

    /** Writes name, n and the data; false when the buffer cannot hold them. */
    bool VloadData (const juce::String& name, const uint8_t* data, uint32_t size);

    uint32_t VgetDataSize() const noexcept      { return dataSize; }
    void VsetDataSize (uint32_t size) noexcept  { dataSize = size; }
    /** Data bytes the bound buffer holds before its last byte. */
    uint32_t VgetDataRoom() const noexcept      { return dataRoom; }

    juce::String VreadName() const;
    uint32_t VreadDataSize() const;
    const uint8_t* VgetData() const;

private:
    uint32_t dataSize = 0;
    uint32_t dataRoom = 0;
};

//==============================================================================
/**
    PC data (payload type 3, always extended): the PC panel configuration, an image
    for a PC panel or a touch panel's application archive. The message never owns a
    buffer (its length and buffer size are 0xFFFF): it is initialised on a caller
    buffer of at least n + 62 bytes and finished with
    `VupdateExtendedMessageLengthAndCRC` (E = n + 60).
*/
class VBorelineCPUPCDataLoadMessage : public VBorelineCPUMessage
{
public:
    static constexpr uint16_t commandPanelConfig = 0x8200;
    static constexpr uint16_t commandPanelImage = 0x8202;
    static constexpr uint16_t commandAndroidFirmware = 0x8204;

    VBorelineCPUPCDataLoadMessage();

    uint16_t VgetMessageLength() const override;
    uint16_t VgetMessageBufferSize() const override;

    /** Writes the name (cut to 32 bytes), n and the n data bytes; false (with a log
        line, the frame unchanged) when the buffer cannot hold n + 62 bytes. */
    bool VloadData (const juce::String& name, const uint8_t* data, uint32_t size);

    /** Name, data position and n of a received frame; false (with a log line) when
        n + 60 exceeds E or E runs past the buffer. */
    bool VgetDataSizeAndBufferFromMessage (juce::String& name, const uint8_t*& data, uint32_t& size);

protected:
    /** Payload type 3. */
    int vgetFramePayloadType() const override    { return payloadPCData; }
};
