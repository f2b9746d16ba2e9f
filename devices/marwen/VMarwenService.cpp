/*
 * Ties the parts of the first-line service together and fixes the order in which they start and
 * end. Datagrams and connection messages that arrive on network threads go straight on to the
 * inherited receive methods, and the progress of file work comes back through `vnotifyProgress`.
 * The service's own thread does no work: it sleeps until `stopFlag` or an exit request ends its
 * loop.
 */
#include "devices/marwen/VMarwenService.h"

//==============================================================================
VMarwenService::VMarwenService()
    : VMarwenService (Options())
{
}

VMarwenService::VMarwenService (const Options& optionsToUse)
    : juce::Thread ("Marwen Network Service")
    , VMarwenRequestTransport (optionsToUse, *this)
    , VMarwenDiscovery (static_cast<VMarwenRequestTransport&> (*this), static_cast<VServerListener&> (*this))
    , VMarwenDeviceFiles (*this, [this] (juce::int64 deviceID, bool started, bool finished, int caption, double fraction)
                          { vnotifyProgress (deviceID, started, finished, caption, fraction); })
    , VMarwenDeviceSettings (static_cast<VMarwenRequestTransport&> (*this))
{
}

VMarwenService::~VMarwenService()
{
    // Messages are refused first and their handlers waited for last, while the server, the thread
    // and the clients go down in between.
    vrefuseMessages();
    VstopService();
    stopThread (10000);
    VstopClients();
    // A command that read this service before its family left finishes with it.
    life.VendAndWait();
    vwaitForMessageHandlers();
}

//==============================================================================
bool VMarwenService::VstartService (VDeviceID* identity, juce::Array<int>& failedPorts)
{
    // A start always begins from the stopped state; `stopFlag` is cleared after this call because
    // stopping sets it.
    VstopService();
    failedPorts.clear();
    stopFlag = false;
    return vstartDiscovery (identity, failedPorts);
}

bool VMarwenService::VstopService()
{
    vstopDiscovery();
    stopFlag = true;
    // Wakes `run` from its 1000 ms wait; the flag is set before, so the loop sees it at once.
    notify();
    return true;
}

bool VMarwenService::VstopClients()
{
    VMarwenRequestTransport::VstopClients();
    vjoinDeviceInfoRequests();
    return true;
}

void VMarwenService::run()
{
    while (! threadShouldExit() && ! stopFlag.load())
        wait (1000);
}

//==============================================================================
// Transport entry points

void VMarwenService::VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t&, uint32_t sender)
{
    vreceiveDatagram (message, messageLength, sender);
}

void VMarwenService::VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                            const juce::MemoryBlock& block, int length)
{
    vreceiveConnectionMessage (deviceID, ipAddress, port, block, length);
}

