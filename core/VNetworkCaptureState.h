#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <memory>

/**
    The network message capture: the capture flag, the capture file (owned,
    replaced on each start) and the count of captured messages, process-wide.

    An entry is the header "->[%8d]Send %15s:%6d [%10d] " (running count, address,
    port, length; "Re-S", "Recv" or "Igno" in place of "Send"), CR LF, then the bytes
    as "%02x " pairs, 40 bytes a line, each line ending in CR LF. Entries are written
    under the capture's own lock; any thread may write.
*/
class VNetworkCaptureState
{
public:
    enum Kind { send = 0, resend = 1, receive = 2, ignored = 3 };

    static VNetworkCaptureState& get();

    /** Deletes any file at the path, creates it anew, sets the count to 0 and turns
        the capture on. False (capture off) when the file cannot be created. */
    bool VstartCapture (const juce::File& file);

    /** Turns the capture off, forgets the file and sets the count to 0. */
    void VstopCapture();

    /** Turns the capture off and keeps the file object (the stop button). */
    void VclearCaptureFlag()                     { captureOn = false; }

    bool VisCaptureOn() const noexcept          { return captureOn.load(); }
    int VgetMessageCount() const;
    juce::File VgetCaptureFile() const;

    /** Appends one entry while the capture is on; nothing otherwise. */
    void VlogMessage (const juce::String& address, int port, int kind, const uint8_t* bytes, int length);

    /** The text of one entry (header and hex lines) as written to the file. */
    static juce::String VformatEntry (int count, const juce::String& address, int port, int kind,
                                      const uint8_t* bytes, int length);

private:
    VNetworkCaptureState() = default;

    std::atomic<bool> captureOn { false };
    mutable juce::CriticalSection lock;
    std::unique_ptr<juce::File> file;
    int count = 0;
};

namespace VUtility
{
    /** The network trace switch: true while the capture runs. Read without a lock. */
    bool VisNetworkTraceOn();

    /** Records a message in the capture file (kind 0 "Send", 1 "Re-S", 2 "Recv",
        3 "Igno"); nothing while the trace is off. */
    void VlogNetworkMessage (const juce::String& address, int port, int kind, const uint8_t* bytes, int length);
}
