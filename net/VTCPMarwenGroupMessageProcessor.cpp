/*
 * The constructor copies the message, run() passes it to the client in one call and keeps the
 * result, and the destructor waits for that call.
 */
#include "net/VTCPMarwenGroupMessageProcessor.h"

#include "core/VThreadName.h"

#include "net/VTCPMarwenClient.h"

VTCPMarwenGroupMessageProcessor::VTCPMarwenGroupMessageProcessor (VTCPMarwenClient* marwenClient, juce::int64 id,
                                                                  const juce::String& address, int devicePort,
                                                                  const void* data, int length)
    : juce::Thread ("TCP Processor Thread")
    , client (marwenClient)
    , deviceID (id)
    , ipAddress (address)
    , port (devicePort)
{
    if (data != nullptr && length > 0)
        message.append (data, (size_t) length);
}

VTCPMarwenGroupMessageProcessor::~VTCPMarwenGroupMessageProcessor()
{
    // run() never checks the exit request, so this waits up to 10000 ms for the send to return
    // before the members go.
    stopThread (10000);
}

void VTCPMarwenGroupMessageProcessor::run()
{
    VThreadName::VsetCurrent (getThreadName());
    if (client != nullptr && message.getSize() > 0)
        sent = client->VsendMessage (deviceID, ipAddress, port, true, message.getData(), (int) message.getSize());
    // A second start would find no bytes, send nothing and leave `sent` unchanged.
    message.reset();
}
