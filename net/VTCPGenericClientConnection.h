#pragma once

#include "net/VTCPFramedClientConnection.h"

class VGenericProtocolDescription;

/**
    A framed TCP connection ("TCP_Generic_" + port) to a device that speaks a
    user-defined protocol, for `VTCPGenericClient`. The protocol description gives
    the framing: FRAME_TYPE 1 start-stop, 2 stop, 4 IP framing (see
    net/VFramedReader.h); any other type reads nothing. The connection keeps its own
    copy of the framing, taken when it is made, and never reads the description
    afterwards: its thread may go on reading after the service let go of the
    protocol, while the protocol library is reloaded. A connection without a
    description stays inactive.

    `VsendMessageAndGetReply` sends a request and takes the next framed message as its
    reply, under the exchange lock, so the thread cannot take the reply: it is neither
    traced nor given to the listeners. Bytes already held from the device take part in
    the reply's framing.
*/
class VTCPGenericClientConnection : public VTCPFramedClientConnection
{
public:
    VTCPGenericClientConnection (const juce::String& address, int port, const VGenericProtocolDescription* protocol,
                                 const VTCPFramedTimings& timings = {});
    ~VTCPGenericClientConnection() override;

    /** The reply's length (> 0), or -1 when the send failed or no reply came within
        the reply wait of silence; either failure inactivates the connection. `reply`
        grows to `bufferSize` bytes when smaller. */
    int VsendMessageAndGetReply (const void* request, int requestLength, juce::MemoryBlock& reply);

    /** True when `other` is the description object this connection was made for
        (compared as a pointer: `other` is not read). */
    bool visSameProtocol (const VGenericProtocolDescription* other) const noexcept   { return other == protocolIdentity; }

    /** The reader that the description's FRAME_TYPE chooses; -1 for other values. */
    int vreadNextMessage (uint8_t* output, int waitLimitMs);

protected:
    int vreadFramedMessage (uint8_t* output, int waitLimitMs) override   { return vreadNextMessage (output, waitLimitMs); }
    bool vreadsSocket() const override;

private:
    /** Which description the connection was made for: compared, never read. */
    const void* const protocolIdentity;
    const int frameType;
    const juce::MemoryBlock startBytes, stopBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPGenericClientConnection)
};
