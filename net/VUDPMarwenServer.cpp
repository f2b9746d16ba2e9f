#include "net/VUDPMarwenServer.h"

#include "core/VLog.h"

#include <cstring>

const char* const VUDPMarwenServer::traceAddress = "Marwen_UDP";

namespace
{
constexpr uint8_t startByte = 0x1B;
constexpr uint8_t endByte = 0x0D;
} // namespace

VUDPMarwenServer::VUDPMarwenServer (bool& success, int portToBind)
    : VUDPServer (portToBind, success)
{
}

VUDPMarwenServer::~VUDPMarwenServer()
{
    stopThread (2000);
}

void VUDPMarwenServer::run()
{
    if (! vbeginRun ("VUDPMarwenServer->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    int held = 0;

    // Reads what is waiting after the held bytes; false when nothing came within 20 ms.
    auto readMore = [&]() -> bool
    {
        if (held >= bufferSize || vwaitForDatagram (20) != 1)
            return false;
        const int received = vreadDatagram (buffer + held, bufferSize - held);
        if (received <= 0)
            return false;
        held += received;
        return true;
    };

    while (vshouldRun())
    {
        try
        {
            int start = -1;
            int scan = 0;
            for (;;)
            {
                for (; scan < held; ++scan)
                    if (buffer[scan] == startByte)
                        break;
                if (scan < held)
                {
                    start = scan;
                    break;
                }
                // Nothing held can start a message: make room for what comes next.
                held = 0;
                scan = 0;
                if (! readMore())
                    break;
            }
            if (start < 0)
            {
                held = 0;
                continue;
            }

            // A message split across datagrams is not reassembled beyond one more read.
            int end = -1;
            for (int attempt = 0; attempt < 2 && end < 0; ++attempt)
            {
                for (; scan < held; ++scan)
                    if (buffer[scan] == endByte)
                        break;
                if (scan < held)
                    end = scan;
                else if (attempt == 0 && ! readMore())
                    break;
            }
            if (end < 0)
            {
                held = 0;
                continue;
            }

            const int length = end - start + 1;
            if (length > bufferSize)
            {
                VUtility::VlogMessage (1, "VUDPMarwenServer::run: Error Processing message. Buffer too small to hold message. Skipped!");
            }
            else
            {
                vtraceReceived (traceAddress, buffer + start, length);
                if (! vdispatchMessage (buffer + start, length))
                    VUtility::VlogMessage (4, "VUDPMarwenServer->run: Error Processing UDP message. Skipped!");
            }

            const int rest = held - end - 1;
            if (rest > 0)
                std::memmove (buffer, buffer + end + 1, (size_t) rest);
            held = juce::jmax (0, rest);
        }
        catch (...)
        {
            held = 0;
            VUtility::VlogMessage (1, "VUDPMarwenServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}
