#include "net/VUDPMarwenServer.h"

#include "core/VLog.h"

#include <cstring>
#include <vector>

const char* const VUDPMarwenServer::traceAddress = "Marwen_UDP";

namespace
{
constexpr uint8_t udpStartByte = 0x1B;
constexpr uint8_t udpEndByte = 0x0D;
} // namespace

VUDPMarwenServer::VUDPMarwenServer (bool& success, int portToBind)
    : VUDPServer (portToBind, success)
{
    // A site of thousands of devices fills the usual queue of a few hundred datagrams
    // within a tenth of a second; a larger one, where the system grants it, rides out
    // a burst or a late pass and lets a busier site count as quiet.
    if (success && vrequestReceiveBuffer (receiveBufferRequest) >= roomyReceiveBuffer)
        quietPass = roomyQuietPassDatagrams;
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

    // Datagrams are read a chunk at a time, each into its own slot, with one system call.
    std::vector<uint8_t> slots ((size_t) readChunk * (size_t) bufferSize);
    int lengths[readChunk] {};
    uint32_t senders[readChunk] {};
    VUDPMessageBatch batch;
    // After a pass that found datagrams, the next one reads at once: at a busy site
    // the socket is rarely empty after the pause, and asking first costs a call.
    bool readFirst = false;

    while (vshouldRun())
    {
        try
        {
            if (! readFirst && vwaitForDatagram (-1) != 1)
                continue;
            // Take what has queued up since the wait in one go (bounded, so a flood
            // still lets the loop look at its stop flag) and hand it to one processor
            // as one batch, then let the next ones gather for a moment: a site of
            // hundreds of devices announces itself a thousand times a second, and
            // waking a thread per datagram, or per message, costs far more than the
            // few milliseconds a heartbeat can wait.
            int taken = 0;
            while (taken < maxDatagramsPerWake && vshouldRun())
            {
                const int wanted = juce::jmin (readChunk, maxDatagramsPerWake - taken);
                const int read = vreadDatagrams (slots.data(), bufferSize, wanted, lengths, senders);
                for (int i = 0; i < read; ++i)
                    VsplitDatagram (slots.data() + (size_t) i * (size_t) bufferSize, lengths[i],
                                    [this, &batch, sender = senders[i]] (const uint8_t* message, int length)
                    {
                        vtraceReceived (traceAddress, message, length);
                        batch.Vadd (message, length, sender);
                    });
                if (read > 0)
                    taken += read;
                if (read < wanted)
                    break;
            }
            if (! vdispatchBatch (batch))
                VUtility::VlogMessage (4, "VUDPMarwenServer->run: Error Processing UDP message. Skipped!");
            batch.Vclear();
            // Each pass wakes this thread and a processor; a quiet site gathers for
            // longer, so that a thousand announcements a second cost forty passes, while
            // a busy one comes back sooner, before its datagrams crowd the socket's queue.
            readFirst = taken > 0;
            if (readFirst && vshouldRun())
                wait (taken < quietPass ? quietGatherMs : gatherMs);
        }
        catch (...)
        {
            batch.Vclear();
            readFirst = false;
            VUtility::VlogMessage (1, "VUDPMarwenServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}
