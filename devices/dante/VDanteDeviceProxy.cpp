/*
 * Keeps a local picture of one Dante device. Reports from the Dante layer enter through the update
 * methods, and queries hand the stored values back as copies, with identityLock guarding both the
 * Dante identity and the proxy's own tables. An update compares, stores, releases the lock and
 * then sends action letters for what changed. A channel configuration call caches the wanted value
 * with a change bit before it calls VDanteConfigurationFace; a later equal report clears the bit
 * and sends a confirmation letter. VdeviceInterfaceUpdateHandler has to store the interface count
 * before the other interface updates are accepted.
 */
#include "devices/dante/VDanteDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/dante/VDanteConfigurationFace.h"
#include "model/identity/VDanteDeviceID.h"
#include "net/VNetworkTimerManager.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
/** The action-table index of a letter ("a" 0 ... "z" 25, "A" 26 ... "P" 41). */
constexpr int danteLetter (char c)
{
    // Lower-case letters come after upper-case ones in ASCII, so one comparison tells the two
    // ranges apart. For example 'b' gives 1, 'q' gives 16 and 'M' gives 26 + 12 = 38. Other
    // characters are not caught, so pass letters only.
    return c >= 'a' ? c - 'a' : 26 + (c - 'A');
}

// Starts the log lines built below, which then read, for instance,
// "VDanteDeviceProxy->VconfigSetDeviceTransmitChannelMute: Invalid Output Channel Number 128".
constexpr const char* danteProxyPrefix = "VDanteDeviceProxy->";

/** A changed value is stored and its change letter sent; an unchanged one whose
    change bit is set clears the bit and sends the confirmation instead. */
template <typename Value>
void danteApplyChannelValue (Value& cached, const Value& reported, uint16_t& changeBits, uint16_t bit,
                             std::vector<std::pair<int, int>>& letters, int channel, char change, char confirm)
{
    // Take a mute request: the configuration method has cached 1 and set the bit. A report of 1 is
    // equal, so the bit is cleared and the confirm letter goes out. A report of 0 puts the cache
    // back to 0 with a change letter and leaves the bit set, so the confirmation waits for a later
    // report that equals the cache.
    if (! (cached == reported))
    {
        cached = reported;
        letters.emplace_back (danteLetter (change), channel);
    }
    else if (bit != 0 && (changeBits & bit) != 0)
    {
        // Clearing the bit at the first equal report keeps further equal reports silent. The cast
        // is there because the bit operators work on int.
        changeBits = (uint16_t) (changeBits & ~bit);
        letters.emplace_back (danteLetter (confirm), channel);
    }
}

uint32_t danteBytesValue (const uint8_t* bytes)
{
    // A missing address reads as 0, the same value the address getters return when there is no
    // Dante identity.
    return bytes != nullptr ? VUtility::VgetIPAddressValue (bytes) : 0;
}

juce::Array<uint64_t> danteUnsignedList (const juce::Array<int64_t>& values)
{
    // Reports carry signed 64-bit numbers while the identity keeps unsigned ones. Values from 0
    // upwards pass through the cast unchanged.
    juce::Array<uint64_t> list;
    for (auto v : values)
        list.add ((uint64_t) v);
    return list;
}
} // namespace

/** Letters gathered while the lock is held and sent in order once it is released. */
class VDanteDeviceProxy::Outbox
{
public:
    // The -1 marks a letter that carries no number, and Vsend picks the call form by it. The
    // update methods check that a channel is 0 or more before they queue a letter for it, so a
    // real channel is not taken for the mark.
    void Vadd (char letter)                     { letters.emplace_back (danteLetter (letter), -1); }
    void Vadd (char letter, int value)          { letters.emplace_back (danteLetter (letter), value); }
    std::vector<std::pair<int, int>>& Vletters() { return letters; }

    // Call it with identityLock released. The update methods create the outbox ahead of their
    // locked block, so the letters outlive the lock. The list is emptied at the end, so a second
    // call does not repeat them.
    void Vsend (VBaseProxy& proxy)
    {
        for (const auto& letter : letters)
        {
            if (letter.second < 0)
                proxy.VsendProxyActionMessage (letter.first);
            else
                proxy.VsendProxyActionMessage (letter.first, letter.second);
        }
        letters.clear();
    }

private:
    // Pairs of action-table index and number, kept in the order in which the changes were found.
    std::vector<std::pair<int, int>> letters;
};

VDanteDeviceProxy::VDanteDeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
    vsetClassKind (300006, VDeviceFamily::dante, VDeviceCapability::danteDevice);
}

VDanteDeviceProxy::~VDanteDeviceProxy()
{
    // Before anything of this class goes: a tick must not reach a half-destroyed proxy.
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

// Does no locking of its own: callers hold identityLock while they fetch and use the pointer, and
// must not keep it after the lock is released. Null means that there is no identity or that it is
// not a Dante one.
VDanteDeviceID* VDanteDeviceProxy::VgetDanteIdentity() const
{
    return identity != nullptr ? identity->VasDanteIdentity() : nullptr;
}

//==============================================================================
// Checks and log lines

void VDanteDeviceProxy::vlogError (const char* operation, const char* text, int number)
{
    VUtility::VlogMessageString (1, juce::String (danteProxyPrefix) + operation + text + juce::String (number));
}

// Call with identityLock held, since the identity is read. A true result promises that n is a
// valid index into the interfaces table, that the Dante identity exists and that the stored
// interface count is above n; callers use all three without testing again. With a stored count of
// 1, interface 0 passes and interface 1 is logged and refused.
bool VDanteDeviceProxy::vcheckUpdateInterface (int n, const char* operation) const
{
    auto* dante = VgetDanteIdentity();
    if (n >= 0 && n < maxInterfaces && dante != nullptr && n < dante->VgetDanteDeviceNumInterfaces())
        return true;
    VUtility::VlogMessageString (1, juce::String (danteProxyPrefix) + operation
                                        + ": trying to set non-exists interface number : " + juce::String (n) + ". Aborted!");
    return false;
}

// Tests the table size only, not the channel count of the device, so a channel report is stored
// even if it comes before VdeviceNumberOfDanteIOUpdate. The text says "Out Channel" for receive
// channels too; the operation name in the line tells which side was meant.
bool VDanteDeviceProxy::vcheckUpdateChannel (int channel, const char* operation)
{
    if (channel >= 0 && channel < maxChannels)
        return true;
    vlogError (operation, ": Invalid Out Channel ", channel);
    return false;
}

// Accepts 0 and 1 without looking at the reported interface count. A query for an interface the
// device has not reported is therefore answered with whatever its entry holds, and nothing is
// logged.
bool VDanteDeviceProxy::vcheckQueryInterface (int n, const char* operation)
{
    if (n == 0 || n == 1)
        return true;
    vlogError (operation, ": Invalid interface Number ", n);
    return false;
}

// Call with identityLock held, since the identity is read. The table size is tested first and the
// reported count can only narrow the range, so a true result is a valid table index even when the
// device reports more channels than the table holds. With 8 outputs, transmit channel 7 passes and
// 8 is refused. Without a Dante identity only the table size counts.
bool VDanteDeviceProxy::vcheckQueryChannel (int channel, bool transmit, const char* operation) const
{
    bool valid = channel >= 0 && channel < maxChannels;
    if (valid)
        if (auto* dante = VgetDanteIdentity())
            valid = channel < (transmit ? dante->VgetDanteDeviceNumOutputs() : dante->VgetDanteDeviceNumInputs());
    if (! valid)
        vlogError (operation, transmit ? ": Invalid Output Channel Number " : ": Invalid Input Channel Number ", channel);
    return valid;
}

// Does not look at the channel count of the device: for a device with 8 channels, channel 100
// passes here and the request goes on to the Dante layer. It needs no lock, as it reads no shared
// state.
bool VDanteDeviceProxy::vcheckConfigChannel (int channel, bool transmit, const char* operation)
{
    // The tables hold 128 entries: a number past them would be written past their end.
    if (channel >= 0 && channel < maxChannels)
        return true;
    vlogError (operation, transmit ? ": Invalid Output Channel Number " : ": Invalid Input Channel Number ", channel);
    return false;
}

// First step of the configuration and send methods, because the Dante layer finds a device by its
// name. The name is copied out under the lock, so the layer can be called afterwards with the lock
// free. On false a line has been logged, the argument is left as it was and the caller sends
// nothing.
bool VDanteDeviceProxy::vgetConfigName (const char* operation, juce::String& name) const
{
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* dante = VgetDanteIdentity())
        {
            name = dante->VgetDeviceName();
            return true;
        }
    }
    VUtility::VlogMessageString (1, juce::String (danteProxyPrefix) + operation + ": Error getting Dante Device name.");
    return false;
}

//==============================================================================
// Overrides

bool VDanteDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // The base class carries out the change; this class supplies its own action letter, q, for it.
    return vchangeOnlineFlag (newOnline, danteLetter ('q'), true);
}

// The device-wide address getters, from here to VgetDeviceDHCP, answer for interface 0. The
// variants that take an interface number are further down.
uint64_t VDanteDeviceProxy::VgetDeviceMac() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? VUtility::VgetMACAddressValue (dante->VgetDanteDeviceMac (0)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDeviceIP() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? danteBytesValue (dante->VgetDanteDeviceIP (0)) : 0;
}

juce::String VDanteDeviceProxy::VgetDeviceIPText() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    // Without a Dante identity the text is empty, not an address made of zeros.
    return dante != nullptr ? VUtility::VgetIPAddressString (dante->VgetDanteDeviceIP (0)) : juce::String();
}

bool VDanteDeviceProxy::VgetDeviceDHCP() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr && dante->VgetDanteDeviceDHCP (0);
}

// Only kind 2 is counted here, any other kind gives 0. Direction 0 gives the inputs, which are the
// receive channels, and direction 1 the outputs, which are the transmit channels; other directions
// give 0.
int32_t VDanteDeviceProxy::VgetDeviceIOCount (int32_t kind, int32_t direction) const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    if (dante == nullptr || kind != 2)
        return 0;
    if (direction == 0)
        return dante->VgetDanteDeviceNumInputs();
    return direction == 1 ? dante->VgetDanteDeviceNumOutputs() : 0;
}

// A tick sends a query only while the proxy is online and statisticsPolling is not 0, so an
// offline device is not polled. Nothing is stored here: the figures change when
// VdeviceIfstatUpdate is called.
void VDanteDeviceProxy::VnetworkTimerCallback()
{
    if (VisProxyOnline() && statisticsPolling.load() != 0)
        VsendDeviceIfstatQuery();
}

// A set bit means that a configuration call changed the cached value and that no equal report has
// come in since. An invalid channel gives 0 and, unlike the named channel queries, writes no log
// line.
uint16_t VDanteDeviceProxy::VgetChannelChangeBits (int channel) const
{
    if (channel < 0 || channel >= maxChannels)
        return 0;
    const juce::ScopedLock sl (identityLock);
    return channels[(size_t) channel].changeBits;
}

// Copies everything under one lock, so the values belong to the same moment, which a series of
// single getter calls cannot promise. The channel is tested against the table size only, and on
// false the output is left untouched.
bool VDanteDeviceProxy::VgetChannelValues (int channel, ChannelValues& values) const
{
    if (channel < 0 || channel >= maxChannels)
        return false;
    const juce::ScopedLock sl (identityLock);
    const auto& c = channels[(size_t) channel];
    values.transmitName = c.transmitName;
    values.transmitLabel = c.transmitLabel;
    values.transmitRate = (uint32_t) c.transmitRate;
    values.transmitEnabled = c.transmitEnabled != 0;
    values.transmitMuted = c.transmitMuted != 0;
    values.receiveName = c.receiveName;
    values.receiveConnection = c.receiveConnection;
    values.receiveRate = (uint32_t) c.receiveRate;
    values.receiveMuted = c.receiveMuted != 0;
    return true;
}

// The exchange returns the previous state, so the letter goes out only when the state really
// flips; repeated reports of the same state are silent.
void VDanteDeviceProxy::vsetDeviceOnline (bool newOnline)
{
    if (deviceOnline.exchange (newOnline) != newOnline)
        VsendProxyActionMessage (danteLetter ('b'));
}

//==============================================================================
// Updates

void VDanteDeviceProxy::VdeviceFoundUpdate (const juce::String& deviceName, bool newOnline)
{
    // The name is stored and announced before the online state, so whoever reacts to the online
    // letters already finds the new name. Without a Dante identity the name step is skipped, but
    // both online flags are still set.
    bool renamed = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* dante = VgetDanteIdentity(); dante != nullptr && dante->VgetDeviceName() != deviceName)
        {
            dante->VsetDeviceName (deviceName);
            renamed = true;
        }
    }
    if (renamed)
        VsendProxyActionMessage (danteLetter ('d'));
    // Two separate flags, each with its own letter: q for the proxy flag and b for deviceOnline.
    // VdeviceInterfaceOnlineStatusUpdateHandler sets the same pair, so the last of the two callers
    // decides.
    VsetProxyOnlineFlag (newOnline);
    vsetDeviceOnline (newOnline);
}

// The fields are compared one by one, yet a single letter p goes out however many of them differ.
// A new name that arrives this way is announced by p, not by the d that VdeviceFoundUpdate sends.
void VDanteDeviceProxy::VdeviceInfoUpdate (const juce::String& deviceName, const juce::String& manufacturerName,
                                           uint64_t manufacturerID, const juce::String& productType, uint64_t modelID,
                                           const juce::String& productVersion)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        if (dante->VgetDeviceName() != deviceName)
        {
            dante->VsetDeviceName (deviceName);
            changed = true;
        }
        if (dante->VgetDanteDeviceProductType() != productType)
        {
            dante->VsetDanteDeviceProductType (productType);
            changed = true;
        }
        if (dante->VgetDanteDeviceModelID() != modelID)
        {
            dante->VsetDanteDeviceModelID (modelID);
            changed = true;
        }
        if (dante->VgetDanteDeviceVendorName() != manufacturerName)
        {
            dante->VsetDanteDeviceVendorName (manufacturerName);
            changed = true;
        }
        if (dante->VgetDanteDeviceManufacturerID() != manufacturerID)
        {
            dante->VsetDanteDeviceManufacturerID (manufacturerID);
            changed = true;
        }
        if (dante->VgetDanteDeviceProductVersion() != productVersion)
        {
            dante->VsetDanteDeviceProductVersion (productVersion);
            changed = true;
        }
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('p'));
}

// Receive channels are stored as inputs and transmit channels as outputs. The counts are kept as
// reported, because vcheckQueryChannel applies the table size as well. When a count shrinks, the
// channel entries stay as they are, but the single-channel queries refuse numbers beyond the new
// count.
void VDanteDeviceProxy::VdeviceNumberOfDanteIOUpdate (int receiveChannels, int transmitChannels)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        if (dante->VgetDanteDeviceNumInputs() != receiveChannels || dante->VgetDanteDeviceNumOutputs() != transmitChannels)
        {
            dante->VsetDanteDeviceNumInputs (receiveChannels);
            dante->VsetDanteDeviceNumOutputs (transmitChannels);
            changed = true;
        }
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('u'));
}

// These three values sit in the proxy and not in the identity, so they are stored even when there
// is no Dante identity.
void VDanteDeviceProxy::VdeviceUnicastPerformanceUpdate (int64_t latency, int64_t framesPerPacket, int64_t network)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        changed = unicastLatency != latency || unicastFramesPerPacket != framesPerPacket || networkLatency != network;
        unicastLatency = latency;
        unicastFramesPerPacket = framesPerPacket;
        networkLatency = network;
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('L'));
}

void VDanteDeviceProxy::VdeviceVersionsUpdate (const juce::String& modelName, const juce::String& softwareVersion,
                                               const juce::String& firmwareVersion, uint32_t capabilities)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        // The comparison has to come before the setters, since after them nothing would differ.
        changed = dante->VgetDanteDeviceModelName() != modelName || dante->VgetDanteDeviceSWVersion() != softwareVersion
                  || dante->VgetDanteDeviceFWVersion() != firmwareVersion
                  || dante->VgetDanteDeviceCapabilityMask() != capabilities;
        dante->VsetDanteDeviceModelName (modelName);
        dante->VsetDanteDeviceSWVersion (softwareVersion);
        dante->VsetDanteDeviceFWVersion (firmwareVersion);
        dante->VsetDanteDeviceCapabilityMask (capabilities);
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('t'));
}

// The current rate alone decides whether a letter is sent, while the list of available rates is
// replaced on every call. The letter t is shared with the version, encoding and interface address
// updates, so its receiver has to read all of these again.
void VDanteDeviceProxy::VdeviceSampleRateUpdate (int64_t currentRate, const juce::Array<int64_t>& availableRates)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        changed = dante->VgetDanteDeviceSampleRate() != (uint64_t) currentRate;
        dante->VsetDanteDeviceSampleRate ((uint64_t) currentRate);
        dante->VsetDanteDeviceAvailableSampleRates (danteUnsignedList (availableRates));
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('t'));
}

// Follows VdeviceSampleRateUpdate: the current encoding decides about the letter t, and the list
// is stored either way.
void VDanteDeviceProxy::VdeviceEncodingUpdate (int64_t currentEncoding, const juce::Array<int64_t>& availableEncodings)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        changed = dante->VgetDanteDeviceEncoding() != (uint64_t) currentEncoding;
        dante->VsetDanteDeviceEncoding ((uint64_t) currentEncoding);
        dante->VsetDanteDeviceAvailableEncodings (danteUnsignedList (availableEncodings));
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('t'));
}

void VDanteDeviceProxy::VdeviceClockSyncStateUpdate (int32_t syncState, uint8_t preferredMaster, int32_t flags,
                                                     int32_t extValue, uint16_t extState)
{
    // The name comes from the Dante layer, asked before the lock is taken.
    const auto name = VDanteConfigurationFace::Vget().VgetClockSyncStateName (syncState);
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        // Number and name are replaced together, so they stay a matching pair. When the number is
        // the same, the name fetched above is dropped.
        if (clockSyncState != syncState)
        {
            clockSyncState = syncState;
            clockSyncStateName = name;
            changed = true;
        }
        // The earlier result stands first in the expression, so a change of the sync state is not
        // lost when the other values are equal.
        changed = changed || clockFlags != flags || clockExtValue != extValue || clockExtState != extState;
        clockFlags = flags;
        clockExtValue = extValue;
        clockExtState = extState;
        // Only the preferred master setting lives in the identity. If there is none, the clock
        // values above are still stored and announced.
        if (auto* dante = VgetDanteIdentity(); dante != nullptr && dante->VgetDanteDeviceClockPreferredMaster() != (preferredMaster != 0))
        {
            dante->VsetDanteDeviceClockPreferredMaster (preferredMaster != 0);
            changed = true;
        }
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('M'));
}

// Shares the letter M with VdeviceClockSyncStateUpdate and sends no interface number with it, so a
// receiver has to read the sync state and the port states of the interfaces again.
void VDanteDeviceProxy::VdeviceClockingStateUpdate (int n, int32_t portState)
{
    // Fetched ahead of the lock so that the Dante layer is not called while identityLock is held.
    // This also means the lookup happens for an interface that is refused further down.
    const auto name = VDanteConfigurationFace::Vget().VgetClockPortStateName (portState);
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (! vcheckUpdateInterface (n, "VdeviceClockingStateUpdate"))
            return;
        auto& entry = interfaces[(size_t) n];
        if (entry.clockState != portState)
        {
            entry.clockState = portState;
            entry.clockStateName = name;
            changed = true;
        }
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('M'));
}

// The reported figures replace the stored ones and are not added up. Unlike the other interface
// updates, the letter N carries the interface number, so a receiver can refresh that interface
// alone.
void VDanteDeviceProxy::VdeviceIfstatUpdate (int n, int32_t transmitErrors, int32_t transmitUtilisation,
                                             int32_t receiveErrors, int32_t receiveUtilisation, uint16_t flags)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (! vcheckUpdateInterface (n, "VdeviceIfstatUpdate"))
            return;
        auto& entry = interfaces[(size_t) n];
        changed = entry.transmitErrors != transmitErrors || entry.transmitUtilisation != transmitUtilisation
                  || entry.receiveErrors != receiveErrors || entry.receiveUtilisation != receiveUtilisation
                  || entry.statisticsFlags != flags;
        entry.transmitErrors = transmitErrors;
        entry.transmitUtilisation = transmitUtilisation;
        entry.receiveErrors = receiveErrors;
        entry.receiveUtilisation = receiveUtilisation;
        entry.statisticsFlags = flags;
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('N'), n);
}

// Stores the interface count that vcheckUpdateInterface tests, so the other updates for interface
// n are refused until a count above n has been reported here. The count is limited to the range 0
// to maxInterfaces, while n is tested against maxInterfaces and not against the count. A null MAC
// leaves the stored MAC as it is.
void VDanteDeviceProxy::VdeviceInterfaceUpdateHandler (int count, int n, const uint8_t* mac, uint32_t ipAddress)
{
    if (count > maxInterfaces)
    {
        VUtility::VlogMessageString (1, "VDanteDeviceProxy->VdeviceInterfaceUpdateHandler: max interface too large : "
                                            + juce::String (count));
        count = maxInterfaces;
    }
    if (n < 0 || n >= maxInterfaces)
    {
        VUtility::VlogMessageString (1, "VDanteDeviceProxy->VdeviceInterfaceUpdateHandler: trying to set interface number : "
                                            + juce::String (n) + ". Aborted!");
        return;
    }

    uint8_t address[4];
    // The bytes are taken in memory order. On a little-endian host 0x0100A8C0 becomes 192, 168, 0,
    // 1, so the low byte is the first octet. The configuration entries of the Dante layer count
    // the other way round, with the first octet in the high byte.
    std::memcpy (address, &ipAddress, sizeof (address));
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        auto* dante = VgetDanteIdentity();
        if (dante == nullptr)
            return;
        const int32_t stored = juce::jmax (0, count);
        if (dante->VgetDanteDeviceNumInterfaces() != stored)
        {
            dante->VsetDanteDeviceNumInterfaces (stored);
            changed = true;
        }
        if (mac != nullptr && std::memcmp (dante->VgetDanteDeviceMac (n), mac, 6) != 0)
        {
            dante->VsetDanteDeviceMac (n, mac);
            changed = true;
        }
        if (std::memcmp (dante->VgetDanteDeviceIP (n), address, 4) != 0)
        {
            dante->VsetDanteDeviceIP (n, address);
            changed = true;
        }
    }
    if (changed)
    {
        // An address or count change is announced twice: by r, which no other update here sends,
        // and by the shared letter t.
        VsendProxyActionMessage (danteLetter ('r'));
        VsendProxyActionMessage (danteLetter ('t'));
    }
}

// The addresses are split in memory order, as in VdeviceInterfaceUpdateHandler. Mind the order of
// the arguments: the gateway comes before the DNS server here, but after it in
// VconfigDeviceInterfaceStatic, and the compiler cannot notice a swap because both are uint32_t.
void VDanteDeviceProxy::VdeviceInterfaceDetailUpdate (int n, uint32_t subnetMask, uint32_t gateway, uint32_t dnsServer,
                                                      uint8_t dhcp)
{
    uint8_t mask[4], gate[4], dns[4];
    std::memcpy (mask, &subnetMask, 4);
    std::memcpy (gate, &gateway, 4);
    std::memcpy (dns, &dnsServer, 4);
    bool changed = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (! vcheckUpdateInterface (n, "VdeviceInterfaceDetailUpdate"))
            return;
        // No null test is needed, because vcheckUpdateInterface has just succeeded under the same
        // lock.
        auto* dante = VgetDanteIdentity();
        changed = std::memcmp (dante->VgetDanteDeviceSubnetMask (n), mask, 4) != 0
                  || std::memcmp (dante->VgetDanteDeviceGateway (n), gate, 4) != 0
                  || std::memcmp (dante->VgetDanteDeviceDNS (n), dns, 4) != 0
                  || dante->VgetDanteDeviceDHCP (n) != (dhcp != 0);
        dante->VsetDanteDeviceSubnetMask (n, mask);
        dante->VsetDanteDeviceGateway (n, gate);
        dante->VsetDanteDeviceDNS (n, dns);
        dante->VsetDanteDeviceDHCP (n, dhcp != 0);
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('t'));
}

// The device counts as online while at least one of its reported interfaces has a link. With two
// interfaces, losing the link on interface 1 while interface 0 is up keeps both online flags true;
// they turn false when the last link goes. The flags are set on every accepted call, not only when
// this interface changed.
void VDanteDeviceProxy::VdeviceInterfaceOnlineStatusUpdateHandler (int n, uint8_t linkUp, uint32_t linkSpeed)
{
    bool changed = false, anyLink = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (! vcheckUpdateInterface (n, "VdeviceInterfaceOnlineStatusUpdateHandler"))
            return;
        auto& entry = interfaces[(size_t) n];
        changed = entry.linkUp != linkUp || entry.linkSpeed != (int32_t) linkSpeed;
        entry.linkUp = linkUp;
        entry.linkSpeed = (int32_t) linkSpeed;
        // The identity is known to exist, since the check above passed under the same lock. The
        // jmin keeps the loop inside the interfaces table whatever count the identity holds.
        const int count = juce::jmin (maxInterfaces, (int) VgetDanteIdentity()->VgetDanteDeviceNumInterfaces());
        for (int i = 0; i < count; ++i)
            anyLink = anyLink || interfaces[(size_t) i].linkUp != 0;
    }
    if (changed)
        VsendProxyActionMessage (danteLetter ('s'));
    VsetProxyOnlineFlag (anyLink);
    vsetDeviceOnline (anyLink);
}

// Name and label are judged apart, each with its own bit: v or w announces a new value, E or F
// confirms a requested one. If a label was configured as "Vox" and the device reports "Vox" with
// an unchanged name that has no bit set, F is the only letter sent.
void VDanteDeviceProxy::VdeviceDanteTransmitChannelNameChanged (int channel, const juce::String& name,
                                                                const juce::String& label)
{
    if (! vcheckUpdateChannel (channel, "VdeviceDanteTransmitChannelNameChanged"))
        return;
    Outbox out;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        danteApplyChannelValue (c.transmitName, name, c.changeBits, transmitNameChanged, out.Vletters(), channel, 'v', 'E');
        danteApplyChannelValue (c.transmitLabel, label, c.changeBits, transmitLabelChanged, out.Vletters(), channel, 'w', 'F');
    }
    out.Vsend (*this);
}

void VDanteDeviceProxy::VdeviceDanteTransmitChannelInfoChanged (int channel, int32_t sampleRate, uint8_t enabled,
                                                                uint8_t muted)
{
    if (! vcheckUpdateChannel (channel, "VdeviceDanteTransmitChannelInfoChanged"))
        return;
    Outbox out;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        // Any non-zero flag becomes 1, because the cache is compared as a number and the
        // configuration methods store 0 or 1. Without this a report of 2 would look like a change
        // from 1.
        const uint8_t enabledFlag = enabled != 0 ? 1 : 0, mutedFlag = muted != 0 ? 1 : 0;
        // The configuration methods here do not set a rate per channel, so there is no change bit.
        // With bit 0 the confirm branch is not reached, and the second x only fills the argument.
        danteApplyChannelValue (c.transmitRate, sampleRate, c.changeBits, 0, out.Vletters(), channel, 'x', 'x');
        danteApplyChannelValue (c.transmitEnabled, enabledFlag, c.changeBits, transmitEnableChanged, out.Vletters(), channel, 'z', 'H');
        danteApplyChannelValue (c.transmitMuted, mutedFlag, c.changeBits, transmitMuteChanged, out.Vletters(), channel, 'y', 'G');
    }
    out.Vsend (*this);
}

void VDanteDeviceProxy::VdeviceDanteReceiveChannelNameChanged (int channel, const juce::String& name)
{
    if (! vcheckUpdateChannel (channel, "VdeviceDanteReceiveChannelNameChanged"))
        return;
    Outbox out;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        danteApplyChannelValue (c.receiveName, name, c.changeBits, receiveNameChanged, out.Vletters(), channel, 'A', 'I');
    }
    out.Vsend (*this);
}

// The connection is compared as one text in the form channel@device that
// VconfigConnectDeviceReceiveChannel builds. Only an exact match, including upper and lower case,
// confirms a request with K; after a clear request an empty report does so.
void VDanteDeviceProxy::VdeviceDanteReceiveChannelConnectionChanged (int channel, const juce::String& connection)
{
    if (! vcheckUpdateChannel (channel, "VdeviceDanteReceiveChannelConnectionChanged"))
        return;
    Outbox out;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        danteApplyChannelValue (c.receiveConnection, connection, c.changeBits, receiveConnectionChanged, out.Vletters(),
                                channel, 'D', 'K');
    }
    out.Vsend (*this);
}

void VDanteDeviceProxy::VdeviceDanteReceiveChannelInfoChanged (int channel, int32_t sampleRate, uint8_t muted)
{
    if (! vcheckUpdateChannel (channel, "VdeviceDanteReceiveChannelInfoChanged"))
        return;
    Outbox out;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        // Brought to 0 or 1 to match what VconfigSetDeviceReceiveChannelMute puts in the cache.
        const uint8_t mutedFlag = muted != 0 ? 1 : 0;
        danteApplyChannelValue (c.receiveRate, sampleRate, c.changeBits, 0, out.Vletters(), channel, 'B', 'B');
        danteApplyChannelValue (c.receiveMuted, mutedFlag, c.changeBits, receiveMuteChanged, out.Vletters(), channel, 'C', 'J');
    }
    out.Vsend (*this);
}

//==============================================================================
// Configuration

void VDanteDeviceProxy::VconfigSetDeviceName (const juce::String& newName)
{
    // The stored name stays the old one here, as the layer still has to find the device by it. The
    // new name is taken over when VdeviceFoundUpdate or VdeviceInfoUpdate reports it.
    juce::String name;
    if (vgetConfigName ("VconfigSetDeviceName", name))
        VDanteConfigurationFace::Vget().VconfigSetDeviceName (name, newName);
}

// Pattern for the channel settings below: copy the name, check the channel, cache the wanted value
// with its change bit, then send. Queries thus return the wanted value at once, and the letter H
// follows when VdeviceDanteTransmitChannelInfoChanged reports the same state.
void VDanteDeviceProxy::VconfigSetDeviceTransmitChannelEnable (int channel, bool enabled)
{
    juce::String name;
    if (! vgetConfigName ("VconfigSetDeviceTransmitChannelEnable", name)
        || ! vcheckConfigChannel (channel, true, "VconfigSetDeviceTransmitChannelEnable"))
        return;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        // A request equal to the cached value sends nothing and sets no bit, so repeating a
        // setting causes no traffic.
        if ((c.transmitEnabled != 0) == enabled)
            return;
        // Value and bit are written under one lock and before the request leaves, so a report that
        // comes back at once already finds them. Sending first could let the confirming report
        // pass without a bit to clear.
        c.transmitEnabled = enabled ? 1 : 0;
        c.changeBits |= transmitEnableChanged;
    }
    VDanteConfigurationFace::Vget().VconfigSetDeviceTransmitChannelEnable (name, channel, enabled);
}

// Same steps as the enable setting, on the mute flag; an equal report is confirmed by the letter
// G.
void VDanteDeviceProxy::VconfigSetDeviceTransmitChannelMute (int channel, bool muted)
{
    juce::String name;
    if (! vgetConfigName ("VconfigSetDeviceTransmitChannelMute", name)
        || ! vcheckConfigChannel (channel, true, "VconfigSetDeviceTransmitChannelMute"))
        return;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if ((c.transmitMuted != 0) == muted)
            return;
        c.transmitMuted = muted ? 1 : 0;
        c.changeBits |= transmitMuteChanged;
    }
    VDanteConfigurationFace::Vget().VconfigSetDeviceTransmitChannelMute (name, channel, muted);
}

// The receive side of the mute setting, confirmed by the letter J. The check gets false for its
// transmit argument, which only alters the wording of the log line.
void VDanteDeviceProxy::VconfigSetDeviceReceiveChannelMute (int channel, bool muted)
{
    juce::String name;
    if (! vgetConfigName ("VconfigSetDeviceReceiveChannelMute", name)
        || ! vcheckConfigChannel (channel, false, "VconfigSetDeviceReceiveChannelMute"))
        return;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if ((c.receiveMuted != 0) == muted)
            return;
        c.receiveMuted = muted ? 1 : 0;
        c.changeBits |= receiveMuteChanged;
    }
    VDanteConfigurationFace::Vget().VconfigSetDeviceReceiveChannelMute (name, channel, muted);
}

void VDanteDeviceProxy::VconfigSetDeviceTransmitChannelLabel (int channel, const juce::String& label)
{
    juce::String name;
    if (! vgetConfigName ("VconfigSetDeviceTransmitChannelLabel", name)
        || ! vcheckConfigChannel (channel, true, "VconfigSetDeviceTransmitChannelLabel"))
        return;
    juce::String oldLabel;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if (c.transmitLabel == label)
            return;
        // Has to be read before the cache is overwritten, because the routing request removes the
        // old label. It is the cached label: changing A to B and then B to C passes B as the old
        // one, even if the device has not reported B yet.
        oldLabel = c.transmitLabel;
        c.transmitLabel = label;
        c.changeBits |= transmitLabelChanged;
    }
    VDanteConfigurationFace::Vget().VconfigSetDeviceTransmitChannelLabel (name, channel, label, oldLabel);
}

// An empty name is cached as empty although the layer sends the default label for it, so a report
// of that label counts as a change and is stored with the letter A.
void VDanteDeviceProxy::VconfigSetDeviceReceiveChannelName (int channel, const juce::String& newName)
{
    juce::String name;
    if (! vgetConfigName ("VconfigSetDeviceReceiveChannelName", name)
        || ! vcheckConfigChannel (channel, false, "VconfigSetDeviceReceiveChannelName"))
        return;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if (c.receiveName == newName)
            return;
        c.receiveName = newName;
        c.changeBits |= receiveNameChanged;
    }
    VDanteConfigurationFace::Vget().VconfigSetDeviceReceiveChannelName (name, channel, newName);
}

// A channel whose cached connection is already empty is left alone. Otherwise the cache becomes
// empty and an empty report later confirms the request, using the same bit and letter as a new
// connection.
void VDanteDeviceProxy::VconfigClearDeviceReceiveChannel (int channel)
{
    juce::String name;
    if (! vgetConfigName ("VconfigClearDeviceReceiveChannel", name)
        || ! vcheckConfigChannel (channel, false, "VconfigClearDeviceReceiveChannel"))
        return;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if (c.receiveConnection.isEmpty())
            return;
        c.receiveConnection.clear();
        c.changeBits |= receiveConnectionChanged;
    }
    VDanteConfigurationFace::Vget().VconfigClearDeviceReceiveChannel (name, channel);
}

// Takes the transmit channel before the transmit device, while the entry of the Dante layer takes
// the device first; both are strings, so a mix-up would compile.
void VDanteDeviceProxy::VconfigConnectDeviceReceiveChannel (int channel, const juce::String& transmitChannel,
                                                            const juce::String& transmitDevice)
{
    juce::String name;
    if (! vgetConfigName ("VconfigConnectDeviceReceiveChannel", name)
        || ! vcheckConfigChannel (channel, false, "VconfigConnectDeviceReceiveChannel"))
        return;
    // Channel "01" on device "Stage" gives "01@Stage". The text has to match the form in which
    // connections are reported, or the report is treated as a change instead of a confirmation.
    const juce::String connection = transmitChannel + "@" + transmitDevice;
    {
        const juce::ScopedLock sl (identityLock);
        auto& c = channels[(size_t) channel];
        if (c.receiveConnection == connection)
            return;
        c.receiveConnection = connection;
        c.changeBits |= receiveConnectionChanged;
    }
    VDanteConfigurationFace::Vget().VconfigConnectDeviceReceiveChannel (name, channel, transmitDevice, transmitChannel);
}

// Two 64-bit values cut into halves, low half first: a latency of 1000 microseconds is passed as
// 1000 and 0. Nothing is cached, so the latency getters keep the old values until
// VdeviceUnicastPerformanceUpdate is called.
void VDanteDeviceProxy::VconfigDeviceUnicastPerformance (uint32_t latencyLow, uint32_t latencyHigh, uint32_t framesLow,
                                                         uint32_t framesHigh)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceUnicastPerformance", name))
        VDanteConfigurationFace::Vget().VconfigDeviceUnicastPerformance (name, latencyLow, latencyHigh, framesLow, framesHigh);
}

void VDanteDeviceProxy::VconfigDeviceInterfaceStatic (int interfaceNumber, uint32_t address, uint32_t netmask,
                                                      uint32_t dnsServer, uint32_t gateway)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceInterfaceStatic", name))
        VDanteConfigurationFace::Vget().VconfigDeviceInterfaceStatic (name, interfaceNumber, address, netmask, dnsServer,
                                                                      gateway);
}

// The stored DHCP flag is not touched; it follows when VdeviceInterfaceDetailUpdate reports it.
void VDanteDeviceProxy::VconfigDeviceInterfaceDynamic (int interfaceNumber)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceInterfaceDynamic", name))
        VDanteConfigurationFace::Vget().VconfigDeviceInterfaceDynamic (name, interfaceNumber);
}

// Keeps neither a cached value nor a change bit, so VgetDanteEncoding returns the old encoding
// until VdeviceEncodingUpdate brings the new one.
void VDanteDeviceProxy::VconfigDeviceEncodingFormat (uint32_t encoding)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceEncodingFormat", name))
        VDanteConfigurationFace::Vget().VconfigEncodingFormat (name, encoding);
}

// Like the encoding, the rate is only requested here and is stored once VdeviceSampleRateUpdate
// reports it.
void VDanteDeviceProxy::VconfigDeviceSamplingRate (uint32_t rate)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceSamplingRate", name))
        VDanteConfigurationFace::Vget().VconfigSamplingRate (name, rate);
}

void VDanteDeviceProxy::VconfigDeviceClockingSlaveOnly (bool on)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceClockingSlaveOnly", name))
        VDanteConfigurationFace::Vget().VconfigClockingSlaveOnly (name, on);
}

// VisDantePreferredMaster follows only after VdeviceClockSyncStateUpdate has reported the new
// setting.
void VDanteDeviceProxy::VconfigDeviceClockingPerferredMaster (bool on)
{
    juce::String name;
    if (vgetConfigName ("VconfigDeviceClockingPerferredMaster", name))
        VDanteConfigurationFace::Vget().VconfigClockingPerferredMaster (name, on);
}

// The stored error counts are not set to 0 here; they change with the next VdeviceIfstatUpdate.
void VDanteDeviceProxy::VsendDeviceIfstatClearError()
{
    juce::String name;
    if (vgetConfigName ("VsendDeviceIfstatClearError", name))
        VDanteConfigurationFace::Vget().VsendDeviceIfstatClearError (name);
}

// Also called by VnetworkTimerCallback, so without a Dante identity each polling tick writes one
// error line.
void VDanteDeviceProxy::VsendDeviceIfstatQuery()
{
    juce::String name;
    if (vgetConfigName ("VsendDeviceIfstatQuery", name))
        VDanteConfigurationFace::Vget().VsendDeviceIfstatQuery (name);
}

void VDanteDeviceProxy::VsendDeviceIdentify()
{
    juce::String name;
    if (vgetConfigName ("VsendDeviceIdentify", name))
        VDanteConfigurationFace::Vget().VsendDeviceIdentify (name);
}

// Leaves both online flags as they are; they change only when later reports say so.
void VDanteDeviceProxy::VsendDeviceSoftReset()
{
    juce::String name;
    if (vgetConfigName ("VsendDeviceSoftReset", name))
        VDanteConfigurationFace::Vget().VsendDeviceSoftReset (name);
}

// Acts on the Dante layer alone: the identity, the cached values and the online flags of this
// proxy stay.
void VDanteDeviceProxy::VcleanupAndDisconnectDevice()
{
    juce::String name;
    if (vgetConfigName ("VcleanupAndDisconnectDevice", name))
        VDanteConfigurationFace::Vget().VcleanupAndDisconnectDevice (name);
}

//==============================================================================
// Channel queries

juce::String VDanteDeviceProxy::VgetDanteTransmitChannelName (int channel) const
{
    // The lock is taken before the check because vcheckQueryChannel reads the channel counts in
    // the identity. The text is copied before the lock is released, and a refused channel gives an
    // empty one, as in the other text queries.
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, true, "VgetDanteTransmitChannelName") ? channels[(size_t) channel].transmitName
                                                                               : juce::String();
}

juce::String VDanteDeviceProxy::VgetDanteTransmitChannelLabel (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, true, "VgetDanteTransmitChannelLabel") ? channels[(size_t) channel].transmitLabel
                                                                                : juce::String();
}

uint32_t VDanteDeviceProxy::VgetDanteTransmitChannelSamplingRate (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, true, "VgetDanteTransmitChannelSamplingRate")
               ? (uint32_t) channels[(size_t) channel].transmitRate
               : 0u;
}

// A refused channel reads as not enabled.
bool VDanteDeviceProxy::VgetDanteTransmitChannelEnableState (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, true, "VgetDanteTransmitChannelEnableState")
           && channels[(size_t) channel].transmitEnabled != 0;
}

// A refused channel reads as muted, the opposite default to the enable query, so that in both
// cases an unknown channel appears to be silent.
bool VDanteDeviceProxy::VgetDanteTransmitChannelMuteState (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return ! vcheckQueryChannel (channel, true, "VgetDanteTransmitChannelMuteState")
           || channels[(size_t) channel].transmitMuted != 0;
}

juce::String VDanteDeviceProxy::VgetDanteReceiveChannelName (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, false, "VgetDanteReceiveChannelName") ? channels[(size_t) channel].receiveName
                                                                               : juce::String();
}

// Gives the text in the form channel@device; it is empty both for a channel without a connection
// and for a refused one.
juce::String VDanteDeviceProxy::VgetDanteReceiveConnectionName (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, false, "VgetDanteReceiveConnectionName")
               ? channels[(size_t) channel].receiveConnection
               : juce::String();
}

uint32_t VDanteDeviceProxy::VgetDanteReceiveChannelSamplingRate (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return vcheckQueryChannel (channel, false, "VgetDanteReceiveChannelSamplingRate")
               ? (uint32_t) channels[(size_t) channel].receiveRate
               : 0u;
}

bool VDanteDeviceProxy::VgetDanteReceiveChannelMuteState (int channel) const
{
    const juce::ScopedLock sl (identityLock);
    return ! vcheckQueryChannel (channel, false, "VgetDanteReceiveChannelMuteState")
           || channels[(size_t) channel].receiveMuted != 0;
}

//==============================================================================
// Interface queries

uint64_t VDanteDeviceProxy::VgetDanteDeviceMac (int n) const
{
    // The interface number is tested before the lock, since that check reads no shared state. The
    // same order is used in the other interface queries.
    if (! vcheckQueryInterface (n, "VgetDanteDeviceMac"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? VUtility::VgetMACAddressValue (dante->VgetDanteDeviceMac (n)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDanteDeviceIp (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceIp"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? danteBytesValue (dante->VgetDanteDeviceIP (n)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDanteDeviceSubnetMask (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceSubnetMask"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? danteBytesValue (dante->VgetDanteDeviceSubnetMask (n)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDanteDeviceGateway (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceGateway"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? danteBytesValue (dante->VgetDanteDeviceGateway (n)) : 0;
}

uint32_t VDanteDeviceProxy::VgetDanteDeviceDNS (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceDNS"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? danteBytesValue (dante->VgetDanteDeviceDNS (n)) : 0;
}

bool VDanteDeviceProxy::VgetDanteDeviceDHCP (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceDHCP"))
        return false;
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr && dante->VgetDanteDeviceDHCP (n);
}

// Tells the link of this one interface; the online flags combine the links of all reported
// interfaces.
bool VDanteDeviceProxy::VgetDanteInterfaceOnline (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteInterfaceOnline"))
        return false;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].linkUp != 0;
}

int32_t VDanteDeviceProxy::VgetDanteInterfaceSpeed (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteInterfaceSpeed"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].linkSpeed;
}

uint16_t VDanteDeviceProxy::VgetDanteIfstatFlags (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteIfstatFlags"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].statisticsFlags;
}

// Returns the figure of the latest VdeviceIfstatUpdate and does not ask the device.
int32_t VDanteDeviceProxy::VgetDanteIfstatTxUtilitization (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteIfstatTxUtilitization"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].transmitUtilisation;
}

int32_t VDanteDeviceProxy::VgetDanteIfstatRxUtilitization (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteIfstatRxUtilitization"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].receiveUtilisation;
}

int32_t VDanteDeviceProxy::VgetDanteIfstatTxErrorCount (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteIfstatTxErrorCount"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].transmitErrors;
}

int32_t VDanteDeviceProxy::VgetDanteIfstatRxErrorCount (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteIfstatRxErrorCount"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].receiveErrors;
}

// A refused number gives 0, which is also the number of a real port state, so the return value
// alone does not tell the two apart.
int32_t VDanteDeviceProxy::VgetDanteDeviceClockState (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceClockState"))
        return 0;
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].clockState;
}

// Returns the name stored along with the state and does not call the Dante layer. It is empty if
// no layer was installed when the state came in.
juce::String VDanteDeviceProxy::VgetDanteDeviceClockStateName (int n) const
{
    if (! vcheckQueryInterface (n, "VgetDanteDeviceClockStateName"))
        return {};
    const juce::ScopedLock sl (identityLock);
    return interfaces[(size_t) n].clockStateName;
}

//==============================================================================
// Counts, tables, records

int32_t VDanteDeviceProxy::VgetDanteNumberOfTransmitChannels() const
{
    // The count as the device reported it, not limited to the table size; test against the table
    // size as well before using it as a bound for the channel tables.
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? dante->VgetDanteDeviceNumOutputs() : 0;
}

int32_t VDanteDeviceProxy::VgetDanteNumberOfReceiveChannels() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? dante->VgetDanteDeviceNumInputs() : 0;
}

// VdeviceInterfaceUpdateHandler stores this count limited to the range 0 to maxInterfaces.
int32_t VDanteDeviceProxy::VgetDanteNumberOfInterfaces() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? dante->VgetDanteDeviceNumInterfaces() : 0;
}

// The table getters return an entry for every slot of the channel table, whatever count the device
// reported, with the index equal to the channel number. Use VgetDanteNumberOfTransmitChannels, or
// the receive count for the receive tables, to tell which entries belong to the device.
juce::StringArray VDanteDeviceProxy::VgetDanteTransmitChannelNames() const
{
    juce::StringArray table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.transmitName);
    return table;
}

juce::StringArray VDanteDeviceProxy::VgetDanteTransmitChannelLabels() const
{
    juce::StringArray table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.transmitLabel);
    return table;
}

juce::Array<uint32_t> VDanteDeviceProxy::VgetDanteTransmitChannelSamplingRates() const
{
    juce::Array<uint32_t> table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add ((uint32_t) c.transmitRate);
    return table;
}

juce::Array<bool> VDanteDeviceProxy::VgetDanteTransmitChannelEnableStates() const
{
    juce::Array<bool> table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.transmitEnabled != 0);
    return table;
}

// Holds the stored flags as they are, so a slot beyond the reported count may read as unmuted here
// although VgetDanteTransmitChannelMuteState answers true for it.
juce::Array<bool> VDanteDeviceProxy::VgetDanteTransmitChannelMuteStates() const
{
    juce::Array<bool> table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.transmitMuted != 0);
    return table;
}

juce::StringArray VDanteDeviceProxy::VgetDanteReceiveChannelNames() const
{
    juce::StringArray table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.receiveName);
    return table;
}

juce::StringArray VDanteDeviceProxy::VgetDanteReceiveConnectionNames() const
{
    juce::StringArray table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.receiveConnection);
    return table;
}

juce::Array<uint32_t> VDanteDeviceProxy::VgetDanteReceiveChannelSamplingRates() const
{
    juce::Array<uint32_t> table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add ((uint32_t) c.receiveRate);
    return table;
}

juce::Array<bool> VDanteDeviceProxy::VgetDanteReceiveChannelMuteStates() const
{
    juce::Array<bool> table;
    const juce::ScopedLock sl (identityLock);
    for (const auto& c : channels)
        table.add (c.receiveMuted != 0);
    return table;
}

// State and name are replaced under one lock, but this getter and the next each take the lock
// anew, so an update can fall between the two calls.
int32_t VDanteDeviceProxy::VgetDanteClockSyncState() const
{
    const juce::ScopedLock sl (identityLock);
    return clockSyncState;
}

juce::String VDanteDeviceProxy::VgetDanteClockSyncStateName() const
{
    const juce::ScopedLock sl (identityLock);
    return clockSyncStateName;
}

int32_t VDanteDeviceProxy::VgetDanteClockFlags() const
{
    const juce::ScopedLock sl (identityLock);
    return clockFlags;
}

int32_t VDanteDeviceProxy::VgetDanteClockExtValue() const
{
    const juce::ScopedLock sl (identityLock);
    return clockExtValue;
}

uint16_t VDanteDeviceProxy::VgetDanteClockExtState() const
{
    const juce::ScopedLock sl (identityLock);
    return clockExtState;
}

// Read from the identity, unlike the other clock values, which are members of the proxy. Without a
// Dante identity the answer is false.
bool VDanteDeviceProxy::VisDantePreferredMaster() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr && dante->VgetDanteDeviceClockPreferredMaster();
}

// A whole 64-bit value. To hand it back to VconfigDeviceUnicastPerformance, split it into value &
// 0xFFFFFFFF as the low half and value >> 32 as the high half.
uint64_t VDanteDeviceProxy::VgetUnicastLatency() const
{
    const juce::ScopedLock sl (identityLock);
    return (uint64_t) unicastLatency;
}

uint64_t VDanteDeviceProxy::VgetUnicastFramesPerPacket() const
{
    const juce::ScopedLock sl (identityLock);
    return (uint64_t) unicastFramesPerPacket;
}

uint64_t VDanteDeviceProxy::VgetNetworkLatency() const
{
    const juce::ScopedLock sl (identityLock);
    return (uint64_t) networkLatency;
}

//==============================================================================
// Identity values

#define VDANTE_PROXY_IDENTITY_GETTER(Type, name, getter, fallback) \
    Type VDanteDeviceProxy::name() const                          \
    {                                                             \
        const juce::ScopedLock sl (identityLock);                 \
        auto* dante = VgetDanteIdentity();                        \
        return dante != nullptr ? Type (dante->getter()) : fallback; \
    }

// Each line expands to a locked getter of the identity. The conversion to Type builds the result
// before the lock is released, so the caller gets its own value and not a reference into the
// identity. The last argument is returned when there is no Dante identity.
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteManufacturerName, VgetDanteDeviceVendorName, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteProductType, VgetDanteDeviceProductType, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteProductVersion, VgetDanteDeviceProductVersion, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteModelName, VgetDanteDeviceModelName, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteSoftwareVersion, VgetDanteDeviceSWVersion, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (juce::String, VgetDanteFirmwareVersion, VgetDanteDeviceFWVersion, juce::String())
VDANTE_PROXY_IDENTITY_GETTER (uint64_t, VgetDanteManufacturerID, VgetDanteDeviceManufacturerID, 0)
VDANTE_PROXY_IDENTITY_GETTER (uint64_t, VgetDanteModelID, VgetDanteDeviceModelID, 0)
VDANTE_PROXY_IDENTITY_GETTER (uint32_t, VgetDanteCapabilityMask, VgetDanteDeviceCapabilityMask, 0)
VDANTE_PROXY_IDENTITY_GETTER (uint64_t, VgetDanteSampleRate, VgetDanteDeviceSampleRate, 0)
VDANTE_PROXY_IDENTITY_GETTER (uint64_t, VgetDanteEncoding, VgetDanteDeviceEncoding, 0)

#undef VDANTE_PROXY_IDENTITY_GETTER

juce::Array<uint64_t> VDanteDeviceProxy::VgetDanteAvailableSampleRates() const
{
    // The list is returned by value, so the caller can go through it without the lock while a
    // later update replaces the stored one. It is empty without a Dante identity.
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? dante->VgetDanteDeviceAvailableSampleRates() : juce::Array<uint64_t>();
}

juce::Array<uint64_t> VDanteDeviceProxy::VgetDanteAvailableEncodings() const
{
    const juce::ScopedLock sl (identityLock);
    auto* dante = VgetDanteIdentity();
    return dante != nullptr ? dante->VgetDanteDeviceAvailableEncodings() : juce::Array<uint64_t>();
}
