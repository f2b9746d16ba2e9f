#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VTCPProcessor;

/**
    What the control service (`VMarwen3rdPartyControlService`) hands on of the outside
    controllers connected to it: each command line, and each connection made and
    ended. Called on the server's threads (a connection's processor thread for
    commands, the accept thread or the network tick for connections) with no lock of
    the service held; implementations guard their own state.
*/
class VMarwen3rdPartyControlCommandListener
{
public:
    virtual ~VMarwen3rdPartyControlCommandListener() = default;

    /** A command from the connection with that ID (`message`, `length` bytes). A
        reply goes into `reply` (1024 bytes long on the first call) with its length
        in `replyLength`; a length beyond the block's size is refused. */
    virtual void VcontrolCommandReceived (uint32_t connectionID, const juce::MemoryBlock& message, int length,
                                          juce::MemoryBlock& reply, int& replyLength) = 0;

    /** The connection with that ID ended. */
    virtual void VcontrolConnectionRemoved (uint32_t connectionID) = 0;

    /** A new connection got that ID. */
    virtual void VcontrolConnectionCreated (uint32_t connectionID, VTCPProcessor* connection) = 0;
};
