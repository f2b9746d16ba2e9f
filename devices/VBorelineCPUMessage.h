#pragma once

#include "devices/VBorelineMessage.h"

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
    using VBorelineMessage::VinitializeMessage;

    explicit VBorelineCPUMessage (std::unique_ptr<VBorelinePayload> payload = nullptr);
    ~VBorelineCPUMessage() override;

    /** Lays the frame out and writes payload type 1. */
    bool VinitializeMessage (uint16_t& position, uint8_t* buffer, uint32_t size) override;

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
    /** The payload as the class P, or null. */
    template <class P>
    P* vpayloadAs() const   { return dynamic_cast<P*> (payload.get()); }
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
/** One argument byte at 25 (flashing, mute: 1 on, 0 off). */
class VBorelineCPUActionPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUActionPayload();
    void VloadArgument (uint8_t argument);
    uint8_t VreadArgument() const;
};

class VBorelineCPUActionMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUActionMessage();
    void VloadArgument (uint8_t argument);
    uint8_t VreadArgument() const;
};

//==============================================================================
/** The load type byte at 25 that begins a transfer; always 0. */
class VBorelineCPULoadBeginPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPULoadBeginPayload();
    void VloadLoadType();
    uint8_t VreadLoadType() const;
};

class VBorelineCPULoadBeginMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPULoadBeginMessage();
    void VloadLoadType();
};

//==============================================================================
/** The device password text, 8 bytes at 25. Never logged. */
class VBorelineCPUPasswordPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUPasswordPayload();
    void VloadPassword (const juce::String& password);
    juce::String VreadPassword() const;
};

class VBorelineCPUPasswordMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUPasswordMessage();
    void VloadPassword (const juce::String& password);
    juce::String VreadPassword() const;
};

//==============================================================================
/** The DNS server address, 4 bytes in dotted order at 25. */
class VBorelineCPUDeviceDNSSetupPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUDeviceDNSSetupPayload();
    void VloadDNSServer (const uint8_t* address);
    /** Four bytes into `address` (zeros when unbound). */
    void VreadDNSServer (uint8_t* address) const;
};

class VBorelineCPUDeviceDNSSetupMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUDeviceDNSSetupMessage();
    void VloadDNSServer (const uint8_t* address);
    void VreadDNSServer (uint8_t* address) const;
};

//==============================================================================
/** The clock text "%Y-%m-%d %H:%M:%S", 19 bytes at 25. */
class VBorelineCPURTCPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPURTCPayload();
    void VloadClock (const juce::String& text);
    juce::String VreadClock() const;
};

class VBorelineCPURTCMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPURTCMessage();
    void VloadClock (const juce::String& text);
    /** The local time as "%Y-%m-%d %H:%M:%S". */
    void VloadClock (const juce::Time& time);
    juce::String VreadClock() const;
};

//==============================================================================
/** The device name text, 32 bytes at 25. */
class VBorelineCPUDeviceNamePayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUDeviceNamePayload();
    void VloadDeviceName (const juce::String& name);
    juce::String VreadDeviceName() const;
};

class VBorelineCPUDeviceNameMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUDeviceNameMessage();
    void VloadDeviceName (const juce::String& name);
    juce::String VreadDeviceName() const;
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

class VBorelineCPUSchematicInfoPayload : public VBorelineCPUDesignInfoPayload
{
public:
    VBorelineCPUSchematicInfoPayload();
};

class VBorelineCPUNetlistInfoPayload : public VBorelineCPUDesignInfoPayload
{
public:
    VBorelineCPUNetlistInfoPayload();
};

class VBorelineCPUFileInfoPayload : public VBorelineCPUDesignInfoPayload
{
public:
    VBorelineCPUFileInfoPayload();
};

/** The common operations of the three information messages. */
class VBorelineCPUDesignInfoMessage : public VBorelineCPUMessage
{
public:
    void VloadInfo (uint32_t size, const juce::String& hash);
    /** Zero and empty without payload. */
    void VreadInfo (uint32_t& size, juce::String& hash) const;

protected:
    explicit VBorelineCPUDesignInfoMessage (std::unique_ptr<VBorelineCPUDesignInfoPayload> payload);
};

class VBorelineCPUSchematicInfoMessage : public VBorelineCPUDesignInfoMessage
{
public:
    VBorelineCPUSchematicInfoMessage();
};

class VBorelineCPUNetlistInfoMessage : public VBorelineCPUDesignInfoMessage
{
public:
    VBorelineCPUNetlistInfoMessage();
};

class VBorelineCPUFileInfoMessage : public VBorelineCPUDesignInfoMessage
{
public:
    VBorelineCPUFileInfoMessage();
};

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
};

class VBorelineCPUEthernetInfoMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUEthernetInfoMessage();
    void VloadInterfaceGroup (int group, const uint8_t* address, const uint8_t* gateway, const uint8_t* mask, uint8_t dhcp);
    bool VreadInterfaceGroup (int group, uint8_t* address, uint8_t* gateway, uint8_t* mask, uint8_t& dhcp) const;
};

//==============================================================================
/** One byte per preset number 0 to 69 at 25. */
class VBorelineCPUPresetEnableMaskPayload : public VBorelineCPUPayload
{
public:
    static constexpr int numPresets = 70;

    VBorelineCPUPresetEnableMaskPayload();
    /** Copies the 70 bytes of a mask record. */
    void VloadPresetEnableMask (const uint8_t* mask);
    void VreadPresetEnableMask (uint8_t* mask) const;
};

class VBorelineCPUPresetEnableMaskMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUPresetEnableMaskMessage();
    void VloadPresetEnableMask (const uint8_t* mask);
    void VreadPresetEnableMask (uint8_t* mask) const;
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

class VBorelineCPUDeviceTimeZoneSetupMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUDeviceTimeZoneSetupMessage();
    void VloadTimeZone (uint8_t ntpSwitch, const juce::String& timeZone);
    void VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const;
};

//==============================================================================
/** The file name text, 120 bytes at 25, of a file whose information is asked. */
class VBorelineCPUFileInfoReadPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUFileInfoReadPayload();
    void VloadFileName (const juce::String& name);
    juce::String VreadFileName() const;
};

class VBorelineCPUFileInfoReadMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUFileInfoReadMessage();
    void VloadFileName (const juce::String& name);
    juce::String VreadFileName() const;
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

class VBorelineCPUFileLoadBeginMessage : public VBorelineCPUMessage
{
public:
    VBorelineCPUFileLoadBeginMessage();
    void VloadFileLoadBegin (const juce::String& name, const juce::String& hash, uint32_t size);
    void VreadFileLoadBegin (juce::String& name, juce::String& hash, uint32_t& size) const;
};
