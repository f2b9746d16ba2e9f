#include "net/VUDPBorelineServer.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"

const char* const VUDPBorelineServer::traceAddress = "Boreline_UDP";

VUDPBorelineServer::VUDPBorelineServer (int portToBind, bool& success)
    : VUDPServer (portToBind, success)
{
}

VUDPBorelineServer::~VUDPBorelineServer()
{
    stopThread (2000);
}

void VUDPBorelineServer::run()
{
    if (! vbeginRun ("VUDPBorelineServer->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    while (vshouldRun())
    {
        try
        {
            if (vwaitForDatagram (20) != 1)
                continue;
            const int length = vreadDatagram (buffer, bufferSize);
            if (length <= 0)
                continue;

            if (buffer[0] != 0x04)
            {
                VUtility::VlogMessageString (4, "VUDPBorelineServer->run: Invalid Start Byte Read \""
                                                    + juce::String ((int) (int8_t) buffer[0]) + "\". Ignore message.");
                continue;
            }

            const int declared = length >= 3 ? ((int) buffer[1] << 8) | (int) buffer[2] : 0;
            const int frameLength = declared + 2;
            if (length < 3 || length < frameLength || buffer[frameLength - 1] != 0x05)
            {
                VUtility::VlogMessageString (4, "VUDPBorelineServer->run: Message buffer \"" + juce::String (length)
                                                    + "\" shorter than expected message size \""
                                                    + juce::String (length < 3 ? 3 : frameLength) + "\". Ignore message.");
                continue;
            }

            if (visFilterEnabled() && visFilteredOut (buffer, frameLength))
            {
                vtraceReceived (traceAddress, buffer, frameLength, VNetworkTrace::kindIgnore);
                continue;
            }

            vtraceReceived (traceAddress, buffer, frameLength);
            if (! vdispatchMessage (buffer, frameLength))
                VUtility::VlogMessage (4, "VUDPBorelineServer->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPBorelineServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}
