#pragma once

#include "devices/boreline/VBorelineMessage.h"

//==============================================================================
/**
    The CPU header (command, preset number, payload sequence; big-endian 16-bit each)
    that starts every CPU payload, and the base of the fixed-layout CPU payloads.

    A fixed payload is the header followed by its own fields; its length, buffer size
    and minimum layout are its whole size. Fields are addressed by their frame offset
    as if the header stood at offset 19 (the further records of the preset-information
    messages stand elsewhere). Unbound (no buffer, or a buffer too short), every
    accessor does nothing and reads zero or empty.
*/
class VBorelineCPUPayload : public VBorelinePayload
{
public:
    static constexpr int cpuHeaderLength = 6;
    /** The frame offset of the first field after the header. */
    static constexpr int firstFieldOffset = VBorelineMessage::payloadOffset + cpuHeaderLength;

    VBorelineCPUPayload();
    ~VBorelineCPUPayload() override;

    void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position) override;
    uint16_t VgetPayloadLength() const override;
    uint16_t VgetPayloadBufferSize() const override;
    uint32_t VgetExtendedPayloadLength() const override;

    void VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence);
    /** The three fields; zeros when unbound. */
    void VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const;
    /** Writes only the sequence field. */
    void VloadPayloadNubmer (uint16_t sequence);

    bool VisBound() const noexcept              { return header != nullptr; }

protected:
    /** A payload of `fixedLength` bytes, header included. */
    explicit VBorelineCPUPayload (uint16_t fixedLength);

    /** The field at a frame offset (header at 19); null when unbound. */
    uint8_t* vfield (int frameOffset) const noexcept   { return header != nullptr ? header + (frameOffset - VBorelineMessage::payloadOffset) : nullptr; }

    uint8_t* header = nullptr;

private:
    uint16_t fixedLength = cpuHeaderLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineCPUPayload)
};

//==============================================================================
/**
    A frame of payload type 1 whose payload starts with the CPU header; the base of
    every CPU message class. It creates no payload itself: each subclass creates its
    own. Operations on a payload the message does not carry log a "Null payload" line
    and do nothing.
*/
class VBorelineCPUMessage : public VBorelineMessage
{
public:
    explicit VBorelineCPUMessage (std::unique_ptr<VBorelinePayload> payload = nullptr);
    ~VBorelineCPUMessage() override;

    void VloadCommand (uint16_t command, uint16_t presetNumber, uint16_t sequence);
    /** The three header fields; zeros without payload. */
    void VreadCommand (uint16_t& command, uint16_t& presetNumber, uint16_t& sequence) const;
    void VloadPayloadNubmer (uint16_t sequence);

    //==============================================================================
    // Received frames (n and the buffer's `available` bytes as for VBorelineMessage's readers)

    /** Offsets 19-20, or 0xFFFF (with a log line) when n does not exceed 18 or the buffer ends before 21. */
    static uint16_t VgetCPUCommand (const uint8_t* frame, int n, size_t available);
    /** Offsets 21-22, or 0 (with a log line) when n does not exceed 20 or the buffer ends before 23. */
    static uint16_t VgetCPUPresetNumber (const uint8_t* frame, int n, size_t available);
    /** Offsets 23-24, or 0 (with a log line) when n does not exceed 22 or the buffer ends before 25. */
    static uint16_t VgetCPUPayloadSequence (const uint8_t* frame, int n, size_t available);

    static constexpr uint16_t noCommand = 0xFFFF;
    static constexpr uint16_t answerBit = 0x8000;

protected:
    /** Payload type 1. */
    int vgetFramePayloadType() const override    { return payloadCPU; }

    /** False, with "<origin>: Null payload. Command aborted!" or "<origin>: Invalid
        Buffer" logged, for a missing payload or one bound to no buffer. */
    static bool vcheckBoundPayload (const VBorelineCPUPayload* payload, const char* origin);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineCPUMessage)
};

//==============================================================================
/** A CPU command without data (6-byte payload, L = 24, 26 bytes). */
class VBorelineCPUCommandMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUCommandMessage();
};

//==============================================================================
/** A CPU message carrying its own fixed payload class. */
template <class Payload>
class VBorelineCPUFixedMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUFixedMessage() : VBorelineCPUMessage (std::make_unique<Payload>()) {}
};

/** A payload whose one field is `width` raw bytes at 25 (an argument, an address, a mask). */
template <int width>
class VBorelineCPUBytesPayload : public VBorelineCPUPayload
{
public:
    static constexpr int fieldWidth = width;

    VBorelineCPUBytesPayload() : VBorelineCPUPayload ((uint16_t) (cpuHeaderLength + width)) {}

    void VloadBytes (const uint8_t* bytes)   { VBorelineField::VwriteBytes (vfield (firstFieldOffset), bytes, width); }
    void VreadBytes (uint8_t* bytes) const   { VBorelineField::VreadBytes (vfield (firstFieldOffset), bytes, width); }
};

/** A payload whose one field is a text of `width` bytes at 25. */
template <int width>
class VBorelineCPUTextPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUTextPayload() : VBorelineCPUPayload ((uint16_t) (cpuHeaderLength + width)) {}
    void VloadText (const juce::String& text)    { VBorelineField::VwriteText (vfield (firstFieldOffset), width, text); }
    juce::String VreadText() const               { return VBorelineField::VreadText (vfield (firstFieldOffset), width); }
};

//==============================================================================
/** One argument byte at 25 (flashing, mute: 1 on, 0 off). */
class VBorelineCPUActionPayload : public VBorelineCPUBytesPayload<1> {};

class VBorelineCPUActionMessage : public VBorelineCPUFixedMessage<VBorelineCPUActionPayload>
{
public:
    void VloadArgument (uint8_t argument)   { vforward (&VBorelineCPUActionPayload::VloadBytes, &argument); }
    uint8_t VreadArgument() const;
};

/** The load type byte at 25 that begins a transfer; always 0. */
class VBorelineCPULoadBeginPayload : public VBorelineCPUBytesPayload<1> {};

class VBorelineCPULoadBeginMessage : public VBorelineCPUFixedMessage<VBorelineCPULoadBeginPayload>
{
public:
    void VloadLoadType();
};

/** The device password text, 8 bytes at 25. Never logged. */
class VBorelineCPUPasswordPayload : public VBorelineCPUTextPayload<8> {};

class VBorelineCPUPasswordMessage : public VBorelineCPUFixedMessage<VBorelineCPUPasswordPayload>
{
public:
    void VloadPassword (const juce::String& password)   { vforward (&VBorelineCPUPasswordPayload::VloadText, password); }
    juce::String VreadPassword() const                  { return vforward (&VBorelineCPUPasswordPayload::VreadText); }
};

/** The DNS server address, 4 bytes in dotted order at 25. */
class VBorelineCPUDeviceDNSSetupPayload : public VBorelineCPUBytesPayload<4> {};

class VBorelineCPUDeviceDNSSetupMessage : public VBorelineCPUFixedMessage<VBorelineCPUDeviceDNSSetupPayload>
{
public:
    void VloadDNSServer (const uint8_t* address)   { vforward (&VBorelineCPUDeviceDNSSetupPayload::VloadBytes, address); }
    /** Four bytes into `address` (zeros when unbound). */
    void VreadDNSServer (uint8_t* address) const   { vforward (&VBorelineCPUDeviceDNSSetupPayload::VreadBytes, address); }
};

/** The clock text "%Y-%m-%d %H:%M:%S", 19 bytes at 25. */
class VBorelineCPURTCPayload : public VBorelineCPUTextPayload<19> {};

class VBorelineCPURTCMessage : public VBorelineCPUFixedMessage<VBorelineCPURTCPayload>
{
public:
    void VloadClock (const juce::String& text)   { vforward (&VBorelineCPURTCPayload::VloadText, text); }
    /** The local time as "%Y-%m-%d %H:%M:%S". */
    void VloadClock (const juce::Time& time);
    juce::String VreadClock() const              { return vforward (&VBorelineCPURTCPayload::VreadText); }
};

/** The device name text, 32 bytes at 25. */
class VBorelineCPUDeviceNamePayload : public VBorelineCPUTextPayload<32> {};

class VBorelineCPUDeviceNameMessage : public VBorelineCPUFixedMessage<VBorelineCPUDeviceNamePayload>
{
public:
    void VloadDeviceName (const juce::String& name)   { vforward (&VBorelineCPUDeviceNamePayload::VloadText, name); }
    juce::String VreadDeviceName() const              { return vforward (&VBorelineCPUDeviceNamePayload::VreadText); }
};

//==============================================================================
/**
    A design block's size (32-bit) and hash text (32 bytes). The netlist and
    schematic information put the size at 25 and the hash at 29; the file
    information puts the hash at 25 and the size at 57.
*/
class VBorelineCPUDesignInfoPayload : public VBorelineCPUPayload
{
public:
    void VloadInfo (uint32_t size, const juce::String& hash);
    void VreadInfo (uint32_t& size, juce::String& hash) const;

protected:
    VBorelineCPUDesignInfoPayload (int sizeOffset, int hashOffset);

private:
    int sizeOffset, hashOffset;
};

/** The design information with its size and hash at these offsets. */
template <int sizeAt, int hashAt>
class VBorelineCPUDesignInfoLayout : public VBorelineCPUDesignInfoPayload
{
public:
    VBorelineCPUDesignInfoLayout() : VBorelineCPUDesignInfoPayload (sizeAt, hashAt) {}
};

/** The common operations of the three information messages. */
class VBorelineCPUDesignInfoMessage : public VBorelineCPUMessage
{
public:
    void VloadInfo (uint32_t size, const juce::String& hash)     { vforward (&VBorelineCPUDesignInfoPayload::VloadInfo, size, hash); }
    void VreadInfo (uint32_t& size, juce::String& hash) const    { vforward (&VBorelineCPUDesignInfoPayload::VreadInfo, size, hash); }

protected:
    explicit VBorelineCPUDesignInfoMessage (std::unique_ptr<VBorelineCPUDesignInfoPayload> payload);
};

/** An information message carrying its own payload class. */
template <class Payload>
class VBorelineCPUDesignInfoFixedMessage : public VBorelineCPUDesignInfoMessage
{
public:
    VBorelineCPUDesignInfoFixedMessage() : VBorelineCPUDesignInfoMessage (std::make_unique<Payload>()) {}
};

class VBorelineCPUSchematicInfoPayload : public VBorelineCPUDesignInfoLayout<25, 29> {};
class VBorelineCPUSchematicInfoMessage : public VBorelineCPUDesignInfoFixedMessage<VBorelineCPUSchematicInfoPayload> {};

class VBorelineCPUNetlistInfoPayload : public VBorelineCPUDesignInfoLayout<25, 29> {};
class VBorelineCPUNetlistInfoMessage : public VBorelineCPUDesignInfoFixedMessage<VBorelineCPUNetlistInfoPayload> {};

class VBorelineCPUFileInfoPayload : public VBorelineCPUDesignInfoLayout<57, 25> {};
class VBorelineCPUFileInfoMessage : public VBorelineCPUDesignInfoFixedMessage<VBorelineCPUFileInfoPayload> {};

//==============================================================================
/**
    Three interface groups of 13 bytes at 25, 38 and 51 (address, gateway, mask,
    DHCP flag): the main interface and the two further ones. Group numbers other
    than 0, 1 and 2 are ignored.
*/
class VBorelineCPUEthernetInfoPayload : public VBorelineCPUPayload
{
public:
    static constexpr int numGroups = 3;

    VBorelineCPUEthernetInfoPayload();
    /** A null address, gateway or mask leaves its bytes as they are; the DHCP flag
        is written as given. */
    void VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway, const uint8_t* mask, uint8_t dhcp);
    /** False (outputs untouched) for a bad group or when unbound; null outputs are skipped. */
    bool VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway, uint8_t* mask, uint8_t& dhcp) const;

private:
    /** The group's 13 bytes; null for a bad group or when unbound. */
    uint8_t* vgroupField (int group) const;
};

class VBorelineCPUEthernetInfoMessage : public VBorelineCPUFixedMessage<VBorelineCPUEthernetInfoPayload>
{
public:
    void VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway, const uint8_t* mask, uint8_t dhcp)
    {
        vforward (&VBorelineCPUEthernetInfoPayload::VloadInterfaceGroup, group, address, gateway, mask, dhcp);
    }

    bool VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway, uint8_t* mask, uint8_t& dhcp) const
    {
        return vforward (&VBorelineCPUEthernetInfoPayload::VreadInterfaceGroup, group, address, gateway, mask, dhcp);
    }
};

//==============================================================================
/** One byte per preset number 0 to 69 at 25. */
class VBorelineCPUPresetEnableMaskPayload : public VBorelineCPUBytesPayload<70>
{
public:
    static constexpr int numPresets = fieldWidth;
};

class VBorelineCPUPresetEnableMaskMessage : public VBorelineCPUFixedMessage<VBorelineCPUPresetEnableMaskPayload>
{
public:
    /** Copies the 70 bytes of a mask record. */
    void VloadPresetEnableMask (const uint8_t* mask)   { vforward (&VBorelineCPUPresetEnableMaskPayload::VloadBytes, mask); }
    void VreadPresetEnableMask (uint8_t* mask) const   { vforward (&VBorelineCPUPresetEnableMaskPayload::VreadBytes, mask); }
};

//==============================================================================
/** The NTP switch at 25 and the time-zone text, 80 bytes at 26. */
class VBorelineCPUDeviceTimeZoneSetupPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUDeviceTimeZoneSetupPayload();
    void VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone);
    void VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const;
};

class VBorelineCPUDeviceTimeZoneSetupMessage : public VBorelineCPUFixedMessage<VBorelineCPUDeviceTimeZoneSetupPayload>
{
public:
    void VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone)
    {
        vforward (&VBorelineCPUDeviceTimeZoneSetupPayload::VloadTimeZone, ntpSwitch, timeZone);
    }

    void VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
    {
        vforward (&VBorelineCPUDeviceTimeZoneSetupPayload::VreadTimeZone, ntpSwitch, timeZone);
    }
};

//==============================================================================
/** The file name text, 120 bytes at 25, of a file whose information is asked. */
class VBorelineCPUFileInfoReadPayload : public VBorelineCPUTextPayload<120> {};

class VBorelineCPUFileInfoReadMessage : public VBorelineCPUFixedMessage<VBorelineCPUFileInfoReadPayload>
{
public:
    void VloadFileName (const juce::String& name)   { vforward (&VBorelineCPUFileInfoReadPayload::VloadText, name); }
    juce::String VreadFileName() const              { return vforward (&VBorelineCPUFileInfoReadPayload::VreadText); }
};

//==============================================================================
/** File name (120 bytes at 25), hash text (32 at 145) and size (32-bit at 177). */
class VBorelineCPUFileLoadBeginPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUFileLoadBeginPayload();
    void VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size);
    void VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const;
};

class VBorelineCPUFileLoadBeginMessage : public VBorelineCPUFixedMessage<VBorelineCPUFileLoadBeginPayload>
{
public:
    void VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size)
    {
        vforward (&VBorelineCPUFileLoadBeginPayload::VloadFileLoadBegin, name, hash, size);
    }

    void VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const
    {
        vforward (&VBorelineCPUFileLoadBeginPayload::VreadFileLoadBegin, name, hash, size);
    }
};
