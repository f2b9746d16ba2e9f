/*
 * Exchanges framed messages with one device, using the framing copied from its protocol
 * description at construction. The connection's thread reads through vreadFramedMessage and a
 * request reads its reply through the same vreadNextMessage, so the exchange lock decides which of
 * them gets the next message. A failed exchange inactivates the connection, and later requests on
 * it end at the VisActive check.
 */
#include "net/VTCPGenericClientConnection.h"

#include "core/VLog.h"
#include "protocols/VGenericProtocolDescription.h"

VTCPGenericClientConnection::VTCPGenericClientConnection (const juce::String& address, int port,
                                                          const VGenericProtocolDescription* description,
                                                          const VTCPFramedTimings& timings)
    : VTCPFramedClientConnection ("VTCPGenericClientConnection", "TCP_Generic_", address, port, description != nullptr,
                                  timings)
    , protocolIdentity (description)
    , frameType (description != nullptr ? description->VgetFrameType() : VGenericProtocolDescription::V_FRAME_TYPE_NONE)
    , startBytes (description != nullptr ? description->VgetStartBytes() : juce::MemoryBlock())
    , stopBytes (description != nullptr ? description->VgetStopBytes() : juce::MemoryBlock())
{
}


// With the default timings the wait is 3000 + 1000 = 4000 ms, one second more than a reconnect
// that the thread may be in.
VTCPGenericClientConnection::~VTCPGenericClientConnection()
{
    // The thread reads through this class: it must end before this part goes.
    stopThread (timings.connectTimeoutMs + 1000);
}

bool VTCPGenericClientConnection::vreadsSocket() const
{
    // Must name the same frame types as the switch in vreadNextMessage; a new type has to be added
    // in both places.
    return protocolIdentity != nullptr
           && (frameType == VGenericProtocolDescription::V_START_STOP_BYTE
               || frameType == VGenericProtocolDescription::V_STOP_BYTE_ONLY
               || frameType == VGenericProtocolDescription::V_USE_IP_FRAME);
}

int VTCPGenericClientConnection::vreadNextMessage (uint8_t* output, int waitLimitMs)
{
    if (protocolIdentity == nullptr)
        return -1;

    switch (frameType)
    {
        case VGenericProtocolDescription::V_START_STOP_BYTE:
            return vreadNextStartStopFramingMessage (output, waitLimitMs, startBytes, stopBytes);
        case VGenericProtocolDescription::V_STOP_BYTE_ONLY:
            return vreadNextStopFramingMessage (output, waitLimitMs, stopBytes);
        case VGenericProtocolDescription::V_USE_IP_FRAME:
            return vreadNextIPFramingMessage (output, waitLimitMs);
        default:
            return -1;
    }
}

int VTCPGenericClientConnection::VsendMessageAndGetReply (const void* request, int requestLength, juce::MemoryBlock& reply)
{
    // The block only grows, so its size says nothing about the reply: the caller has to go by the
    // returned length.
    if (reply.getSize() < (size_t) bufferSize)
        reply.setSize ((size_t) bufferSize);

    // Held over the send and the read, so a second request waits here until the first has its
    // reply or has failed.
    const juce::ScopedLock sl (exchangeLock);
    if (! VisActive())
    {
        VUtility::VlogMessage (1, "VTCPGenericClientConnection->VsendMessageAndGetReply: Connective already inactive. Waiting for cleanup");
        return -1;
    }

    if (! VsendMessage (request, requestLength))
    {
        vinactivateConnection();
        VUtility::VlogMessage (1, "VTCPGenericClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!");
        return -1;
    }

    try
    {
        const int length = vreadNextMessage (static_cast<uint8_t*> (reply.getData()), timings.replyWaitMs);
        // A length of 0 counts as a failure like -1. The connection is given up then, because a
        // reply that came late would be taken as the answer to the next request.
        if (length > 0)
            return length;
        vinactivateConnection();
        VUtility::VlogMessage (1, "VTCPGenericClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!");
        return -1;
    }
    catch (...)
    {
        vinactivateConnection();
        VUtility::VlogMessage (1, "VTCPGenericClientConnection->VsendMessageAndGetReply: Read Exception: Abort Read!");
        return -1;
    }
}
