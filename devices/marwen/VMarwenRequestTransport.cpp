/*
 * Carries requests to devices over TCP and UDP and turns the outcome into a plain success or
 * failure. `VstartClients` publishes the clients under `stateLock`; a sender copies a shared
 * pointer out under that lock and works on its copy, so a client outlives a send that overlaps
 * `VstopClients`. The commands that want an answer build a message, resolve the device into an
 * `Address` and end in `vexchange`, which accepts only a reply whose command is `commandOk`. The
 * no-reply commands and the UDP broadcasts learn only whether the bytes were sent.
 */
#include "devices/marwen/VMarwenRequestTransport.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/frame/VCommandOutcome.h"
#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenServiceTexts.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VSocketUtil.h"
#include "net/VTCPMarwenClient.h"
#include "net/VUDPClient.h"

// Starts nothing: the client pointers stay null until `VstartClients`, so a send made before it
// fails just as one made after `VstopClients`.
VMarwenRequestTransport::VMarwenRequestTransport (const VMarwenServiceOptions& optionsToUse,
                                                  VMarwenProtocolListener& listener)
    : options (optionsToUse)
    , connectionListener (listener)
{
}

// Never returns null: a command of no known kind gets a numeric message, the same as a numeric
// one.
std::unique_ptr<VMarwenMessage> VMarwenRequestTransport::vmakeMessage (int command)
{
    switch (VMarwenMessage::VgetCommandKind (command))
    {
        case VMarwenMessage::kindString:    return std::make_unique<VMarwenStringMessage>();
        case VMarwenMessage::kindBinary:    return std::make_unique<VMarwenBinaryMessage>();
        case VMarwenMessage::kindNone:
        case VMarwenMessage::kindAny:
        case VMarwenMessage::kindNumeric:
        default:                            return std::make_unique<VMarwenNumericMessage>();
    }
}

void VMarwenRequestTransport::vsetPCMacText (const juce::String& macText)
{
    // A `juce::String` must not be assigned while another thread copies it, so this and
    // `vgetPCMacText` share the lock.
    const juce::SpinLock::ScopedLockType sl (stateLock);
    pcMacText = macText;
}

// Can be called again while running: the previous clients are stopped first, then four new ones
// take their place. Returns true on every path.
bool VMarwenRequestTransport::VstartClients()
{
    VstopClients();

    // A member rather than a local, so the bytes handed to the three TCP clients do not end with
    // this call. The previous clients were stopped above, before the message is built anew.
    keepAliveMessage.VinitializeMessage (VMarwenMessage::commandKeepAlive);
    int length = 0;
    const auto* keepAlive = keepAliveMessage.VgetMessageBuffer (length);

    // The listener is added before the start, so that nothing a new connection reports can come
    // too early to be heard.
    auto control = std::make_shared<VTCPMarwenClient> (options.timings);
    control->VaddListener (&connectionListener);
    control->VstartClient (false, keepAlive, length);

    auto update = std::make_shared<VTCPMarwenClient> (options.timings);
    update->VaddListener (&connectionListener);
    update->VstartClient (true, keepAlive, length);

    // No listener is added here: unlike the control and update clients, this one does not report
    // to `connectionListener`. Its close-after-use setting is made before the start.
    auto group = std::make_shared<VTCPMarwenClient> (options.timings);
    group->VsetCloseAfterUse();
    group->VstartClient (false, keepAlive, length);

    auto udp = std::make_shared<VUDPClient>();
    if (options.broadcastOverride.isNotEmpty())
        udp->VsetBroadcastOverride (options.broadcastOverride);
    udp->VstartClient();

    // The lock is taken only now, after all the starts, so nobody spins while clients are set up.
    // Other threads find either no client or one that has already been started, and
    // `clientsStopped` turns false only once the pointers are in place.
    const juce::SpinLock::ScopedLockType sl (stateLock);
    controlClient = std::move (control);
    updateClient = std::move (update);
    groupClient = std::move (group);
    udpClient = std::move (udp);
    clientsStopped = false;
    return true;
}

// Harmless to repeat: the pointers are null after the first call and the steps below skip null
// clients.
bool VMarwenRequestTransport::VstopClients()
{
    // Raised before the pointers are taken, so at no moment are the clients gone while the flag
    // still says they run.
    clientsStopped = true;
    std::shared_ptr<VTCPMarwenClient> tcpClients[3];
    std::shared_ptr<VUDPClient> udp;
    {
        // Moving the pointers out leaves the members null, so new sends fail from here on. The
        // slow part of stopping runs after the lock is released, since threads waiting on a spin
        // lock would burn CPU for all that time.
        const juce::SpinLock::ScopedLockType sl (stateLock);
        tcpClients[0] = std::move (controlClient);
        tcpClients[1] = std::move (updateClient);
        tcpClients[2] = std::move (groupClient);
        udp = std::move (udpClient);
    }

    // Leave the listener lists first: a connection that is still reading then hands
    // nothing more to the service while the clients wind down.
    for (auto& client : tcpClients)
        if (client != nullptr)
        {
            client->VremoveListener (&connectionListener);
            client->VinactivateAllConnections();
        }
    // Every connection of the three clients is asked to end before any is waited for;
    // then all are waited for under one bound.
    for (auto& client : tcpClients)
        if (client != nullptr)
            client->VrequestStop();
    // One point in time for all three clients, not a wait for each: if the first takes 300 ms, the
    // others have 300 ms less. It comes from the system clock, even when `options.timings.clock`
    // supplies another one.
    const auto deadline = VNetworkClock::VgetSystemClock().VgetMilliseconds() + VTCPMarwenClient::stopWaitMs;
    for (auto& client : tcpClients)
        if (client != nullptr)
            client->VfinishStop (deadline);
    if (udp != nullptr)
        udp->VstopClient();
    return true;
}

// Null before the start and after a stop. Take one copy and test that copy: a stop may fall
// between two calls, so a second call can return null after the first did not.
std::shared_ptr<VTCPMarwenClient> VMarwenRequestTransport::vgetControlClient() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return controlClient;
}

std::shared_ptr<VTCPMarwenClient> VMarwenRequestTransport::vgetUpdateClient() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return updateClient;
}

std::shared_ptr<VUDPClient> VMarwenRequestTransport::vgetUDPClient() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return udpClient;
}

// Both a stopped transport and a device ID of 0 yield null with the same log line, so callers need
// only test the result.
std::shared_ptr<VTCPMarwenClient> VMarwenRequestTransport::vgetUpdateClientFor (juce::int64 deviceID, const char* operation) const
{
    auto update = vgetUpdateClient();
    if (update != nullptr && deviceID != 0)
        return update;
    VUtility::VlogMessageString (1, VMarwenServiceTexts::asyncWriteError (operation));
    return nullptr;
}

juce::String VMarwenRequestTransport::vgetPCMacText() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return pcMacText;
}

// Copies what an exchange needs out of the identity. A null device and a device without a
// first-line identity are treated alike: false, with `address` left as it was. An empty
// `operation` keeps the refusal out of the log, for callers that expect it.
bool VMarwenRequestTransport::vgetAddress (VDeviceID* device, Address& address, const juce::String& operation)
{
    auto* identity = device != nullptr ? device->VasFirstLineIdentity() : nullptr;
    if (identity == nullptr)
    {
        if (operation.isNotEmpty())
            VUtility::VlogMessageString (1, VMarwenServiceTexts::nullDevice (operation));
        return false;
    }
    address.id = (juce::int64) identity->VgetID();
    address.ipAddress = identity->VgetIPAddressText();
    address.controlPort = (int) identity->VgetControlPort();
    address.updatePort = (int) identity->VgetUpdatePort();
    address.macText = VUtility::VgetMACAddressString (identity->VgetMAC());
    return true;
}

// Turns a finished buffer into a source for the overload below. A null or empty request, such as a
// message that could not be built, is refused before any client is asked.
int VMarwenRequestTransport::vexchange (const Address& address, const void* request, int requestLength, int port,
                               juce::MemoryBlock& reply, const juce::String& failureText)
{
    if (request == nullptr || requestLength <= 0)
        return vexchangeFailed (failureText);
    VTCPClientSocket::BytesSource message (request, requestLength);
    return vexchange (address, message, port, reply, failureText);
}

// The one place where a TCP request meets its reply. Returns the number of reply bytes, or 0 on
// failure. By then `reply` may have been enlarged and written to, so go by the count and not by
// the buffer's size or content.
int VMarwenRequestTransport::vexchange (const Address& address, VTCPClientSocket::Source& request, int port,
                                        juce::MemoryBlock& reply, const juce::String& failureText)
{
    // A device known only from its heartbeats never said on which port it takes
    // requests (0): no connect is made to a port that reaches nothing.
    if (! VisPort (port))
        return vexchangeFailed (failureText);
    // Stays -1 when the clients are stopped, which leads to the same failure path as an exchange
    // that went wrong.
    int result = -1;
    if (auto client = vgetControlClient(); client != nullptr)
    {
        // The buffer only grows, so a caller can reuse one for many requests. Its size is
        // therefore capacity, not the length of the reply.
        if (reply.getSize() < (size_t) VMarwenServiceTexts::replyBufferSize)
            reply.setSize ((size_t) VMarwenServiceTexts::replyBufferSize);
        int replyLength = 0;
        // The smallest count wins: a result of 120 with a `replyLength` of 100 gives 100. A result
        // of -1 stays -1, and a `replyLength` left at 0 gives 0; the test below refuses both.
        result = client->VsendMessageAndGetReply (address.id, address.ipAddress, port, request, reply, replyLength);
        // Never trust a count beyond what the buffer holds.
        result = juce::jmin (result, replyLength, (int) reply.getSize());
    }

    // The length is tested first, so the command is read only from a reply that has bytes. A
    // device that answers with another command counts as a failure just like one that stays
    // silent; callers cannot tell the two apart.
    if (result <= 0 || VMarwenMessage::VextractMessageCommand (reply.getData(), result) != VMarwenMessage::commandOk)
        return vexchangeFailed (failureText);
    return result;
}

// Returns 0 so that callers can log and fail in one statement. An empty text fails without a log
// line.
int VMarwenRequestTransport::vexchangeFailed (const juce::String& failureText)
{
    if (failureText.isNotEmpty())
        failureLines.Vlog (failureText);
    return 0;
}

// Sends to the control port; a request for another port has to use one of the overloads that take
// it.
int VMarwenRequestTransport::vexchange (const Address& address, const VMarwenMessage& request, juce::MemoryBlock& reply,
                               const juce::String& failureText)
{
    int length = 0;
    const auto* bytes = request.VgetMessageBuffer (length);
    return vexchange (address, bytes, length, address.controlPort, reply, failureText);
}

// `replyLength` is written only on success and is then above 0; after false it still holds the
// caller's old value.
bool VMarwenRequestTransport::vtcpSendControlCommandAndGetReply (VDeviceID* device, const VMarwenMessage& message,
                                                        juce::MemoryBlock& reply, int& replyLength)
{
    Address address;
    if (! vgetAddress (device, address, "vtcpSendControlCommandAndGetReply"))
        return false;
    const int length = vexchange (address, message, reply, VMarwenServiceTexts::writeError ("vtcpSendControlCommandAndGetReply"));
    if (length <= 0)
        return false;
    replyLength = length;
    return true;
}

// The same contract for a request that is supplied by a source instead of a built message.
bool VMarwenRequestTransport::vtcpSendControlCommandAndGetReply (VDeviceID* device, VTCPClientSocket::Source& message,
                                                                  juce::MemoryBlock& reply, int& replyLength)
{
    Address address;
    if (! vgetAddress (device, address, "vtcpSendControlCommandAndGetReply"))
        return false;
    const int length = vexchange (address, message, address.controlPort, reply,
                                  VMarwenServiceTexts::writeError ("vtcpSendControlCommandAndGetReply"));
    if (length <= 0)
        return false;
    replyLength = length;
    return true;
}

// True means that the client accepted the message for sending, not that the device carried it out.
bool VMarwenRequestTransport::vtcpSendControlCommandNoReply (VDeviceID* device, const VMarwenMessage& message)
{
    Address address;
    if (! vgetAddress (device, address, "vtcpSendControlCommandNoReply"))
        return false;
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    auto control = vgetControlClient();
    // The order matters: the null tests come first, so `control` is used only when it exists, and
    // a port outside the valid range never leads to a connect.
    if (control == nullptr || bytes == nullptr || ! VisPort (address.controlPort)
        || ! control->VsendMessage (address.id, address.ipAddress, address.controlPort, false, bytes, length))
    {
        failureLines.Vlog (VMarwenServiceTexts::writeError ("vtcpSendControlCommandNoReply"));
        return false;
    }
    return true;
}

// Shared ending of the `VsendTCP...` commands. They pass `built` along instead of returning early,
// so a message that could not be built is logged under the operation's name just like one that
// could not be sent. A failed exchange leaves two lines: the write error from below and the send
// error from here.
bool VMarwenRequestTransport::vsendBuilt (const char* operation, bool built, VDeviceID* device, const VMarwenMessage& message,
                                 bool withReply)
{
    bool sent = false;
    if (built)
    {
        if (withReply)
        {
            // The reply's content is dropped; that it was `commandOk` is all these commands need
            // to know.
            juce::MemoryBlock reply;
            int replyLength = 0;
            sent = vtcpSendControlCommandAndGetReply (device, message, reply, replyLength);
        }
        else
        {
            sent = vtcpSendControlCommandNoReply (device, message);
        }
    }
    if (! sent)
        failureLines.Vlog (VMarwenServiceTexts::sendError (operation));
    return sent;
}

bool VMarwenRequestTransport::VsendTCPCommand (VDeviceID* device, const juce::String& path, const juce::String& value)
{
    VMarwenNumericMessage message;
    // `VaddSegment` must give more than 0 to count as added, and it is not called when the message
    // could not be initialized.
    const bool built = message.VinitializeMessage (VMarwenMessage::commandSet)
                       && message.VaddSegment (VMarwenMessage::commandSet, path, value) > 0;
    return vsendBuilt ("VsendTCPCommand", built, device, message, true);
}

bool VMarwenRequestTransport::VsendTCPCommandNoReply (VDeviceID* device, const juce::String& path, const juce::String& value)
{
    VMarwenNumericMessage message;
    const bool built = message.VinitializeMessage (VMarwenMessage::commandSet)
                       && message.VaddSegment (VMarwenMessage::commandSet, path, value) > 0;
    return vsendBuilt ("VsendTCPCommandNoReply", built, device, message, false);
}

// The same `command` goes to the message and to its segment; the caller chooses it, where
// `VsendTCPCommand` always uses `commandSet`.
bool VMarwenRequestTransport::VsendTCPStringCommand (VDeviceID* device, int command, const juce::String& path,
                                            const juce::String& value)
{
    VMarwenStringMessage message;
    const bool built = message.VinitializeMessage (command) && message.VaddSegment (command, path, value) > 0;
    return vsendBuilt ("VsendTCPStringCommand", built, device, message, true);
}

bool VMarwenRequestTransport::VsendTCPStringCommandNoReply (VDeviceID* device, int command, const juce::String& path,
                                                   const juce::String& value)
{
    VMarwenStringMessage message;
    const bool built = message.VinitializeMessage (command) && message.VaddSegment (command, path, value) > 0;
    return vsendBuilt ("VsendTCPStringCommandNoReply", built, device, message, false);
}

bool VMarwenRequestTransport::VsendTCPBinaryCommand (VDeviceID* device, int command, const juce::String& path, const void* data,
                                            int length)
{
    VMarwenBinaryMessage message;
    // A negative length becomes 0, so -5 is passed on as 0 and never as a size.
    const bool built = message.VinitializeMessage (command)
                       && message.VaddSegment (command, path, data, juce::jmax (0, length)) > 0;
    return vsendBuilt ("VsendTCPBinaryCommand", built, device, message, true);
}

// Sends several settings in one message, paired by position. With 3 paths and 2 values, two pairs
// are used and the third path is ignored.
bool VMarwenRequestTransport::VsendTCPMultiSegmentStringCommand (VDeviceID* device, const juce::StringArray& paths,
                                                        const juce::StringArray& values)
{
    VMarwenStringMessage message;
    bool built = message.VinitializeMessage (VMarwenMessage::commandSetStr);
    const int pairs = juce::jmin (paths.size(), values.size());
    // A pair that cannot be added ends the building only while the message has no segment yet. If
    // the first pair goes in and the second does not, the loop goes on to the third and the
    // message is sent without the second. True therefore means that the device accepted the
    // message, not that it held every pair.
    for (int i = 0; built && i < pairs; ++i)
        if (message.VaddSegment (VMarwenMessage::commandSetStr, paths[i], values[i]) == 0 && message.VgetSegmentCount() == 0)
            built = false;
    return vsendBuilt ("VsendTCPMultiSegmentStringCommand", built, device, message, true);
}

VRepeatedLogLine::Clock VMarwenRequestTransport::vlogClock() const
{
    // The clock is looked up at each call, with the system clock as the fallback. The function
    // captures `this`, so it must not be called after the transport is gone.
    return [this] { return (options.timings.clock != nullptr ? *options.timings.clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds(); };
}

// Sends the message once through each local interface, so that devices on every attached network
// can hear it. True as soon as one datagram went out: with three interfaces of which one fails,
// that one is logged and the result is still true.
bool VMarwenRequestTransport::vudpSendBroadcastCommandToAllInterfaces (const VMarwenMessage& message)
{
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    if (bytes == nullptr || length <= 0)
    {
        VUtility::VlogMessage (1, "VMarwenService::vudpSendBroadcastCommandToAllInterfaces: empty message. Abort!");
        return false;
    }

    auto udp = vgetUDPClient();
    const auto interfaces = VSystemSettings::get().VgetLocalInterfaceAddresses();
    // Without a known interface one datagram is sent with the choice of route left to the system,
    // and its outcome is the result.
    if (interfaces.isEmpty())
    {
        const bool sent = udp != nullptr
                          && udp->VsendMessage (VSocketUtil::limitedBroadcastAddress, options.udpDestinationPort,
                                                bytes, (unsigned int) length);
        if (! sent)
            genericFailedLine.Vlog ("VMarwenService::vudpSendBroadcastCommandToAllInterfaces: *** Error writing UDP message to generic interface");
        return sent;
    }

    // Success needs one datagram that went out: a broadcast that reached no interface
    // must not pass for a delivered command.
    bool anySent = false;
    // A missing UDP client takes the failure branch for each interface, so the result is then
    // false.
    for (auto& interfaceAddress : interfaces)
    {
        if (udp != nullptr
            && udp->VsendMessageToInterface (VSocketUtil::limitedBroadcastAddress, interfaceAddress,
                                             options.udpDestinationPort, bytes, (unsigned int) length))
            anySent = true;
        else
            interfaceFailedLine.Vlog ("VMarwenService::vudpSendBroadcastCommandToAllInterfaces: *** Error writing UDP message to interface :"
                                      + interfaceAddress);
    }
    if (! anySent)
        noInterfaceLine.Vlog ("VMarwenService::vudpSendBroadcastCommandToAllInterfaces: No interface could send the message");
    return anySent;
}

// Asks for one string value and parses the answer. `reply` belongs to the caller, so the received
// bytes still exist when the caller reads `parsed`. False covers an unusable device, a failed
// exchange and a reply that does not parse.
bool VMarwenRequestTransport::vqueryString (VDeviceID* device, int command, const juce::String& path, const char* operation,
                                   juce::MemoryBlock& reply, VMarwenStringMessage& parsed)
{
    VMarwenStringMessage request;
    request.VinitializeMessage (command);
    // The request needs some value beside its path; the answer is taken from `parsed`, never from
    // this text.
    request.VaddSegment (command, path, juce::String ("0"));

    Address address;
    if (! vgetAddress (device, address, operation))
        return false;
    const int length = vexchange (address, request, reply, VMarwenServiceTexts::writeError (operation));
    return length > 0 && parsed.VinterpretMessageBuffer (reply.getData(), length);
}

// Sends a single datagram without naming an interface, unlike
// `vudpSendBroadcastCommandToAllInterfaces`.
bool VMarwenRequestTransport::vsendBroadcastToUniverse (const VMarwenMessage& message)
{
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    auto udp = vgetUDPClient();
    if (bytes == nullptr || length <= 0 || udp == nullptr
        || ! udp->VsendMessage (VSocketUtil::limitedBroadcastAddress, options.udpDestinationPort, bytes,
                                (unsigned int) length))
    {
        VUtility::VlogMessage (1, "VMarwenService::vudpSendBroadcastCommandtoUniverse: Error writing UDP message to remote");
        return false;
    }
    return true;
}

// Broadcasts the message both ways. Only the pass over the interfaces decides the result and the
// note; the outcome of the second send is ignored. A device can receive the same message twice, so
// it should be one that may be repeated.
bool VMarwenRequestTransport::vbroadcastFallback (const VMarwenMessage& message)
{
    const bool sent = vudpSendBroadcastCommandToAllInterfaces (message);
    vsendBroadcastToUniverse (message);
    // Nothing answers a broadcast: whoever waits must hear the unit to know it took it.
    if (sent)
        VCommandNote::VnoteSentUnconfirmed();
    return sent;
}

// Waits for the device's reply, so true means that it answered `commandOk`; `vsendSetString` does
// the same with `commandSetStr`.
bool VMarwenRequestTransport::vsendSet (VDeviceID* device, const char* path, const juce::String& value)
{
    return VsendTCPCommand (device, path, value);
}

bool VMarwenRequestTransport::vsendSetString (VDeviceID* device, const char* path, const juce::String& value)
{
    return VsendTCPStringCommand (device, VMarwenMessage::commandSetStr, path, value);
}
