#pragma once

#include "net/VMarwenMessage.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>

class VMarwenDeviceID;

/**
    Reads what devices of the first product line send: announcements, device
    information, UDP commands, file information, the preset directory and the values of
    replies. `VMarwenService` does the talking; these functions turn received bytes into
    values, so they can be exercised without a network.

    Every reader works on a message already handed to `VinterpretMessageBuffer` (or on a
    value's bytes) and never reads past its length. Numbers are read with a bound:
    they saturate instead of wrapping, and ports outside 1..65535 count as absent.
    Pure functions: safe from any thread.
*/
struct VMarwenReplyReader
{
    static constexpr int numPresets = 200;
    static constexpr int presetRecordSize = 80;
    /** The largest file size a device may report; a larger one is refused. */
    static constexpr int maximumFileSize = 512 * 1024 * 1024;
    /** The source address of messages that go to every device or every PC. */
    static const char* const anyMACText;

    //==============================================================================
    // Values

    /** The value's bytes up to the first 0x00, one byte per character (above 0x7F as
        Latin-1); empty for no value. */
    static juce::String VgetValueText (const uint8_t* value, int length);

    /** The value as UTF-8 text when well-formed, else as `VgetValueText`. */
    static juce::String VgetUTF8Text (const uint8_t* value, int length);

    /** Like the C `atol`: leading blanks, an optional sign and the digits up to the first
        other byte; 0 without digits. Saturates at the 32-bit range. */
    static int32_t VreadInteger (const uint8_t* value, int length);

    /** The leading decimal digits only (no sign, no blanks); 0 without digits. Saturates
        at INT32_MAX. */
    static int32_t VreadUnsigned (const uint8_t* value, int length);

    /** True when the value text is exactly "1". */
    static bool VisOne (const uint8_t* value, int length);

    /** A TCP port: 1..65535, else 0. */
    static int VreadPort (const uint8_t* value, int length);

    /** True when the path bytes are exactly `text`. */
    static bool VisPath (const uint8_t* path, int length, const char* text);

    //==============================================================================
    // The sender of a message

    /** The sender's identity as the first "/Int/SrcMac" and "/Int/DestMac" segments
        give it. */
    struct Sender
    {
        juce::String sourceText;        ///< the source MAC text as sent
        juce::int64 deviceID = 0;       ///< the source MAC as a number; 0 when refused
        bool addressed = false;         ///< a destination was read and it is this PC or every PC
    };

    /** True when the text is not the PC's own MAC text and parses as a MAC address,
        whose value goes to `deviceID`. */
    static bool VparseSourceMacAddress (const juce::String& text, const juce::String& pcMacText, juce::int64& deviceID);

    /** True when the text equals the PC's MAC text or "00-00-00-00-00-00". */
    static bool VisAddressedTo (const juce::String& text, const juce::String& pcMacText);

    /** Reads segments in order. The first "/Int/SrcMac" and "/Int/DestMac" fill `sender`;
        a refused source or a destination that is not this PC ends the reading. Every
        other segment goes to `onSegment` (target index, path, value), which returns
        false to stop. Reading also ends at the first malformed segment. */
    static Sender VwalkSegments (VMarwenMessage& message, const juce::String& pcMacText,
                                 const std::function<bool (int target, const uint8_t* path, int pathLength,
                                                           const uint8_t* value, int valueLength)>& onSegment);

    //==============================================================================
    // Announcements and device information

    /** What a heartbeat announces. */
    struct HeartBeat
    {
        Sender sender;
        juce::String ipAddress, model, gateway, subnetMask;
        int controlPort = 0;
        int32_t status = 0;
        bool dhcp = false;

        /** Addressed to this PC, with a device ID, an address and a control port. */
        bool VisComplete() const;
    };

    static HeartBeat VreadHeartBeat (VMarwenMessage& message, const juce::String& pcMacText);

    /** Reads a device-information reply into `identity` (a fresh one). `deviceID` is the
        source's, or the one "/Sys/Mac" gives. True when the reply was addressed to this
        PC and names a device ID, an address, a control port and an update port. */
    static bool VreadDeviceInfo (VMarwenMessage& message, const juce::String& pcMacText, VMarwenDeviceID& identity,
                                 juce::int64& deviceID);

    /** The network settings of a "SetEthernet" command. */
    struct EthernetSetup
    {
        Sender sender;
        uint8_t ipAddress[4] {}, gateway[4] {}, subnetMask[4] {}, dnsServer[4] {};
        bool dhcp = false;
        bool valid = true;      ///< false when an address did not parse
    };

    static EthernetSetup VreadEthernetSetup (VMarwenMessage& message, const juce::String& pcMacText);

    /** A UDP "Run": a test request and/or a test answer. */
    struct UdpRun
    {
        Sender sender;
        bool testRequest = false;
        bool testAnswer = false;
    };

    static UdpRun VreadUdpRun (VMarwenMessage& message, const juce::String& pcMacText);

    //==============================================================================
    // Replies

    /** The size ("/CPU/File/Info/size") and hash ("/CPU/File/Info/hash") of a file-info
        reply; each is set where found. True when both were found and the size is
        0..`maximumFileSize`. */
    static bool VreadFileInfo (VMarwenMessage& message, int32_t& size, juce::String& hash, bool& sizeFound,
                               bool& hashFound);

    /** The device's presets, indexed by preset number 0..199. */
    struct PresetDirectory
    {
        uint8_t state[numPresets];          ///< 0: the device holds it; 0xFF: empty
        uint32_t size[numPresets];
        juce::String name[numPresets];
        juce::String hash[numPresets];

        PresetDirectory()   { Vclear(); }
        void Vclear();
    };

    /** Reads 80-byte records from the value (a shorter tail is ignored); records with an
        index of 200 or more or a size of 0 are skipped, a later record of one index
        replaces an earlier one. */
    static void VreadPresetDirectory (const uint8_t* value, int length, PresetDirectory& directory);

    /** The value of a block reply's one segment when its path is `target`; false when
        the reply has no such segment or the segment has no value. */
    static bool VreadBlock (VMarwenMessage& message, const juce::String& target, const uint8_t*& value, int& length);

    /** The first segment of a single read's reply when its path has the expected key. */
    static bool VreadKeyedValue (VMarwenMessage& message, juce::int64 expectedKey, const uint8_t*& value, int& length);
};
