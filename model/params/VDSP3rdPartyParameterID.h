#pragma once

#include "core/VMemoryUtil.h"
#include "model/params/VDSPParameterID.h"

#include <atomic>

/**
    Names one value of a third-party device controlled by raw command strings: the
    device's IPv4 address and port, a write command with a field that carries the
    value, a read command, and the expected reply with the field that carries the
    value read. Stored as `THIRD_PARTY_CONTROL`.

    The identifier also holds the raw command codec: it turns the command texts into
    byte blocks (framed with an optional start byte and terminator), builds commands
    with a value and a checksum, checks replies and takes their value out, and
    converts between raw values, control positions and displayed numbers.

    The byte blocks always follow the texts and framing fields (every setter that
    changes them converts again). The key and hash follow only
    `VcomputeParameterKey`/`VcomputeParameterHash` (also called by `VsetReadRaw` and
    `VsetStringFormat`). Built and edited on the message thread; worker threads
    only build commands and check replies on an identifier whose key was computed.

    The protocol test state (connection test status, last sent and last received
    blocks) is the one part a test thread writes while the message thread reads it:
    the status is atomic and the two blocks are guarded by a lock and handed out as
    copies. `VcopyFrom` leaves it alone, so an identifier is never copied whole
    (no copy constructor).
*/
class VDSP3rdPartyParameterID : public VDSPParameterID
{
public:
    /** How a value travels in a command or reply. */
    enum ValueFormat
    {
        valueNone = 0,
        valueDecimalText = 1,
        valueFourBytes = 2,
        valueTwoBytes = 3,
        valueOneByte = 4,
        valuePrintableBase96 = 5
    };

    /** The longest command text (UTF-8 bytes) that converts. */
    static constexpr int maxRawTextBytes = 1024;

    VDSP3rdPartyParameterID() = default;

    //==============================================================================
    /** Reads the element, then converts the texts; a failed conversion is logged and
        the element is still accepted (true). A value or checksum field that cannot fit
        its commands is disabled (start and length -1) with a log line. */
    bool VloadDSPParamXMLAttribute (const juce::XmlElement& element) override;
    bool VwriteXML (juce::OutputStream& stream) override;
    bool VwriteDSPParamXMLAttribute (juce::OutputStream& stream) override;

    /** Same kind and the same key; keys not computed yet are computed first, so two
        fresh identifiers do not match through their empty caches. */
    bool VisSameParameter (VDSPParameterID* other) override;
    /** Same kind and the same `IP` text. */
    bool VisSameDevice (const VDSPParameterID* other) const override;
    /** Every field but the token lists and test state; the caches and device ID too. */
    void VcopyFrom (const VDSPParameterID* other) override;

    /** The device ID set by the last key computation (0 before the first). */
    uint64_t VgetDevicePhysicalID() const override { return deviceID; }

    int64_t VgetParameterKey() override;
    /** Sets the device ID; the key is the MD5 hash code 64 of the read bytes, or of
        the write bytes when there are no read bytes. */
    int64_t VcomputeParameterKey() override;
    int32_t VgetParameterHash() override;
    /** The MD5 hash code of the read bytes. */
    int32_t VcomputeParameterHash() override;

    //==============================================================================
    /** The device ID of an address and port. The high word is the address with its
        second octet replaced by the third-party marker 0xFF (bits 16 to 23, which
        the periodic read tests); the second octet moves to bits 16 to 23 of the low
        word, beside the 16-bit port, so no two address and port pairs collide. */
    static uint64_t VmakeDeviceID (uint32_t ipAddress, int32_t port) noexcept;
    /** True for a device ID made by `VmakeDeviceID` (marker bits set). */
    static bool VisThirdPartyDeviceID (uint64_t id) noexcept;
    /** The address and port packed into a device ID. */
    static uint32_t VgetDeviceIDAddress (uint64_t id) noexcept;
    static int32_t VgetDeviceIDPort (uint64_t id) noexcept;

    //==============================================================================
    // Raw command codec
    /** Recomputes the framing, then converts the write, read and reply texts; false
        when any of them fails (that block keeps its old bytes, the others are
        converted all the same). */
    bool VregenerateDataBuffer();
    /** Converts one text by the string format into a framed block (start byte,
        bytes, terminator, checksum). On failure the block keeps its old bytes; with
        `recordTokens` the text of each converted byte goes into `tokens`. */
    bool VconvertRawStringToBuffer (const juce::String& text, juce::MemoryBlock& block, juce::StringArray* tokens, bool recordTokens);

    /** The read bytes, exactly, with the checksum filled in. */
    bool VbuildReadCommand (juce::MemoryBlock& command);
    /** The write bytes, exactly, with the value encoded into its field and the
        checksum filled in; false when the value does not fit its field. */
    bool VbuildWriteCommand (juce::MemoryBlock& command, int32_t rawValue);
    /** The write bytes, exactly, with the checksum filled in. */
    bool VbuildWriteCommandWithoutValue (juce::MemoryBlock& command);

    /** Fills the checksum field of a command (sums of signed bytes, least
        significant byte first; printable character from the 8-bit sum). */
    bool VinsertChecksum (juce::MemoryBlock& command) const;
    /** Checks the checksum of a reply (sums of unsigned bytes, most significant
        byte first; printable character from the full sum). */
    bool VverifyChecksum (const juce::MemoryBlock& reply) const;
    /** The reply is not longer than the expected reply and equals it everywhere but
        in its checksum and value fields; an empty reply fails. */
    bool VmatchReadResult (const juce::MemoryBlock& reply) const;
    /** Checks a reply and takes the value out of it. */
    bool VinterpretReadResult (const juce::MemoryBlock& reply, int32_t& rawValue) const;

    /** Writes a value into `length` bytes by the format; false when the format or
        length does not apply or the value does not fit. */
    bool VencodeValue (int format, uint8_t* destination, int length, int32_t rawValue) const;
    /** Reads a value from `length` bytes by the format. */
    bool VdecodeValue (int format, const uint8_t* source, int length, int32_t& rawValue) const;

    /** What the service needs to read a reply: the expected length (0 without a reply
        text; the block grows to it), whether a terminator is set and its last byte. */
    bool VgetReadResultInfo (juce::MemoryBlock& block, int& length, bool& hasTerminator, uint8_t& terminatorByte) const;

    //==============================================================================
    // Token lists (converted again with token recording when empty)
    const juce::StringArray& VgetWriteTokens();
    const juce::StringArray& VgetReadTokens();
    const juce::StringArray& VgetReplyTokens();

    //==============================================================================
    // Ranges offered by the editing screen; false when the block is empty or the
    // format or checksum kind does not apply.
    bool VgetWriteValueRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const;
    bool VgetReadResultValueRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const;
    bool VgetCheckSumRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const;

    //==============================================================================
    // Setters of the editing screen: false only when the value is refused; `changed`
    // tells whether the stored value changed. A raw text (or string format) that does
    // not convert is refused and leaves the texts and their bytes as they were, so
    // the bytes always belong to the stored texts.
    bool VsetWriteRaw (const juce::String& text, bool& changed);
    bool VsetReadRaw (const juce::String& text, bool& changed);
    bool VsetReadResultRaw (const juce::String& text, bool& changed);
    bool VsetStringFormat (int32_t format, bool& changed);
    bool VsetValueFormat (int32_t format, bool& changed);
    bool VsetCheckSum (int32_t kind, bool& changed);
    bool VsetCheckSumStart (int32_t start, bool& changed);
    bool VsetCheckSumLength (int32_t length, bool& changed);
    bool VsetStartType (int32_t type, bool& changed);
    bool VsetEndType (int32_t type, bool& changed);
    bool VsetStartRaw (uint8_t value, bool& changed);
    bool VsetEndRaw (uint8_t value, bool& changed);
    bool VsetWriteEnable (bool enable, bool& changed);
    bool VsetReadEnable (bool enable, bool& changed);
    bool VsetWriteValueStart (int32_t start, bool& changed);
    bool VsetWriteValueLength (int32_t length, bool& changed);
    bool VsetReadResultValueStart (int32_t start, bool& changed);
    bool VsetReadResultValueLength (int32_t length, bool& changed);
    bool VsetDSPDecimal (int32_t decimals, bool& changed);
    bool VsetDSPMin (int32_t value, bool& changed);
    bool VsetDSPMax (int32_t value, bool& changed);

    // Plain setters (no conversion, no key refresh).
    void VsetIPAddress (const juce::String& text) { ipText = text; }
    void VsetPort (int32_t value) noexcept { port = value; }
    void VsetTransport (int32_t value) noexcept { transport = value; }
    void VsetTCPKeep (bool value) noexcept { tcpKeep = value; }
    void VsetPeriodicRead (bool value) noexcept { periodicRead = value; }
    void VsetDSPUnit (const juce::String& text) { dspUnit = text; }

    //==============================================================================
    // Protocol test state (any thread): 0 idle, 1 running, 2 connected, 3 failed;
    // the last block sent and the last reply, copied in and out under a lock.
    void VsetTestStatus (int32_t value) noexcept { testStatus.store (value); }
    int32_t VgetTestStatus() const noexcept { return testStatus.load(); }
    void VsetTestCommand (const juce::MemoryBlock& block);
    void VsetTestReply (const juce::MemoryBlock& block);
    juce::MemoryBlock VgetTestCommand() const;
    juce::MemoryBlock VgetTestReply() const;
    /** Empties the last sent block and the last reply. */
    void VclearTestMessages();

    //==============================================================================
    // Value conversions (high and low are the control's range)
    int64_t VconvertDSPValueToControlValue (int32_t high, int32_t low, int32_t rawValue) const;
    int32_t VconvertControlValueToDSPValue (int32_t high, int32_t low, int64_t controlValue) const;
    double VconvertDSPValueToControlDisplayValue (int32_t high, int32_t low, int32_t rawValue) const;
    int32_t VconvertControlDisplayValueToDSPValue (int32_t high, int32_t low, double displayed) const;
    int32_t VconvertDisplayValueToDSPValue (double displayed) const;
    /** Scaled by the decimals only with the decimal-text value format, then rounded. */
    int32_t VconvertTextValueToDSPValue (double displayed) const;
    double VgetDSPValueAsDouble (int32_t rawValue) const;
    juce::String VgetDSPValueText (int32_t rawValue) const;
    /** Decimal text with the decimal-text value format, otherwise the plain integer. */
    juce::String VformatDSPValueText (int32_t rawValue) const;
    juce::String VgetControlValueText (int32_t high, int32_t low, int32_t rawValue) const;

    //==============================================================================
    const juce::String& VgetIPAddress() const noexcept { return ipText; }
    int32_t VgetPort() const noexcept { return port; }
    int32_t VgetTransport() const noexcept { return transport; }
    bool VgetTCPKeep() const noexcept { return tcpKeep; }
    bool VgetPeriodicRead() const noexcept { return periodicRead; }
    bool VgetWriteEnable() const noexcept { return writeEnable; }
    bool VgetReadEnable() const noexcept { return readEnable; }
    int32_t VgetCheckSum() const noexcept { return checkSum; }
    int32_t VgetStringFormat() const noexcept { return stringFormat; }
    int32_t VgetValueFormat() const noexcept { return valueFormat; }
    int32_t VgetStartType() const noexcept { return startType; }
    int32_t VgetEndType() const noexcept { return endType; }
    int32_t VgetDSPMax() const noexcept { return dspMax; }
    int32_t VgetDSPMin() const noexcept { return dspMin; }
    int32_t VgetDSPDecimal() const noexcept { return dspDecimal; }
    const juce::String& VgetDSPUnit() const noexcept { return dspUnit; }
    uint8_t VgetStartByte() const noexcept { return startByte; }
    uint8_t VgetEndByte() const noexcept { return endByte; }
    uint8_t VgetStartRaw() const noexcept { return startRaw; }
    uint8_t VgetEndRaw() const noexcept { return endRaw; }
    int32_t VgetStartByteCount() const noexcept { return startByteCount; }
    int32_t VgetTerminatorLength() const noexcept { return terminatorLength; }
    int32_t VgetCheckSumStart() const noexcept { return checkSumStart; }
    int32_t VgetCheckSumLength() const noexcept { return checkSumLength; }
    int32_t VgetWriteValueStart() const noexcept { return writeValueStart; }
    int32_t VgetWriteValueLength() const noexcept { return writeValueLength; }
    int32_t VgetReadResultValueStart() const noexcept { return replyValueStart; }
    int32_t VgetReadResultValueLength() const noexcept { return replyValueLength; }
    const juce::String& VgetWriteRaw() const noexcept { return writeRaw; }
    const juce::String& VgetReadRaw() const noexcept { return readRaw; }
    const juce::String& VgetReadResultRaw() const noexcept { return replyRaw; }
    const juce::MemoryBlock& VgetWriteBytes() const noexcept { return writeBytes; }
    const juce::MemoryBlock& VgetReadBytes() const noexcept { return readBytes; }
    const juce::MemoryBlock& VgetReplyBytes() const noexcept { return replyBytes; }

private:
    juce::String ipText;
    int32_t port = 0;
    int32_t transport = 0;
    bool tcpKeep = true;
    bool periodicRead = true;
    int32_t parameterHash = -1;
    uint64_t deviceID = 0;
    bool writeEnable = true;
    bool readEnable = false;
    int32_t checkSum = 0;
    int32_t stringFormat = 0;
    int32_t valueFormat = 0;
    int32_t startType = 0;
    int32_t endType = 0;
    int32_t dspMax = 1;
    int32_t dspMin = 0;
    int32_t dspDecimal = 0;
    juce::String dspUnit;
    uint8_t startByte = 0;
    uint8_t endByte = 0;
    uint8_t startRaw = 0;
    uint8_t endRaw = 0;
    int32_t startByteCount = 0;
    int32_t terminatorLength = 0;
    int32_t checkSumStart = -1;
    int32_t checkSumLength = -1;
    int32_t writeValueStart = -1;
    int32_t writeValueLength = -1;
    int32_t replyValueStart = -1;
    int32_t replyValueLength = -1;
    juce::String writeRaw, readRaw, replyRaw;
    juce::MemoryBlock writeBytes, readBytes, replyBytes;
    juce::StringArray writeTokens, readTokens, replyTokens;
    std::atomic<int32_t> testStatus { 0 };
    mutable juce::CriticalSection testLock;
    juce::MemoryBlock testCommand, testReply;

    void vupdateFraming();
    bool vchecksumFieldFits (int64_t size) const;
    /** At load: a value or checksum field that fits no command is disabled, with a log line. */
    void vdisableFieldsThatCannotFit();
    /** The editing screen's rule: the field's last position lies beyond the block. */
    static bool vvalueFieldOverruns (int64_t start, int64_t length, const juce::MemoryBlock& block);
    void vclearValueFieldsThatDoNotFit();
    /** Stores a raw text with its bytes when it converts; false (nothing changed) when not. */
    bool vsetRawText (juce::String& text, juce::MemoryBlock& bytes, juce::StringArray& tokens,
                      const juce::String& newText, bool& changed);
    bool vvalueRange (const juce::MemoryBlock& block, int32_t start, int32_t length,
                      int& minStart, int& maxStart, int& minLength, int& maxLength) const;
    bool vbuildCommand (const juce::MemoryBlock& source, juce::MemoryBlock& command, bool withValue, int32_t rawValue);

    JUCE_LEAK_DETECTOR (VDSP3rdPartyParameterID)
};
