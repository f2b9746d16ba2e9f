/*
 * Holds the state of one Dante device in plain members: link values per interface, a transmit and
 * a receive channel table, and text lists that repeat the channels' names, labels and connections.
 * The constructor fills the lists from the tables, and the configuration operations then write a
 * changed text to both. Identity values are not stored here but read from the base class's
 * identity under its lock. Numbers outside the tables are refused before any array is touched.
 */
#include "devices/VDanteDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/identity/VDanteDeviceID.h"

VDanteDeviceProxy::VDanteDeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
    // Gives each list its 128 entries before any `set`. On a shorter list JUCE's `set` appends at
    // the end, so a label for channel 5 would land at index 0.
    vsyncTables();
}

VDanteDeviceProxy::~VDanteDeviceProxy() = default;

VDanteDeviceID* VDanteDeviceProxy::VgetDanteIdentity() const
{
    // Takes no lock and returns a pointer still owned by `identity`. The getters below therefore
    // hold `identityLock` from this call until they have finished reading.
    return dynamic_cast<VDanteDeviceID*> (identity.get());
}

bool VDanteDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // False from the base class ends the call here, so no action message goes out.
    if (! VDeviceProxy::VsetProxyOnlineFlag (newOnline))
        return false;
    VsendProxyActionMessage (16); // "q"
    return true;
}

uint64_t VDanteDeviceProxy::VgetDeviceMac() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    // Index 0 is the first interface. Without a Dante identity the result is 0, as for the address
    // below.
    return dante != nullptr ? VUtility::VgetMACAddressValue (dante->VgetDanteDeviceMac (0)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDeviceIP() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? VUtility::VgetIPAddressValue (dante->VgetDanteDeviceIP (0)) : 0;
}

bool VDanteDeviceProxy::VgetDeviceDHCP() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr && dante->VgetDanteDeviceDHCP (0);
}

int32_t VDanteDeviceProxy::VgetDeviceIOCount (int32_t kind, int32_t direction) const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    // Only kind 3 has counts here. Direction 1 gives the outputs and any other value the inputs:
    // (3, 1) is outputs, (3, 0) is inputs, and (2, 1) gives 0.
    if (dante == nullptr || kind != 3)
        return 0;
    return direction == 1 ? dante->VgetDanteDeviceNumOutputs() : dante->VgetDanteDeviceNumInputs();
}

void VDanteDeviceProxy::vlogInvalid (const char* operation, const char* what, int number) const
{
    // Channel 128, for example, gives "VDanteDeviceProxy->VgetTransmitChannel: Invalid Output
    // Channel Number 128".
    VUtility::VlogMessageString (1, juce::String ("VDanteDeviceProxy->") + operation + ": " + what + " " + juce::String (number));
}

bool VDanteDeviceProxy::VgetInterfaceOnline (int n) const
{
    if (n < 0 || n >= maxInterfaces)
    {
        vlogInvalid ("VgetInterfaceOnline", "Invalid interface Number", n);
        return false;
    }
    return interfaceOnline[n];
}

int32_t VDanteDeviceProxy::VgetInterfaceSpeed (int n) const
{
    if (n < 0 || n >= maxInterfaces)
    {
        vlogInvalid ("VgetInterfaceSpeed", "Invalid interface Number", n);
        return 0;
    }
    return interfaceSpeed[n];
}

void VDanteDeviceProxy::VsetInterfaceLink (int n, bool linkOnline, int32_t speed)
{
    // Ignored without a log line, unlike in the two getters.
    if (n < 0 || n >= maxInterfaces)
        return;
    interfaceOnline[n] = linkOnline;
    interfaceSpeed[n] = speed;
}

const VDanteDeviceProxy::TransmitChannel* VDanteDeviceProxy::VgetTransmitChannel (int channel) const
{
    // Channels count from 0, so 127 is the last one accepted.
    if (channel < 0 || channel >= maxChannels)
    {
        vlogInvalid ("VgetTransmitChannel", "Invalid Output Channel Number", channel);
        return nullptr;
    }
    return &transmit[channel];
}

const VDanteDeviceProxy::ReceiveChannel* VDanteDeviceProxy::VgetReceiveChannel (int channel) const
{
    if (channel < 0 || channel >= maxChannels)
    {
        vlogInvalid ("VgetReceiveChannel", "Invalid Input Channel Number", channel);
        return nullptr;
    }
    return &receive[channel];
}

VDanteDeviceProxy::TransmitChannel* VDanteDeviceProxy::VeditTransmitChannel (int channel)
{
    // Shares the range check and the logging of the const getter. Casting the const away is
    // allowed because this method runs on a non-const proxy, whose table is itself not const.
    return const_cast<TransmitChannel*> (VgetTransmitChannel (channel));
}

VDanteDeviceProxy::ReceiveChannel* VDanteDeviceProxy::VeditReceiveChannel (int channel)
{
    return const_cast<ReceiveChannel*> (VgetReceiveChannel (channel));
}

// Rebuilds the four lists in channel order, so that index n of a list belongs to channel n of its
// table. The lists hold copies and do not follow later changes to a table by themselves.
void VDanteDeviceProxy::vsyncTables()
{
    transmitNames.clear();
    transmitLabels.clear();
    receiveNames.clear();
    receiveConnections.clear();
    for (int i = 0; i < maxChannels; ++i)
    {
        transmitNames.add (transmit[i].name);
        transmitLabels.add (transmit[i].label);
        receiveNames.add (receive[i].name);
        receiveConnections.add (receive[i].connection);
    }
}

void VDanteDeviceProxy::VconfigSetDeviceTransmitChannelLabel (int channel, const juce::String& label)
{
    // An invalid channel gives null, already logged, and neither the table nor the list changes.
    if (auto* c = VeditTransmitChannel (channel))
    {
        c->label = label;
        transmitLabels.set (channel, label);
    }
}

void VDanteDeviceProxy::VconfigSetDeviceTransmitChannelMute (int channel, bool muted)
{
    // Mute has no text list, so the table is the only place to update.
    if (auto* c = VeditTransmitChannel (channel))
        c->muted = muted;
}

void VDanteDeviceProxy::VconfigSetDeviceReceiveChannelName (int channel, const juce::String& name)
{
    if (auto* c = VeditReceiveChannel (channel))
    {
        c->name = name;
        receiveNames.set (channel, name);
    }
}

void VDanteDeviceProxy::VconfigConnectDeviceReceiveChannel (int channel, const juce::String& transmitChannel,
                                                            const juce::String& device)
{
    if (auto* c = VeditReceiveChannel (channel))
    {
        // The source is kept as one text, channel first: "Out1" on "Stage" becomes "Out1@Stage".
        c->connection = transmitChannel + "@" + device;
        receiveConnections.set (channel, c->connection);
    }
}

void VDanteDeviceProxy::VconfigClearDeviceReceiveChannel (int channel)
{
    if (auto* c = VeditReceiveChannel (channel))
    {
        c->connection.clear();
        // Set to an empty text and not removed, because removal would shift the entries of all
        // later channels.
        receiveConnections.set (channel, {});
    }
}

void VDanteDeviceProxy::VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket)
{
    // Both values are stored as given, without a range check.
    unicastLatency = latency;
    unicastFramesPerPacket = framesPerPacket;
}
