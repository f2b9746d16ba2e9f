#pragma once

#include <juce_core/juce_core.h>

class VTCPMarwenClient;

/**
    A one-shot thread that sends one first-line message to one device through a
    first-line TCP client (the connection closes when idle) and ends. It keeps its own
    copy of the message; the client is not owned and must outlive the thread.
*/
class VTCPMarwenGroupMessageProcessor : public juce::Thread
{
public:
    VTCPMarwenGroupMessageProcessor (VTCPMarwenClient* client, juce::int64 deviceID, const juce::String& ipAddress,
                                     int port, const void* message, int length);
    ~VTCPMarwenGroupMessageProcessor() override;

    /** Sends the message once (when client and message are present), then frees it. */
    void run() override;

    /** The result of the send; false before it ran. */
    bool VwasSent() const noexcept    { return sent.load(); }

private:
    VTCPMarwenClient* const client;
    const juce::int64 deviceID;
    const juce::String ipAddress;
    const int port;
    juce::MemoryBlock message;
    std::atomic<bool> sent { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPMarwenGroupMessageProcessor)
};
