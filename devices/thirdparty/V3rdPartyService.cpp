/*
 * Carries finished command blocks to third-party devices over one TCP and one UDP client, and
 * hands replies back to the caller or the parameter object. The send and read methods choose a
 * path by the parameter's transport, 0 for TCP and 1 for UDP, and meet in
 * vtcpSendCommandAndGetReply or vudpSendCommand. The clients are shared by the calling threads:
 * clientLock guards only the two pointers, not an exchange, and callers work on their own
 * shared_ptr copy. Before VstartClients and after VstopClients both pointers are null and
 * exchanges fail.
 */
#include "devices/thirdparty/V3rdPartyService.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "net/VListenerCalls.h"
#include "net/VTCPClient.h"
#include "net/VUDPClient.h"

V3rdPartyService::V3rdPartyService (const VTCPClientTimings& timings)
    : juce::Thread ("3rd Party Network Service")
    , tcpTimings (timings)
{
}

V3rdPartyService::~V3rdPartyService()
{
    stopFlag = true;
    // The thread must have ended before the juce::Thread base is destroyed, because run belongs to
    // this class. stopThread signals the exit and wakes the wait, so the 10 s limit is an upper
    // bound; the clients go last.
    stopThread (10000);
    VstopClients();
}

V3rdPartyService& V3rdPartyService::VgetInstance()
{
    static V3rdPartyService instance;
    return instance;
}

//==============================================================================
void V3rdPartyService::VstartClients()
{
    // The old pair is stopped first; the new clients are then built and started without the lock
    // and published together. In between the getters return null, so a concurrent exchange fails
    // instead of meeting a half-started client.
    VstopClients();
    auto tcp = std::make_shared<VTCPClient> (tcpTimings);
    tcp->VsetIdleTimeout (tcpIdleTimeoutMs);
    tcp->VstartClient();
    auto udp = std::make_shared<VUDPClient> (0);
    udp->VstartClient();
    const juce::ScopedLock sl (clientLock);
    tcpClient = std::move (tcp);
    udpClient = std::move (udp);
}

bool V3rdPartyService::VstopClients()
{
    std::shared_ptr<VTCPClient> tcp;
    std::shared_ptr<VUDPClient> udp;
    {
        // Moving empties the members under the lock, so no later call can pick these clients up.
        // The stops, which may wait, then run outside it and don't block the getters. A second
        // call finds null pointers and just returns true.
        const juce::ScopedLock sl (clientLock);
        tcp = std::move (tcpClient);
        udp = std::move (udpClient);
    }
    if (tcp != nullptr)
        tcp->VstopClient();
    if (udp != nullptr)
        udp->VstopClient();
    return true;
}

bool V3rdPartyService::VstartService()
{
    stopFlag = false;
    return true;
}

bool V3rdPartyService::VstopService()
{
    // Ends the loop in run without waking it: the flag is seen when the current wait of up to 1000
    // ms is over.
    stopFlag = true;
    return true;
}

std::shared_ptr<VTCPClient> V3rdPartyService::vgetTCPClient() const
{
    const juce::ScopedLock sl (clientLock);
    return tcpClient;
}

std::shared_ptr<VUDPClient> V3rdPartyService::vgetUDPClient() const
{
    const juce::ScopedLock sl (clientLock);
    return udpClient;
}

bool V3rdPartyService::VhasTCPClient() const
{
    return vgetTCPClient() != nullptr;
}

void V3rdPartyService::run()
{
    stopFlag = false;
    while (! threadShouldExit() && ! stopFlag)
        wait (1000);
}

//==============================================================================
bool V3rdPartyService::vtcpSendCommandAndGetReply (const juce::String& address, int port, bool keepConnected,
                                                   const juce::MemoryBlock& command, juce::MemoryBlock& reply,
                                                   bool terminated, uint8_t terminatorByte)
{
    auto client = vgetTCPClient();
    // The size of reply on entry is the request: that many bytes are wanted back, and an empty
    // block asks for none. A missing client gives -1 and so shares the error path below.
    const int wanted = (int) reply.getSize();
    const int read = client == nullptr ? -1
                                       : client->VsendMessageAndGetReply (address, port, ! keepConnected, command.getData(),
                                                                          (int) command.getSize(), reply.getData(), wanted,
                                                                          true, terminated, terminatorByte);
    if (read < 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService::vtcpSendCommandAndGetReply: Error writing TCP message to remote.");
        reply.reset();
        return false;
    }
    // A count of 0 is still success, with an empty reply. Otherwise the block is cut to what
    // arrived: with 100 wanted and 12 read it ends at 12 bytes. The jmin keeps it from growing
    // past the buffer that was passed in.
    if (read == 0)
        reply.reset();
    else
        reply.setSize ((size_t) juce::jmin (read, wanted));
    return true;
}

bool V3rdPartyService::vudpSendCommand (const juce::String& address, int port, const juce::MemoryBlock& command)
{
    auto client = vgetUDPClient();
    if (client == nullptr || ! client->VsendMessage (address, port, 0, command.getData(), (unsigned int) command.getSize()))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->vudpSendCommand: Error writing UDP message to remote.");
        return false;
    }
    return true;
}

//==============================================================================
bool V3rdPartyService::VsendDSPWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command)
{
    switch (parameter.VgetTransport())
    {
        case 0:
        {
            // An empty block asks for no bytes back, so the result tells only whether the command
            // was sent, not what the device made of it.
            juce::MemoryBlock noReply;
            if (VhasTCPClient()
                && vtcpSendCommandAndGetReply (parameter.VgetIPAddress(), parameter.VgetPort(), parameter.VgetTCPKeep(),
                                               command, noReply, false, 0))
                return true;
            VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPWriteCommand: Error sending TCP DSP write command. Send Aborted!");
            return false;
        }
        case 1:
            if (vgetUDPClient() != nullptr && vudpSendCommand (parameter.VgetIPAddress(), parameter.VgetPort(), command))
                return true;
            VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPWriteCommand: Error sending UDP DSP write command. Send Aborted!");
            return false;
        default:
            VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPWriteCommand: Invalid transport type. Send Aborted!");
            return false;
    }
}

bool V3rdPartyService::vexchangeRead (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& request,
                                      bool keepConnected, juce::MemoryBlock& reply, int32_t& rawValue)
{
    int expected = 0;
    bool terminated = false;
    uint8_t terminator = 0;
    // A length of 0 or less is refused here: zero would ask for no reply, and a negative one would
    // turn into a huge size_t in setSize.
    if (! VhasTCPClient() || ! parameter.VgetReadResultInfo (reply, expected, terminated, terminator) || expected <= 0)
        return false;
    // This size tells vtcpSendCommandAndGetReply how much to read. The block may come back
    // shorter, and VinterpretReadResult then judges what is left; after a failed exchange it isn't
    // called.
    reply.setSize ((size_t) expected, true);
    return vtcpSendCommandAndGetReply (parameter.VgetIPAddress(), parameter.VgetPort(), keepConnected, request, reply,
                                       terminated, terminator)
           && parameter.VinterpretReadResult (reply, rawValue);
}

bool V3rdPartyService::VsendDSPReadCommand (VDSP3rdPartyParameterID* parameter, const juce::MemoryBlock& request,
                                            int32_t& rawValue)
{
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Null param ID Send Aborted!");
        return false;
    }
    if (parameter->VgetTransport() != 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!");
        return false;
    }
    juce::MemoryBlock reply;
    if (! vexchangeRead (*parameter, request, parameter->VgetTCPKeep(), reply, rawValue))
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
        return false;
    }
    VcallDSPListeners (*parameter, reply);
    return true;
}

bool V3rdPartyService::VsendDSPTestWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command)
{
    switch (parameter.VgetTransport())
    {
        case 1:
            if (vgetUDPClient() == nullptr)
            {
                VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending UDP DSP Test write command. null value. Send Aborted!");
                return false;
            }
            // Stored before sending, so the parameter holds the tried command even if the send
            // fails.
            parameter.VsetTestCommand (command);
            if (! vudpSendCommand (parameter.VgetIPAddress(), parameter.VgetPort(), command))
            {
                VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending UDP DSP Test write command. Send Aborted!");
                return false;
            }
            return true;
        case 0:
        {
            if (! VhasTCPClient())
            {
                VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending TCP DSP Test write command. null value. Send Aborted!");
                return false;
            }
            // With a terminator the device's answer (up to 100 bytes) is kept for the
            // test screen; without one nothing is read back.
            const bool terminated = parameter.VgetEndType() != 0;
            juce::MemoryBlock reply;
            if (terminated)
                reply.setSize ((size_t) testReplyLimit, true);
            parameter.VsetTestCommand (command);
            const bool ok = vtcpSendCommandAndGetReply (parameter.VgetIPAddress(), parameter.VgetPort(), false, command, reply,
                                                        terminated, parameter.VgetEndByte());
            // Stored before the result is checked: a failed exchange has emptied the block, so the
            // answer of an earlier test doesn't stay behind.
            parameter.VsetTestReply (reply);
            if (! ok)
            {
                VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestWriteCommand: Error sending TCP DSP Test write command. Send Aborted!");
                return false;
            }
            return true;
        }
        default:
            // Any other transport sends nothing and still counts as success, whereas
            // VsendDSPWriteCommand refuses it.
            return true;
    }
}

bool V3rdPartyService::VsendDSPTestReadCommand (VDSP3rdPartyParameterID* parameter, const juce::MemoryBlock& request,
                                                int32_t& rawValue)
{
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Null param ID Send Aborted!");
        return false;
    }
    if (parameter->VgetTransport() != 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Does not support NON-TCP Read. Send Aborted!");
        return false;
    }
    // Asks the same questions as vexchangeRead beforehand, with a throwaway block, so a read that
    // can't start returns before VsetTestReply and leaves the previous test reply in place.
    juce::MemoryBlock probe;
    int expected = 0;
    bool terminated = false;
    uint8_t terminator = 0;
    if (! VhasTCPClient() || ! parameter->VgetReadResultInfo (probe, expected, terminated, terminator) || expected <= 0)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP read command. Null value. Send Aborted!");
        return false;
    }
    juce::MemoryBlock reply;
    const bool ok = vexchangeRead (*parameter, request, false, reply, rawValue);
    // Stored whatever the outcome: a reply that arrived but could not be interpreted is kept for
    // the test, while a failed transfer leaves an empty block.
    parameter->VsetTestReply (reply);
    if (! ok)
    {
        VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
        return false;
    }
    return true;
}

//==============================================================================
bool V3rdPartyService::VcheckTCPConnection (const juce::String& address, int port)
{
    uint32_t value = 0;
    // Evaluated left to right, so a bad address or port is refused before any network use; port
    // 65535 passes, 65536 does not. The connect below is a static call, so the held client only
    // has to exist and isn't passed to it.
    if (! VUtility::VparseIPAddress (address, value) || value == 0 || port < 1 || port > 65535 || ! VhasTCPClient())
        return false;
    return VTCPClient::VcheckTCPConnection (address, port);
}

bool V3rdPartyService::VcheckDeviceTCPConnection (const VDSP3rdPartyParameterID* parameter)
{
    return parameter != nullptr && VcheckTCPConnection (parameter->VgetIPAddress(), parameter->VgetPort());
}

bool V3rdPartyService::VcloseAllTCPConnections()
{
    if (auto client = vgetTCPClient())
        client->VcloseAllConnections();
    return true;
}

//==============================================================================
void V3rdPartyService::VaddDSPServiceListener (V3rdPartyDSPServiceListener* listener)
{
    // Null must stay out of the list because VcallDSPListeners hands each entry on as a reference.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void V3rdPartyService::VremoveDSPServiceListener (V3rdPartyDSPServiceListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

void V3rdPartyService::VcallDSPListeners (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& reply)
{
    // Parameter and reply are passed on without a copy, so a listener that needs the bytes after
    // its callback has to copy them.
    VUtility::VcallListenersNewestFirst (listeners, [&] (V3rdPartyDSPServiceListener& listener)
                                         { listener.VDSP3rdPartyDataUpdated (&parameter, reply); });
}
