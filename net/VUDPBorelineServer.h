#pragma once

#include "net/VUDPDatagramServer.h"

/**
    The receiver of the second product line's UDP frames: one frame per datagram, start
    byte 0x04, a big-endian 16-bit length at bytes 1-2 (frame length = length + 2) and
    end byte 0x05. An optional message filter may reject frames (captured as ignored).
*/
class VUDPBorelineServer : public VUDPDatagramServer
{
public:
    VUDPBorelineServer (int port, bool& success);

    static constexpr int bufferSize = 2048;
    ~VUDPBorelineServer() override;

    /** The address text under which received messages are captured. */
    static const char* const traceAddress;

protected:
    int vgetMessageLength (const uint8_t* datagram, int length) override;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPBorelineServer)
};
