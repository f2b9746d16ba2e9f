#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    Receives whole first-line messages that a TCP connection read on its own (pushed
    updates, replies on the update connection, replies to the periodic message).

    Called on the connection's thread. `block` may be larger than the message; only its
    first `length` bytes belong to it.
*/
class VMarwenProtocolListener
{
public:
    virtual ~VMarwenProtocolListener() = default;

    virtual void VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                        const juce::MemoryBlock& block, int length) = 0;
};
