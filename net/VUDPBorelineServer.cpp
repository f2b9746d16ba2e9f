/*
 * Checks that a received datagram opens with one well-formed 0x04 frame and tells the inherited
 * receive loop how many bytes to pass on, 0 meaning skip.
 */
#include "net/VUDPBorelineServer.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"

const char* const VUDPBorelineServer::traceAddress = "Boreline_UDP";

VUDPBorelineServer::VUDPBorelineServer (int portToBind, bool& success)
    : VUDPDatagramServer (portToBind, success, { "VUDPBorelineServer", traceAddress, bufferSize, false })
{
}

VUDPBorelineServer::~VUDPBorelineServer()
{
    // The receive loop calls this class's vgetMessageLength, so the thread has to end before this
    // part of the object is gone.
    stopThread (2000);
}

int VUDPBorelineServer::vgetMessageLength (const uint8_t* buffer, int length)
{
    if (buffer[0] != 0x04)
    {
        VUtility::VlogMessageString (4, "VUDPBorelineServer->run: Invalid Start Byte Read \""
                                            + juce::String ((int) (int8_t) buffer[0]) + "\". Ignore message.");
        return 0;
    }

    // Example: 04 00 03 41 05 declares 3, so frameLength is 5 and buffer[4] must be 0x05; bytes
    // after that are left out. A declared 0 or 1 fails, because the byte checked is then still
    // part of the length field.
    const int declared = length >= 3 ? ((int) buffer[1] << 8) | (int) buffer[2] : 0;
    const int frameLength = declared + 2;
    if (length < 3 || length < frameLength || buffer[frameLength - 1] != 0x05)
    {
        VUtility::VlogMessageString (4, "VUDPBorelineServer->run: Message buffer \"" + juce::String (length)
                                            + "\" shorter than expected message size \""
                                            + juce::String (length < 3 ? 3 : frameLength) + "\". Ignore message.");
        return 0;
    }

    if (visFilterEnabled() && visFilteredOut (buffer, frameLength))
    {
        // The base loop captures accepted messages only, so a filtered frame is recorded here.
        vtraceReceived (traceAddress, buffer, frameLength, VNetworkTrace::kindIgnore);
        return 0;
    }
    return frameLength;
}
