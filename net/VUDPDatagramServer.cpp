/*
 * Runs the receive loop for servers that take at most one message from a datagram. Each round
 * waits, reads, asks the virtual vgetMessageLength how much to keep, captures those bytes and
 * dispatches them with the sender's address. The buffer is reused by the next round.
 */
#include "net/VUDPDatagramServer.h"

#include "core/VLog.h"

VUDPDatagramServer::VUDPDatagramServer (int portToBind, bool& success, const Settings& settingsToUse)
    : VUDPServer (portToBind, success),
      settings (settingsToUse)
{
    jassert (settings.bufferSize > 0 && settings.bufferSize <= maximumDatagramSize);
}

int VUDPDatagramServer::vgetMessageLength (const uint8_t*, int length)
{
    return length;
}

void VUDPDatagramServer::run()
{
    const juce::String prefix = juce::String (settings.className) + "->run: ";
    if (! vbeginRun ((prefix + "Not able to run UDP Server Thread on port ").toRawUTF8()))
        return;

    // Limits the configured size again because jassert does nothing in a release build; a larger
    // value would let the read run past the array.
    const int bufferSize = juce::jlimit (1, (int) maximumDatagramSize, settings.bufferSize);
    uint8_t buffer[maximumDatagramSize];
    while (vshouldRun())
    {
        try
        {
            // Until a datagram or the stop: an idle server does not wake on a timer.
            const int ready = vwaitForDatagram (-1);
            if (ready < 0 && settings.logSocketErrors)
            {
                VUtility::VlogMessageString (1, prefix + "***** UDP socket wait error ***** !");
                juce::Thread::sleep (20);
            }
            if (ready != 1)
                continue;

            Source source;
            const int length = vreadDatagram (buffer, bufferSize, source);
            if (length < 0 && settings.logSocketErrors)
                VUtility::VlogMessageString (1, prefix + "***** UDP socket read error ***** !");
            // An empty datagram ends here as well as a read error, so vgetMessageLength can rely
            // on at least one byte.
            if (length <= 0)
                continue;

            const int messageLength = vgetMessageLength (buffer, length);
            if (messageLength <= 0)
                continue;

            // Captured before dispatch, so a message that cannot be dispatched still appears in
            // the trace.
            vtraceReceived (settings.traceAddress, buffer, messageLength);
            if (! vdispatchMessage (buffer, messageLength, source.address))
                VUtility::VlogMessageString (4, prefix + "Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, prefix + "Exception detected! Skipping message...");
        }
    }

    vendRun();
}
