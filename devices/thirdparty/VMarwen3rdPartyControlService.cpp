/*
 * Keeps a table of a TCP server's control connections and passes their commands on. A created
 * connection gets an ID, enters the table and has that ID written into it as its handle; a later
 * command brings the handle back, which tells the listeners whose it is. Both connection handlers
 * finish their table work under the lock and call the listeners only after releasing it.
 */
#include "devices/thirdparty/VMarwen3rdPartyControlService.h"

#include "core/VLog.h"
#include "net/VListenerCalls.h"
#include "net/VTCPProcessor.h"

#include <limits>

VMarwen3rdPartyControlService::VMarwen3rdPartyControlService()
    : VIdleServiceThread ("Marwen 3rd Party Control Service", 100)
{
}

VMarwen3rdPartyControlService::~VMarwen3rdPartyControlService() = default;

void VMarwen3rdPartyControlService::VstartService()
{
    vstartIdling();
}

void VMarwen3rdPartyControlService::VstopService()
{
    vstopIdling();
}

void VMarwen3rdPartyControlService::VaddCommandListener (VMarwen3rdPartyControlCommandListener* listener)
{
    VUtility::VaddListenerOnce (listeners, listener);
}

void VMarwen3rdPartyControlService::VremoveCommandListener (VMarwen3rdPartyControlCommandListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

int VMarwen3rdPartyControlService::VgetConnectionCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) connections.size();
}

uint32_t VMarwen3rdPartyControlService::VgetConnectionID (const VTCPProcessor* connection) const
{
    const juce::ScopedLock sl (lock);
    for (auto& entry : connections)
        if (entry.second == connection)
            return entry.first;
    return 0;
}

//==============================================================================
void VMarwen3rdPartyControlService::VtcpConnectionCreatedHandler (VTCPProcessor* processor, int)
{
    if (processor == nullptr)
        return;
    uint32_t id = 0;
    {
        const juce::ScopedLock sl (lock);
        // The map is keyed by ID, so a repeated processor is found by comparing pointers.
        for (auto& entry : connections)
            if (entry.second == processor)
            {
                VUtility::VlogMessage (1, "VMarwen3rdPartyControlService::VtcpConnectionCreatedHandler: duplicate TCP connection detected. ignore this new one!");
                return;
            }
        id = connectionIDs.VallocateHandle (processor);
        // The handle is an int and VtcpMessageHandler turns whatever is not positive into 0. An ID
        // of 2147483648 would come back negative and lose its connection, so it is returned.
        if (id > (uint32_t) std::numeric_limits<int>::max())
        {
            connectionIDs.VreleaseHandle (id);
            id = 0;
        }
        // 0 stands for no connection, and an ID already in the table would overwrite another
        // connection's entry.
        if (id == 0 || connections.count (id) != 0)
        {
            VUtility::VlogMessage (1, "VMarwen3rdPartyControlService::VtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore this connection");
            return;
        }
        connections[id] = processor;
        // Commands carry their connection's handle: make it the connection's ID.
        processor->VsetConnectionHandle ((int) id);
    }
    VUtility::VcallListenersNewestFirst (listeners, [&] (VMarwen3rdPartyControlCommandListener& listener)
                                         { listener.VcontrolConnectionCreated (id, processor); });
}

void VMarwen3rdPartyControlService::VtcpConnectionRemovedHandler (VTCPProcessor* processor, int)
{
    uint32_t id = 0;
    {
        const juce::ScopedLock sl (lock);
        for (auto it = connections.begin(); it != connections.end(); ++it)
            if (it->second == processor)
            {
                id = it->first;
                connections.erase (it);
                connectionIDs.VreleaseHandle (id);
                break;
            }
    }
    // A connection that was ignored on creation ends here too, so listeners are not told of the
    // end of one they never heard of.
    if (id == 0)
    {
        VUtility::VlogMessage (1, "VMarwen3rdPartyControlService::VtcpConnectionRemovedHandler: Cannot find the connection to remove");
        return;
    }
    VUtility::VcallListenersNewestFirst (listeners, [id] (VMarwen3rdPartyControlCommandListener& listener)
                                         { listener.VcontrolConnectionRemoved (id); });
}

void VMarwen3rdPartyControlService::VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message,
                                                        int messageLength, juce::MemoryBlock& reply, int& replyLength,
                                                        bool&)
{
    replyLength = 0;
    if (messageLength < 0 || (size_t) messageLength > message.getSize())
        return;

    // A handle of 0 or below reaches the listeners as ID 0, which no table entry has.
    const auto id = connectionHandle > 0 ? (uint32_t) connectionHandle : 0u;
    // The listeners share this block and length, so a later call can replace what an earlier one
    // left.
    juce::MemoryBlock answer (replyBufferSize, true);
    int answerLength = 0;
    VUtility::VcallListenersNewestFirst (listeners, [&] (VMarwen3rdPartyControlCommandListener& listener)
                                         { listener.VcontrolCommandReceived (id, message, messageLength, answer, answerLength); });

    // Both limits count: 1500 bytes are refused even if a listener grew the block to fit, and 200
    // if it shrank the block to 100. A negative length passes here and ends below as no reply.
    if (answerLength > replyBufferSize || (size_t) juce::jmax (0, answerLength) > answer.getSize())
    {
        VUtility::VlogMessage (1, "VMarwen3rdPartyControlService::VtcpMessageHandler: reply message larger than provided buffer");
        return;
    }
    if (answerLength <= 0)
        return;
    // copyFrom cuts off what does not fit, so the block is grown first where needed.
    reply.ensureSize ((size_t) answerLength);
    reply.copyFrom (answer.getData(), 0, (size_t) answerLength);
    replyLength = answerLength;
}
