#pragma once

#include "net/VFramedReader.h"
#include "net/VGenericProtocolListener.h"
#include "net/VNetworkClock.h"
#include "net/VUDPServer.h"

#include <atomic>
#include <map>
#include <memory>

class VGenericProtocolDescription;

/**
    The UDP server of one user-defined protocol, for the generic-protocol service. It
    cuts the datagrams it receives into messages by the framing of the protocol
    description (FRAME_TYPE 1 start-stop, 2 stop, 4 IP framing; see
    net/VFramedReader.h), read on every pass, and hands each message on its own
    receive thread to its `VGenericProtocolListener` listeners, last added first, as
    transport 1 with the protocol name as address and the server's port. It uses
    neither the processor pool nor the network tick.

    Each pass waits up to 20 ms for a datagram; a framing type without a reader
    delivers nothing and still pauses 20 ms a pass. A message split across datagrams
    is not put together: bytes that form no message are dropped.

    A server bound to one device (`VacceptOnlyFrom`) drops every datagram whose sender
    is another address, with one log line per sender and minute: only the device
    speaks for the device. The description fixes no port the device sends from
    (`REMOTE_PORT` is where it receives), so the sender's port is not checked.

    The description (not owned) must outlive the server and not change while it runs.
    Lifecycle as `VUDPServer`: construct (check `success`), add listeners,
    `startThread`; `VstopServer`, stop the thread, delete.
*/
class VUDPGenericServer : public VUDPServer,
                          private VFramedByteSource
{
public:
    static constexpr int bufferSize = VFrameBuffer::capacity;

    VUDPGenericServer (const juce::String& protocolName, int port, const VGenericProtocolDescription* description,
                       bool& success);
    ~VUDPGenericServer() override;

    /** Adds a listener when not null and not there yet (before the thread starts). */
    void VaddGenericProtocolListener (VGenericProtocolListener* listener);
    void VremoveGenericProtocolListener (VGenericProtocolListener* listener);

    const juce::String& VgetProtocolName() const noexcept     { return protocolName; }

    /** Takes datagrams only from this device address (before the thread starts). An
        address that does not resolve to IPv4 takes none; false then. */
    bool VacceptOnlyFrom (const juce::String& deviceAddress);
    /** The clock of the once-a-minute log line and of the pause of a pass that
        reads nothing (before the thread starts). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);

    /** How often a dropped sender is logged, and how many senders are remembered. */
    static constexpr int droppedSenderLogGapMs = 60000;
    static constexpr int droppedSendersKept = 64;

    /** The reader that FRAME_TYPE chooses, into `output` (bufferSize bytes): the
        message length, 0 when a stray stop was dropped, -1 when none. */
    int vreadNextMessage (uint8_t* output);
    int vreadNextIPFramingMessage (uint8_t* output);
    int vreadNextStopFramingMessage (uint8_t* output);
    int vreadNextStartStopFramingMessage (uint8_t* output);

    /** Bytes held between passes. */
    int VgetHeldCount() const noexcept      { return reader.VgetHeldCount(); }

    /** Passes of the receive loop begun so far (a pass reads one message or gives up):
        the loop's progress, for watching it from another thread. */
    juce::int64 VgetPassCount() const noexcept { return passes.load(); }

    void run() override;

private:
    int VreceiveStep (uint8_t* buffer, int maximum) override;
    bool VshouldGiveUp() override;
    /** False for a datagram of another sender than the device (logged as the class says). */
    bool vfromTheDevice (const Source& source);

    const juce::String protocolName;
    const VGenericProtocolDescription* const description;
    VDatagramFrameReader reader;
    bool deviceOnly = false;
    uint32_t deviceAddress = 0;
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();
    std::map<uint32_t, juce::int64> droppedSenders;   ///< sender -> when last logged (receive thread)
    std::atomic<juce::int64> passes { 0 };
    juce::Array<VGenericProtocolListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPGenericServer)
};
