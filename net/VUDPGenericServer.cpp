/*
 * Cuts datagrams into messages by a protocol description and hands them to listeners on the
 * receive thread. run asks vreadNextMessage for a message; that picks a framing method, whose
 * reader calls back into VreceiveStep for bytes and VshouldGiveUp for the stop. VreceiveStep also
 * drops datagrams from senders other than the chosen device. The device address, clock and
 * listeners are set before the thread starts, and droppedSenders belongs to the receive thread
 * alone.
 */
#include "net/VUDPGenericServer.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "net/VListenerCalls.h"
#include "net/VSocketUtil.h"
#include "protocols/VGenericProtocolDescription.h"

#include <arpa/inet.h>
#include <cxxabi.h>
#include <netdb.h>

namespace
{
constexpr int passMs = 20;
// Stands in for the start or stop bytes when there is no description, as the framing methods are
// public and can be called without one.
const juce::MemoryBlock noBytes;
} // namespace

VUDPGenericServer::VUDPGenericServer (const juce::String& name, int port, const VGenericProtocolDescription* protocol,
                                      bool& success)
    : VUDPServer (port, success)
    , protocolName (name)
    , description (protocol)
{
}

VUDPGenericServer::~VUDPGenericServer()
{
    // The loop uses the reader, the listeners and the sender map of this class, so it has to end
    // before they are destroyed.
    stopThread (2000);
}

void VUDPGenericServer::VaddGenericProtocolListener (VGenericProtocolListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VUDPGenericServer::VremoveGenericProtocolListener (VGenericProtocolListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

bool VUDPGenericServer::VacceptOnlyFrom (const juce::String& address)
{
    // Set before the address is resolved, so a failure leaves the server closed to everyone and
    // not open to everyone: with deviceAddress 0, vfromTheDevice accepts no sender.
    deviceOnly = true;
    deviceAddress = 0;
    // The text is read as the sends read it (a numeric address in any of its forms,
    // else a host name), so that the device's own datagrams are recognised.
    if (VSocketUtil::VresolveIPv4 (address, deviceAddress))
        return true;
    // Cleared again in case the failed lookup wrote something into it.
    deviceAddress = 0;
    VUtility::VlogMessageString (1, "VUDPGenericServer: Cannot resolve the device address " + address
                                        + "; no datagram is taken");
    return false;
}

void VUDPGenericServer::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    // A null clock selects the shared system clock, so the receive loop can use the pointer
    // without a check.
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

bool VUDPGenericServer::vfromTheDevice (const Source& source)
{
    if (! deviceOnly || (deviceAddress != 0 && source.address == deviceAddress))
        return true;

    const auto now = clock->VgetMilliseconds();
    auto known = droppedSenders.find (source.address);
    // The gap is counted from the last logged line, not the last datagram. A sender logged at
    // 100000 ms is silent at 159999 and logged again at 160000, however many datagrams came in
    // between.
    if (known != droppedSenders.end() && now - known->second < droppedSenderLogGapMs)
        return false;
    // Only a sender not yet in the map needs room. This bounds the map at 64 entries, and the new
    // lines at the same number, when datagrams come from many addresses.
    if (known == droppedSenders.end() && (int) droppedSenders.size() >= droppedSendersKept)
    {
        // Many senders: forget those logged over a minute ago; while all are recent,
        // a new one is dropped without a line.
        for (auto it = droppedSenders.begin(); it != droppedSenders.end();)
            it = now - it->second >= droppedSenderLogGapMs ? droppedSenders.erase (it) : std::next (it);
        if ((int) droppedSenders.size() >= droppedSendersKept)
            return false;
    }
    droppedSenders[source.address] = now;
    VUtility::VlogMessageString (1, "VUDPGenericServer->run: Datagram from " + VUtility::VgetIPAddressString (source.address)
                                        + ":" + juce::String (source.port) + " dropped: not the device " + protocolName);
    return false;
}

//==============================================================================
int VUDPGenericServer::VreceiveStep (uint8_t* buffer, int maximum)
{
    // The short wait lets the reader regain control every 20 ms and ask VshouldGiveUp, so an idle
    // server still notices a stop.
    const int ready = vwaitForDatagram (passMs);
    if (ready < 0)
        VUtility::VsleepUnlessExitAsked (*clock, passMs);   // a failing wait returns at once: the pass still takes its time
    if (ready != 1)
        return 0;
    Source source;
    const int length = vreadDatagram (buffer, maximum, source);
    // Bytes from a foreign sender are already in the buffer here, but returning 0 tells the reader
    // that nothing arrived, so they never become part of a message.
    if (length > 0 && ! vfromTheDevice (source))
        return 0;
    // A read error is negative and becomes 0, the same answer as for no datagram.
    return juce::jmax (0, length);
}

bool VUDPGenericServer::VshouldGiveUp()
{
    return ! vshouldRun();
}

int VUDPGenericServer::vreadNextIPFramingMessage (uint8_t* output)
{
    try
    {
        return reader.VreadIPFramingMessage (*this, output);
    }
    catch (...)
    {
        // The exception may have left the reader halfway through its bytes. Dropping them makes
        // the next call start afresh instead of meeting the same bytes again.
        reader.VdropHeld();
        VUtility::VlogMessage (1, "VUDPGenericServer::vreadNextIPFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

int VUDPGenericServer::vreadNextStopFramingMessage (uint8_t* output)
{
    try
    {
        return reader.VreadStopFramingMessage (*this, description != nullptr ? description->VgetStopBytes() : noBytes,
                                               output);
    }
    catch (...)
    {
        reader.VdropHeld();
        VUtility::VlogMessage (1, "VUDPGenericServer::vreadNextStopFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

int VUDPGenericServer::vreadNextStartStopFramingMessage (uint8_t* output)
{
    try
    {
        return reader.VreadStartStopFramingMessage (*this,
                                                    description != nullptr ? description->VgetStartBytes() : noBytes,
                                                    description != nullptr ? description->VgetStopBytes() : noBytes,
                                                    output);
    }
    catch (...)
    {
        reader.VdropHeld();
        VUtility::VlogMessage (1, "VUDPGenericServer::vreadNextStartStopFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

int VUDPGenericServer::vreadNextMessage (uint8_t* output)
{
    // No description counts as no framing, which gives -1 like an unknown type. The type is read
    // on each call and not stored.
    switch (description != nullptr ? description->VgetFrameType() : VGenericProtocolDescription::V_FRAME_TYPE_NONE)
    {
        case VGenericProtocolDescription::V_START_STOP_BYTE: return vreadNextStartStopFramingMessage (output);
        case VGenericProtocolDescription::V_STOP_BYTE_ONLY:  return vreadNextStopFramingMessage (output);
        case VGenericProtocolDescription::V_USE_IP_FRAME:    return vreadNextIPFramingMessage (output);
        default:                                             return -1;
    }
}

//==============================================================================
void VUDPGenericServer::run()
{
    if (! vbeginRun ("VUDPGenericServer->run: Not able to run UDP Server Thread on port ", false))
        return;

    // Listeners are given the port really bound when there is one, and otherwise the one from
    // VgetPort.
    const int serverPort = VgetBoundPort() > 0 ? VgetBoundPort() : VgetPort();
    uint8_t message[bufferSize];
    while (vshouldRun())
    {
        // Counted at the start, so a pass that delivers nothing or throws still shows progress to
        // a watching thread.
        ++passes;
        try
        {
            const int frameType = description != nullptr ? description->VgetFrameType()
                                                         : (int) VGenericProtocolDescription::V_FRAME_TYPE_NONE;
            // Checked here because vreadNextMessage would return -1 at once for such a type,
            // without waiting for a datagram, and the loop would spin.
            if (! VDatagramFrameReader::VhasReader (frameType))
            {
                // Nothing can be read for this framing; the pass still takes its time.
                VUtility::VsleepUnlessExitAsked (*clock, passMs);
                continue;
            }

            const int length = vreadNextMessage (message);
            // Both 0, a dropped stray stop, and -1, no message, lead to the next pass.
            if (length < 1)
                continue;

            vtraceReceived (protocolName.toRawUTF8(), message, length);
            // Listeners run on this thread, so a slow one delays the next read. They get a pointer
            // to the local buffer, which the next pass overwrites, so what they want to keep must
            // be copied.
            VUtility::VcallListenersNewestFirst (listeners, [&] (VGenericProtocolListener& listener)
            {
                listener.VgenericMessageReceivedHandler (VGenericProtocolListener::transportUDP, protocolName, serverPort,
                                                         message, length);
            });
        }
        catch (const abi::__forced_unwind&)
        {
            // This handler has to stand before the general one, which would otherwise swallow the
            // unwind; glibc ends the whole process when that happens.
            throw;   // a thread stopped by force must unwind
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPGenericServer->run: Exception detected! Skipping message...");
        }
    }
}
