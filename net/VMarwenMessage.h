#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    One message of the first product line's format, built for sending or parsed from
    received bytes.

    On the wire a message is 0x1B, a command word, 0x20, optionally a received-only
    message ID "<...>", then segments "path:value" joined by ';', then 0x0D. The three
    kinds (`VMarwenNumericMessage`, `VMarwenStringMessage`, `VMarwenBinaryMessage`)
    differ only in how a value is written. Each command belongs to one kind; "Ok"
    belongs to all.

    Building: `VinitializeMessage` (or `VresetMessage` for reuse), `VaddSegment` per
    segment, `VgetMessageBuffer`. Parsing: `VinterpretMessageBuffer`, then
    `VinterpretNextSegment` until it returns false. Parsing borrows the caller's bytes,
    which must stay valid meanwhile. Malformed input is refused with false (and where
    useful an error log line); nothing is thrown. One object is used by one thread at a
    time; the shared command and target tables are built once and are read-only.
*/
class VMarwenMessage
{
public:
    /** Command numbers (the row of the command table). */
    enum Command
    {
        commandNone = 0, commandOk, commandError, commandKeepAlive, commandDevInfo, commandHeartBeat,
        commandProjectGroup, commandGet, commandGetStr, commandSet, commandSetStr, commandSubscribe,
        commandUnsubscribe, commandUpdate, commandUpdateStr, commandUpload, commandDownload,
        commandGetFileInfo, commandUploadFile, commandDownloadFile, commandDeleteFile, commandLock,
        commandUnlock, commandRun, commandReset, commandSetEthernet,
        numCommands
    };

    /** Which kind of message carries a command. */
    enum Kind
    {
        kindNone,
        kindAny,
        kindNumeric,
        kindString,
        kindBinary
    };

    static constexpr uint8_t startByte = 0x1B;
    static constexpr uint8_t endByte = 0x0D;

    VMarwenMessage();
    virtual ~VMarwenMessage();

    /** True when this kind may carry the command (slot 1). */
    virtual bool VvalidateMessageCommandType (int command) = 0;

    //==============================================================================
    // Building
    /** Starts a fresh message with the command and no segments. Unchanged on failure. */
    bool VinitializeMessage (int command);

    /** Makes the message ready for new segments with the same command, keeping its
        buffer for 3601 uses before a fresh one. Another command is refused. */
    bool VresetMessage (int command);

    /** Appends one segment and returns the new segment count; 0 when refused before
        anything was written; the unchanged count when the value could not be written. */
    int VaddSegment (int command, int targetIndex, const void* bytes, int length);
    int VaddSegment (int command, int targetIndex, const juce::String& text);
    int VaddSegment (int command, int targetIndex, juce::int64 value);
    int VaddSegment (int command, int targetIndex);
    int VaddSegment (int command, const juce::String& path, const juce::String& text);
    int VaddSegment (int command, const juce::String& path, juce::int64 value);
    int VaddSegment (int command, const juce::String& path, const void* bytes, int length);

    /** The bytes to send; null (length 0) before initialisation. */
    const uint8_t* VgetMessageBuffer (int& length) const;

    //==============================================================================
    // Parsing
    /** Starts parsing received bytes (which must stay valid while segments are read). */
    bool VinterpretMessageBuffer (const void* bytes, int size);

    /** The next segment: path and value point into the received bytes (binary values
        into the message's own block); a value may be null with length 0. False when
        there is no further segment or it is malformed. */
    bool VinterpretNextSegment (const uint8_t*& path, int& pathLength, const uint8_t*& value, int& valueLength);

    int VgetCommand() const noexcept        { return command; }
    int VgetSegmentCount() const noexcept   { return segmentCount; }

    //==============================================================================
    // Shared tables
    /** The command of a whole received message; 0 when it does not start with 0x1B, end
        with 0x0D or carry a known word. */
    static int VextractMessageCommand (const void* bytes, int size);

    /** The index of a target path, or the unknown-target index. */
    static int VdetermineTargetID (const uint8_t* path, int length);
    /** The same, also giving the path's 64-bit key (0 when the path is refused). */
    static int VdetermineTargetID (const uint8_t* path, int length, juce::uint64& key);

    /** The path of a target index; empty beyond the table. */
    static juce::String VgetTargetString (int index);

    /** The index that means "unknown target" (the number of targets). */
    static int VgetUnknownTargetIndex();

    /** The word of a command number; empty beyond the table. */
    static const char* VgetCommandWord (int command);

    /** The kind that carries a command. */
    static Kind VgetCommandKind (int command);

    /** The 64-bit key of a path text: h = h x 101 + code point. */
    /** The malformed-bytes lines a flood of datagrams repeats are written once a kind
        and counted (" (repeated N times)"); this forgets them, so the next is written
        at once (tests, between tests). */
    static void VforgetLoggedDecodeErrors();

    static juce::uint64 VgetTargetKey (const juce::String& path);

protected:
    /** Reads the value at the read position (slot 2). */
    virtual bool vreadData (const uint8_t*& value, int& length) = 0;
    /** Appends a value given as bytes, its terminators and the final 0x0D (slot 3). */
    virtual bool vwriteRawData (const void* bytes, int length) = 0;
    /** Appends a value given as text (slot 4). */
    virtual bool vwriteData (const juce::String& text) = 0;

    /** The common command check of every kind. */
    bool vvalidateForKind (int command, Kind kind, const char* invalidText) const;

    /** Appends bytes to the write buffer, growing it in 128-byte steps. */
    void vappend (const void* bytes, int length);
    void vappendByte (uint8_t byte);

    /** Room for `length` more bytes at the end of the write buffer, to be written in
        place and then counted with `vcommitTail`. */
    uint8_t* vreserveTail (int length);
    void vcommitTail (int length) noexcept                   { writeLength += length; }
    const uint8_t* vgetBufferStart() const noexcept          { return buffer.get(); }
    int vgetBufferCapacity() const noexcept                  { return capacity; }

    /** The received bytes being parsed. */
    const uint8_t* received = nullptr;
    int readPosition = 0;
    int receivedSize = 0;

private:
    int vaddSegmentHead (int command, const juce::String& path);
    int vfinishSegment (bool written);
    void vwriteHeader();
    void vensureCapacity (int needed);

    juce::HeapBlock<uint8_t> buffer;
    int writeLength = 0;
    int lengthBeforeSegment = 0;
    int capacity = 0;
    int segmentCount = 0;
    int command = commandNone;
    int reuseCount = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenMessage)
};
