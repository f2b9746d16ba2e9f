#pragma once

#include "net/VFramedReader.h"
#include "net/VGenericProtocolListener.h"
#include "net/VUDPServer.h"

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

    /** The reader that FRAME_TYPE chooses, into `output` (bufferSize bytes): the
        message length, 0 when a stray stop was dropped, -1 when none. */
    int vreadNextMessage (uint8_t* output);
    int vreadNextIPFramingMessage (uint8_t* output);
    int vreadNextStopFramingMessage (uint8_t* output);
    int vreadNextStartStopFramingMessage (uint8_t* output);

    /** Bytes held between passes. */
    int VgetHeldCount() const noexcept      { return reader.VgetHeldCount(); }

    void run() override;

private:
    int VreceiveStep (uint8_t* buffer, int maximum) override;
    bool VshouldGiveUp() override;

    const juce::String protocolName;
    const VGenericProtocolDescription* const description;
    VDatagramFrameReader reader;
    juce::Array<VGenericProtocolListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPGenericServer)
};
