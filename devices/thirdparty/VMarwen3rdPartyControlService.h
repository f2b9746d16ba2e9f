#pragma once

#include "devices/frame/VIdleServiceThread.h"
#include "devices/thirdparty/VMarwen3rdPartyControlCommandListener.h"
#include "devices/frame/VServiceInstance.h"
#include "model/ids/VUnique32BitID.h"
#include "net/VServerListener.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <map>

/**
    The server side for outside controllers that send control commands over TCP
    ("Marwen 3rd Party Control Service"): the owner (`VServerListener`) of a TCP
    server of the control kind, which keeps one entry per connection under a unique
    32-bit ID and hands every command line to its command listeners, last added
    first, with a reply block of 1024 bytes; the reply the listeners leave goes back
    to the controller, a longer one is refused (logged) and nothing is sent.

    The server does not give its connections handles: the service writes each new
    connection's ID into its processor as the handle, so a command carries the ID of
    its connection. A connection reported twice is kept once (logged).

    The application creates no server for it and never starts its thread (an idle
    loop). Threads: the server's threads call the handlers; the table is guarded by
    the service's lock, which is never held across a listener call. Listeners are
    added and removed while no server reports to the service.
*/
class VMarwen3rdPartyControlService : public VIdleServiceThread,
                                      public VServerListener,
                                      public VServiceInstance<VMarwen3rdPartyControlService>
{
public:
    static constexpr int replyBufferSize = 1024;

    VMarwen3rdPartyControlService();
    ~VMarwen3rdPartyControlService() override;

    void VaddCommandListener (VMarwen3rdPartyControlCommandListener* listener);
    void VremoveCommandListener (VMarwen3rdPartyControlCommandListener* listener);

    /** Connections in the table. */
    int VgetConnectionCount() const;
    /** The ID of a listed connection; 0 when it is not listed. */
    uint32_t VgetConnectionID (const VTCPProcessor* connection) const;

    /** Clears the stop flag and starts the idle loop. */
    void VstartService();
    /** Ends the idle loop (within one step). */
    void VstopService();

    //==============================================================================
    void VtcpConnectionCreatedHandler (VTCPProcessor* processor, int port) override;
    void VtcpConnectionRemovedHandler (VTCPProcessor* processor, int port) override;
    void VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                             juce::MemoryBlock& reply, int& replyLength, bool& flag) override;
    void VudpMessageHandler (juce::MemoryBlock&, int, uint8_t&, uint32_t) override {}

private:
    mutable juce::CriticalSection lock;
    VUnique32BitID connectionIDs;
    std::map<uint32_t, VTCPProcessor*> connections;
    juce::Array<VMarwen3rdPartyControlCommandListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwen3rdPartyControlService)
};
