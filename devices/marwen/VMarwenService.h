#pragma once

#include "devices/marwen/VMarwenDeviceFiles.h"
#include "devices/marwen/VMarwenDeviceSettings.h"
#include "devices/marwen/VMarwenDiscovery.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/frame/VServiceInstance.h"
#include "devices/frame/VServiceLife.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VMarwenProtocolListener.h"
#include "net/VServerListener.h"
#include "net/VTCPMarwenTimings.h"

#include <juce_core/juce_core.h>

#include <atomic>

class VDeviceID;

/**
    The network service of the first product line ("Marwen Network Service").

    A face over its parts, whose operations it inherits: discovery and heartbeats
    (`VMarwenDiscovery`: the UDP server on port 19153, device events, device
    information, the update connection per device and the DSP values pushed on it),
    the request transport (`VMarwenRequestTransport`: the TCP and UDP clients and the
    requests on them), files, presets and firmware (`VMarwenDeviceFiles`) and the device
    settings with their reads (`VMarwenDeviceSettings`). The face itself is the thread,
    the listener the UDP server and the TCP connections hand their messages to, and
    the life cycle that starts and stops the parts in order.

    Owns: its parts (they own the clients and the UDP server). Does not own: the PC
    identity and the listeners.

    Threads: the life cycle and the listener lists belong to the message thread; the
    handlers run on the UDP server's processor threads and the TCP connections' threads;
    requests run on any thread and block it until the device answered or the transport
    gave up. The service holds no lock while it calls a listener or a client. A message
    that fails is logged and dropped; no exception leaves a handler.

    Life cycle: `VstartClients`, `VstartService`, `startThread`, listeners added; at the
    end listeners removed, `VstopService`, `stopThread (10000)`, `VstopClients`.

    Tests build their own instance with `Options` (free ports, loopback broadcasts,
    short waits and a hand-moved clock); the application uses `VgetInstance`.
*/
class VMarwenService : public juce::Thread,
                       public VServerListener,
                       public VMarwenProtocolListener,
                       public VMessageFilterListener,
                       public VServiceInstance<VMarwenService>,
                       public VMarwenRequestTransport,
                       public VMarwenDiscovery,
                       public VMarwenDeviceFiles,
                       public VMarwenDeviceSettings
{
public:
    /** Ports, waits and broadcast destination; the defaults are the system's. */
    using Options = VMarwenServiceOptions;

    VMarwenService();
    explicit VMarwenService (const Options& options);
    ~VMarwenService() override;

    //==============================================================================
    // Life cycle (message thread)

    /** Stores the PC identity (not owned; its MAC names this PC) and binds the UDP server.
        False, with the port in `failedPorts` (cleared first), when it cannot be bound. */
    bool VstartService (VDeviceID* pcIdentity, juce::Array<int>& failedPorts);
    /** Stops and deletes the UDP server and ends the service thread's loop. */
    bool VstopService();
    /** Stops the clients (which ends every request in progress), then waits for the
        workers that fetched device information for heartbeats. */
    bool VstopClients();

    //==============================================================================
    // Transport entry points (network threads)

    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    void VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override {}
    /** One message from UDP port 19153. */
    void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender) override;
    /** A message a device connection read on its own: a keep-alive reply or a pushed update. */
    void VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                const juce::MemoryBlock& block, int length) override;
    void VfilterMessage (int, const uint8_t*, int, bool&) override {}

    //==============================================================================
    /** Waits in 1000 ms steps until asked to exit or stopped; the work happens on the
        network threads. */
    void run() override;

    /** What the proxies' commands hold while they use the service: its end waits for them. */
    VServiceLife& VgetLife() noexcept    { return life; }

private:
    //==============================================================================
    std::atomic<bool> stopFlag { false };
    VServiceLife life;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenService)
};
