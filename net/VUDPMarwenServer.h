#pragma once

#include "net/VUDPServer.h"

#include <functional>

/**
    The receiver of the first product line's UDP port 19153: it reads the waiting
    datagrams of up to 2048 bytes each, many with one system call, and cuts each into
    messages that run from the start byte 0x1B to the end byte 0x0D; one datagram may carry several messages, bytes before a
    start byte are dropped, and an unfinished message at the datagram's end is dropped
    with it (never joined with the next datagram). The messages of every datagram
    read in one pass go to one processor of the pool as one batch, in their order,
    each with its datagram's sender.
*/
class VUDPMarwenServer : public VUDPServer
{
public:
    /** Binds to port 19153, or to the given port (0: any free port; tests). */
    explicit VUDPMarwenServer (bool& success, int port = defaultPort);

    static constexpr int defaultPort = 19153;
    static constexpr int bufferSize = 2048;
    static constexpr int maxDatagramsPerWake = 256;
    static constexpr int readChunk = 32;   ///< datagrams read with one system call
    static constexpr int gatherMs = 10;   ///< pause after a busy pass, for the next datagrams to gather
    static constexpr int quietGatherMs = 25;   ///< pause after a quiet pass
    /** A pass of fewer datagrams is quiet; with a receive queue of at least
        `roomyReceiveBuffer` bytes, one of fewer than `roomyQuietPassDatagrams`. */
    static constexpr int quietPassDatagrams = 32;
    static constexpr int roomyQuietPassDatagrams = 200;
    static constexpr int receiveBufferRequest = 1024 * 1024;
    static constexpr int roomyReceiveBuffer = 1024 * 1024;
    ~VUDPMarwenServer() override;

    void run() override;

    /** Cuts one datagram into its messages and hands each to `message`, in order:
        each runs from a start byte 0x1B to the next end byte 0x0D; bytes before a
        start byte and an unfinished message at the end are dropped. */
    static void VsplitDatagram (const uint8_t* datagram, int length,
                                const std::function<void (const uint8_t* message, int messageLength)>& message);

    /** The address text under which received messages are captured. */
    static const char* const traceAddress;

private:
    // Fewer datagrams than this make a quiet pass.
    int quietPass = quietPassDatagrams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPMarwenServer)
};
