#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

/**
    A simulated second-line device on a loopback address: one UDP socket of its own
    that sends frames (built by the tests' own encoder) to a port and receives what
    the PC sends to the device's port. It builds no bytes with the product's code.
*/
class VSimulatedBorelineDevice
{
public:
    using Bytes = std::vector<uint8_t>;

    explicit VSimulatedBorelineDevice (const juce::String& address = "127.0.0.1");

    /** The bound port (0 when binding failed). */
    int VgetPort() const noexcept   { return port; }

    /** One datagram from the device's socket to `toPort` on the loopback address. */
    bool Vsend (int toPort, const Bytes& frame);

    /** The next datagram received within `timeoutMs`, or empty. */
    Bytes Vreceive (int timeoutMs);

private:
    juce::DatagramSocket socket;
    const juce::String address;
    int port = 0;
};
