/*
 * Binds one UDP socket to a free port of the given address, then sends and receives single
 * datagrams through it.
 */
#include "VSimulatedBorelineDevice.h"

VSimulatedBorelineDevice::VSimulatedBorelineDevice (const juce::String& addressToUse)
    : socket (false)
    , address (addressToUse)
{
    if (socket.bindToPort (0, address))
        port = socket.getBoundPort();
}

bool VSimulatedBorelineDevice::Vsend (int toPort, const Bytes& frame)
{
    return socket.write (address, toPort, frame.data(), (int) frame.size()) == (int) frame.size();
}

VSimulatedBorelineDevice::Bytes VSimulatedBorelineDevice::Vreceive (int timeoutMs)
{
    if (socket.waitUntilReady (true, timeoutMs) != 1)
        return {};
    Bytes buffer (4096);
    const int got = socket.read (buffer.data(), (int) buffer.size(), false);
    // A failed read gives a negative count, which becomes an empty result here.
    buffer.resize ((size_t) juce::jmax (0, got));
    return buffer;
}
