#include "net/VUDPMarwenServer.h"

#include "core/VLog.h"

#include <cstring>

const char* const VUDPMarwenServer::traceAddress = "Marwen_UDP";

namespace
{
constexpr uint8_t udpStartByte = 0x1B;
constexpr uint8_t udpEndByte = 0x0D;
} // namespace

VUDPMarwenServer::VUDPMarwenServer (bool& success, int portToBind)
    : VUDPServer (portToBind, success)
{
}

VUDPMarwenServer::~VUDPMarwenServer()
{
    stopThread (2000);
}

void VUDPMarwenServer::VsplitDatagram (const uint8_t* buffer, int held,
                                       const std::function<void (const uint8_t* message, int messageLength)>& message)
{
    // Every message lies within one datagram: an unfinished tail is dropped at the
    // datagram's end, so it can never swallow the next datagram's message.
    int scan = 0;
    while (buffer != nullptr && scan < held)
    {
        const auto* startAt = static_cast<const uint8_t*> (std::memchr (buffer + scan, udpStartByte, (size_t) (held - scan)));
        if (startAt == nullptr)
            break;
        const int start = (int) (startAt - buffer);
        const auto* endAt = static_cast<const uint8_t*> (std::memchr (startAt + 1, udpEndByte, (size_t) (held - start - 1)));
        if (endAt == nullptr)
            break;
        const int end = (int) (endAt - buffer);
        message (buffer + start, end - start + 1);
        scan = end + 1;
    }
}

void VUDPMarwenServer::run()
{
    if (! vbeginRun ("VUDPMarwenServer->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    VUDPMessageBatch batch;

    while (vshouldRun())
    {
        try
        {
            if (vwaitForDatagram (20) != 1)
                continue;
            // Take what has queued up since the wait in one go (bounded, so a flood
            // still lets the loop look at its stop flag) and hand it to one processor
            // as one batch, then let the next ones gather for a moment: a site of
            // hundreds of devices announces itself a thousand times a second, and
            // waking a thread per datagram, or per message, costs far more than the
            // few milliseconds a heartbeat can wait.
            int taken = 0;
            for (; taken < maxDatagramsPerWake && vshouldRun(); ++taken)
            {
                const int held = vreadDatagram (buffer, bufferSize);
                if (held <= 0)
                    break;
                VsplitDatagram (buffer, held, [this, &batch] (const uint8_t* message, int length)
                {
                    vtraceReceived (traceAddress, message, length);
                    batch.Vadd (message, length);
                });
            }
            if (! vdispatchBatch (batch))
                VUtility::VlogMessage (4, "VUDPMarwenServer->run: Error Processing UDP message. Skipped!");
            batch.Vclear();
            if (taken > 0 && vshouldRun())
                wait (gatherMs);
        }
        catch (...)
        {
            batch.Vclear();
            VUtility::VlogMessage (1, "VUDPMarwenServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}
