/*
 * Stands between a device proxy, with an optional second Dante proxy, and the listeners interested
 * in the device. Action messages from both proxies arrive in `actionListenerCallback`, which turns
 * short letter codes into typed listener calls and leaves the letters it does not know to
 * `vhandleDanteMessage`. A message carries at most a channel number, so the new value is read back
 * from the proxy. The last online and sync states are remembered, so that repeated messages do not
 * reach the listeners. The data getters ask the proxy or the Dante identity at each call and
 * return a fixed fallback when there is none.
 */
#include "devices/VPhysicalDevice.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/VDanteDeviceProxy.h"
#include "devices/VMarwenDeviceProxy.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

VPhysicalDevice::VPhysicalDevice (VDeviceProxy* deviceProxy)
    : proxy (deviceProxy)
{
    VsetSize (200, 300);
    if (proxy != nullptr)
    {
        proxy->addChangeListener (this);
        proxy->addActionListener (this);
        // Seeds the remembered state, so the first "c" or "O" message is passed on only if the
        // proxy has changed since construction.
        online = proxy->VisProxyOnline();
    }
}

// The listeners are told first, while both proxies are still attached and the getters still
// answer. Unregistering afterwards keeps the proxies from calling a deleted object.
VPhysicalDevice::~VPhysicalDevice()
{
    vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceDeleted (this); });
    if (proxy != nullptr)
    {
        proxy->removeChangeListener (this);
        proxy->removeActionListener (this);
    }
    if (danteProxy != nullptr)
    {
        danteProxy->removeChangeListener (this);
        danteProxy->removeActionListener (this);
        danteProxy = nullptr;
    }
}

void VPhysicalDevice::VobjectInitialize()
{
    // The base class goes first, so the name taken from the proxy is the one that stays.
    VNamedComponent::VobjectInitialize();
    if (proxy != nullptr)
        VsetName (proxy->VgetDeviceName());
}

void VPhysicalDevice::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VPhysicalDevice::VobjectClone: Does NOT support object clone for Physical Device!");
}

//==============================================================================
void VPhysicalDevice::actionListenerCallback (const juce::String& message)
{
    // Without a main proxy nothing is handled, Dante letters included. The callback does not say
    // which proxy sent the message; the letters handled directly below read their values from the
    // main proxy.
    if (proxy == nullptr)
        return;

    if (message == "a" || message == "j" || message == "k")
    {
        VsendChangeMessage();
    }
    else if (message == "b")
    {
        // The message carries no state, so the current one is fetched and compared. If two "b"
        // messages arrive after the state went from 1 to 3, the first reports 3 and the second
        // finds 3 already remembered and stays silent.
        const auto state = proxy->VgetSyncState();
        if (state != syncState)
        {
            syncState = state;
            vcallStatusListeners ([this, state] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceSyncStateChanged (this, state); });
        }
    }
    else if (message == "c" || message == "O")
    {
        // Both letters lead to the same check, so when they arrive together for one change the
        // listeners hear of it once. `online` is stored before the call, so a listener that causes
        // another check meets the new state.
        const bool now = proxy->VisProxyOnline();
        if (now != online)
        {
            online = now;
            vcallStatusListeners ([this, now] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceOnlineChanged (this, now); });
        }
    }
    else if (message == "d")
    {
        const auto name = proxy->VgetDeviceName();
        // The name is set only when it differs, but the change message goes out either way.
        if (name != VgetName())
            VsetName (name);
        VsendChangeMessage();
    }
    else if (message == "e")
    {
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceStatusValueChanged (this); });
    }
    else if (message == "f")
    {
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceFlagsChanged (this); });
    }
    else if (message == "g" || message == "h")
    {
        // Both letters end in the same call, so a listener cannot tell from it which test result
        // changed and has to read the results itself.
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceTestResultsChanged (this); });
    }
    else if (message == "i")
    {
    }
    else if (! vhandleDanteMessage (message))
    {
        // Reached only when the Dante handler returned false, that is, when a Dante proxy exists
        // and the letter is not one of its own.
        VNamedComponent::actionListenerCallback (message);
    }
}

// Translates the letters about Dante data into calls on the Dante listeners. True means the
// message is finished, also when there was nothing to report; false lets the caller pass it to the
// base class.
bool VPhysicalDevice::vhandleDanteMessage (const juce::String& message)
{
    // A main proxy that is itself a Dante proxy takes precedence; the separately attached one is
    // used only when the main proxy is of another kind.
    auto* dante = dynamic_cast<VDanteDeviceProxy*> (proxy);
    if (dante == nullptr)
        dante = danteProxy;
    if (dante == nullptr)
        return true; // Dante letters without a Dante proxy are ignored

    // Splits an optional channel number off the letter: "v@12" gives letter "v" and channel 12,
    // while plain "p" gives letter "p" and channel 0. Branches that compare `message` accept only
    // the bare letter; those that compare `letter` also accept a channel.
    const auto letter = message.upToFirstOccurrenceOf ("@", false, false);
    const int channel = message.containsChar ('@') ? message.fromFirstOccurrenceOf ("@", false, false).getIntValue() : 0;
    // May be null. The branches below then report empty texts or counts of 0.
    auto* identity = dante->VgetDanteIdentity();

    if (message == "p")
    {
        // The name comes from the proxy and the other two texts from the identity, so a missing
        // identity still lets the name through.
        const auto name = dante->VgetDeviceName();
        const auto vendor = identity != nullptr ? identity->VgetDanteDeviceVendorName() : juce::String();
        const auto model = identity != nullptr ? identity->VgetDanteDeviceModelName() : juce::String();
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteDeviceInfoChanged (name, vendor, model); });
    }
    else if (message == "q")
    {
        const bool danteOnline = dante->VisProxyOnline();
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteOnlineChanged (this, danteOnline); });
        VsendChangeMessage();
    }
    else if (message == "r")
    {
        // A null identity gives a count of 0, so the loop body can use `identity` without a check
        // of its own.
        const int count = identity != nullptr ? identity->VgetDanteDeviceNumInterfaces() : 0;
        // The loop stops at `maxInterfaces`, but the listeners are given the device's own count.
        // They must not take it for the number of calls that follow.
        for (int i = 0; i < juce::jmin (count, VDanteDeviceProxy::maxInterfaces); ++i)
        {
            const auto mac = VUtility::VgetMACAddressValue (identity->VgetDanteDeviceMac (i));
            const auto ip = VUtility::VgetIPAddressValue (identity->VgetDanteDeviceIP (i));
            // One call per interface, carrying the addresses converted from the identity's form to
            // plain numbers.
            vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteInterfaceAddressChanged (count, i, mac, ip); });
        }
    }
    else if (message == "s")
    {
        // The count comes from the identity and the speeds from the proxy; without an identity no
        // speed is reported, though the change message below is still sent.
        const int count = identity != nullptr ? identity->VgetDanteDeviceNumInterfaces() : 0;
        for (int i = 0; i < juce::jmin (count, VDanteDeviceProxy::maxInterfaces); ++i)
        {
            const auto speed = dante->VgetInterfaceSpeed (i);
            vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteInterfaceSpeedChanged (i, false, speed); });
        }
        VsendChangeMessage();
    }
    else if (message == "t" || message == "L" || message == "M" || letter == "N")
    {
        // These letters carry no detail to the listeners: a channel after "N" is accepted but not
        // passed on. They go to the refresh list, not to the status list used by the other
        // branches.
        vcallDanteRefreshListeners ([] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteDeviceRefresh(); });
    }
    else if (message == "u")
    {
        const int in = identity != nullptr ? identity->VgetDanteDeviceNumInputs() : 0;
        const int out = identity != nullptr ? identity->VgetDanteDeviceNumOutputs() : 0;
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteChannelCountChanged (in, out); });
    }
    else if (letter == "v" || letter == "E" || letter == "w" || letter == "F" || letter == "y" || letter == "G"
             || letter == "z" || letter == "H" || letter == "x")
    {
        // Looked up by the number after "@". When the proxy does not know the channel the message
        // still counts as handled, so the base class never sees it.
        const auto* c = dante->VgetTransmitChannel (channel);
        if (c == nullptr)
            return true;
        // Each property has two letters that differ only in this flag: "w@3" reports the label of
        // channel 3 with flag 0, "F@3" the same label with flag 1. The sample rate letter "x" has
        // no such twin.
        const int flag = (letter == "E" || letter == "F" || letter == "G" || letter == "H") ? 1 : 0;
        // A copy, so every listener gets the same values even if one of them makes the proxy
        // change its channel during the calls.
        const auto copy = *c;
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l)
        {
            // The letter picks one call per listener. The last branch needs no test, since only
            // "x" is left of the letters let in above.
            if (letter == "v" || letter == "E")
                l.VdanteTransmitChannelNameChanged (flag, channel, copy.name);
            else if (letter == "w" || letter == "F")
                l.VdanteTransmitChannelLabelChanged (flag, channel, copy.label);
            else if (letter == "y" || letter == "G")
                l.VdanteTransmitChannelMuteChanged (flag, channel, copy.muted);
            else if (letter == "z" || letter == "H")
                l.VdanteTransmitChannelEnableChanged (flag, channel, copy.enabled);
            else
                l.VdanteTransmitChannelSampleRateChanged (channel, copy.rate);
        });
    }
    else if (letter == "A" || letter == "I" || letter == "C" || letter == "J" || letter == "D" || letter == "K"
             || letter == "B")
    {
        // Same scheme as for the transmit channels, with an unknown channel again ending the
        // message quietly.
        const auto* c = dante->VgetReceiveChannel (channel);
        if (c == nullptr)
            return true;
        // Here the flag cannot be told from upper or lower case, as all the receive letters are
        // capitals: "A", "C" and "D" give 0, their twins "I", "J" and "K" give 1, and "B" reports
        // the rate without a flag.
        const int flag = (letter == "I" || letter == "J" || letter == "K") ? 1 : 0;
        const auto copy = *c;
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l)
        {
            if (letter == "A" || letter == "I")
                l.VdanteReceiveChannelConnectionChanged (flag, channel, copy.connection);
            else if (letter == "C" || letter == "J")
                l.VdanteReceiveChannelMuteChanged (flag, channel, copy.muted);
            else if (letter == "D" || letter == "K")
                l.VdanteReceiveChannelSubscriptionChanged (flag, channel, copy.connection);
            else
                l.VdanteReceiveChannelSampleRateChanged (channel, copy.rate);
        });
    }
    else
    {
        // Not a Dante letter, so the caller offers the message to the base class.
        return false;
    }
    return true;
}

//==============================================================================
int32_t VPhysicalDevice::VgetNetworkViewGUIObjectID() const
{
    return proxy != nullptr ? proxy->VgetDeviceObjectTypeID() : 410000;
}

juce::String VPhysicalDevice::VgetDeviceImageName() const
{
    return proxy != nullptr ? proxy->VgetDeviceImageName() : juce::String ("device_default_png");
}

juce::String VPhysicalDevice::VgetDeviceSerialNumber() const
{
    return proxy != nullptr ? proxy->VgetDeviceSerialNumber() : juce::String();
}

juce::String VPhysicalDevice::VgetDeviceVersion() const
{
    return proxy != nullptr ? proxy->VgetDeviceVersion() : juce::String();
}

juce::String VPhysicalDevice::VgetDeviceVersionText() const
{
    return proxy != nullptr ? proxy->VgetDeviceVersionText() : juce::String();
}

int32_t VPhysicalDevice::VgetDeviceIOCount (int32_t kind, int32_t direction) const
{
    return proxy != nullptr ? proxy->VgetDeviceIOCount (kind, direction) : 0;
}

uint64_t VPhysicalDevice::VgetDeviceID() const              { return proxy != nullptr ? proxy->VgetDeviceID() : 0; }
juce::String VPhysicalDevice::VgetDeviceName() const        { return proxy != nullptr ? proxy->VgetDeviceName() : juce::String(); }
juce::String VPhysicalDevice::VgetDeviceModelName() const
{
    // The identity's model text, also where the proxy shows the definition's caption.
    return proxy != nullptr ? proxy->VDeviceProxy::VgetDeviceModelName() : juce::String();
}
// Calls the getter virtually, so a proxy that overrides it supplies its own text.
// `VgetDeviceModelName` names the base class in its call to avoid exactly that.
juce::String VPhysicalDevice::VgetDeviceModelNameText() const { return proxy != nullptr ? proxy->VgetDeviceModelName() : juce::String(); }
bool VPhysicalDevice::VisProxyOnline() const                { return proxy != nullptr && proxy->VisProxyOnline(); }
// Differs from `VisProxyOnline` only without a proxy: there the remembered `online` answers
// instead of false.
bool VPhysicalDevice::VisDeviceOnline() const               { return proxy != nullptr ? proxy->VisProxyOnline() : online; }
int32_t VPhysicalDevice::VgetDeviceSyncState() const        { return proxy != nullptr ? proxy->VgetSyncState() : 0; }
uint32_t VPhysicalDevice::VgetDeviceIP() const              { return proxy != nullptr ? proxy->VgetDeviceIP() : 0; }
uint64_t VPhysicalDevice::VgetDeviceMac() const             { return proxy != nullptr ? proxy->VgetDeviceMac() : 0; }
uint32_t VPhysicalDevice::VgetDeviceSubnetMask() const      { return proxy != nullptr ? proxy->VgetDeviceSubnetMask() : 0; }
uint32_t VPhysicalDevice::VgetDeviceGateway() const         { return proxy != nullptr ? proxy->VgetDeviceGateway() : 0; }
bool VPhysicalDevice::VgetDeviceDHCP() const                { return proxy != nullptr && proxy->VgetDeviceDHCP(); }
// Decided by the proxy's actual type; a null proxy gives false as well.
bool VPhysicalDevice::VhasFirstLineProxy() const            { return dynamic_cast<VMarwenDeviceProxy*> (proxy) != nullptr; }

// Replaces the attached Dante proxy; null detaches it. The old one is unregistered before the
// pointer is overwritten, as afterwards it could no longer be reached and would go on sending
// here. The listeners are told on each call, even when the pointer stays the same.
void VPhysicalDevice::VsetDanteDeviceProxy (VDanteDeviceProxy* newProxy)
{
    if (danteProxy != nullptr)
    {
        danteProxy->removeChangeListener (this);
        danteProxy->removeActionListener (this);
    }
    danteProxy = newProxy;
    if (danteProxy != nullptr)
    {
        danteProxy->addChangeListener (this);
        danteProxy->addActionListener (this);
    }
    vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceDanteProxyChanged (this); });
}

// Moves the device to sync state 3. From state 1 the listeners are called once from here, and the
// "b" message that follows finds 3 already stored. A second call sets the proxy again but leaves
// the listeners alone.
void VPhysicalDevice::VmarkDeviceDataChanged()
{
    if (proxy == nullptr)
        return;
    // The proxy's broadcast finds the device's state already at 3 and tells nobody,
    // so the listeners hear of the change here.
    const bool changed = syncState != 3;
    // Must come before the proxy is set, or a "b" message could still find the old state and
    // report the change a second time.
    syncState = 3;
    proxy->VsetSyncState (3);
    if (changed)
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceSyncStateChanged (this, 3); });
}

//==============================================================================
void VPhysicalDevice::VaddDeviceStatusListener (VPhysicalDeviceStatusListener* l)
{
    // Null is ignored and a listener already in the list is not added again, so one removal is
    // enough to end its calls.
    if (l != nullptr)
        statusListeners.addIfNotAlreadyThere (l);
}

bool VPhysicalDevice::VisDeviceStatusListener (const VPhysicalDeviceStatusListener* l) const
{
    // The array holds non-const pointers, so the const has to be cast away for the search; the
    // pointer is only compared.
    return statusListeners.contains (const_cast<VPhysicalDeviceStatusListener*> (l));
}

void VPhysicalDevice::VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* l)
{
    // Does nothing when the listener is not in the list.
    statusListeners.removeFirstMatchingValue (l);
}

void VPhysicalDevice::VaddDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* l)
{
    if (l != nullptr)
        danteStatusListeners.addIfNotAlreadyThere (l);
}

void VPhysicalDevice::VremoveDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* l)
{
    danteStatusListeners.removeFirstMatchingValue (l);
}

// A list of its own for `VdanteDeviceRefresh`. A listener that wants both the refresh and the
// detailed Dante events has to be added to both lists, and removed from both.
void VPhysicalDevice::VaddDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l)
{
    if (l != nullptr)
        danteRefreshListeners.addIfNotAlreadyThere (l);
}

void VPhysicalDevice::VremoveDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l)
{
    danteRefreshListeners.removeFirstMatchingValue (l);
}

//==============================================================================
VDanteDeviceID* VPhysicalDevice::vgetDanteIdentity() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetDanteIdentity() : nullptr;
}

// Accepts 0 to `maxInterfaces` - 1 and logs anything else under the calling getter's name. The
// device's own interface count is not consulted, so a number that passes may still lie beyond it.
bool VPhysicalDevice::vcheckInterface (int32_t n, const char* operation) const
{
    if (n >= 0 && n < VDanteDeviceProxy::maxInterfaces)
        return true;
    VUtility::VlogMessageString (1, juce::String (vgetDanteLogPrefix()) + operation + ": Invalid interface Number " + juce::String (n));
    return false;
}

juce::String VPhysicalDevice::VgetDanteDeviceName() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetDeviceName() : juce::String();
}

juce::String VPhysicalDevice::VgetDanteVendorName() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceVendorName() : juce::String();
}

juce::String VPhysicalDevice::VgetDanteProductType() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceProductType() : juce::String();
}

juce::String VPhysicalDevice::VgetDanteProductVersion() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceProductVersion() : juce::String();
}

juce::String VPhysicalDevice::VgetDanteModelName() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceModelName() : juce::String();
}

uint64_t VPhysicalDevice::VgetDanteSamplingRate() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceSampleRate() : 0;
}

uint64_t VPhysicalDevice::VgetDanteEncoding() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceEncoding() : 0;
}

int32_t VPhysicalDevice::VgetDanteClockSyncState() const
{
    auto* dante = vgetDanteSource();
    // 6 is the index of "NONE" in the name table of `VgetDanteClockSyncStateName`, so the two
    // methods must be changed together.
    return dante != nullptr ? dante->VgetClockSyncState() : 6;
}

juce::String VPhysicalDevice::VgetDanteClockSyncStateName() const
{
    // Without a Dante source the text is empty. Leaving this out would give "NONE", because the
    // state getter falls back to 6.
    if (vgetDanteSource() == nullptr)
        return {};
    static const char* const names[] = { "FAULTY", "RESET", "SYNCING", "SYNC", "UNKNOWN", "DELAY RESET", "NONE" };
    const auto state = VgetDanteClockSyncState();
    // The range test guards the array access. State 3 gives "SYNC" and state 4 the table's
    // "UNKNOWN", while a number outside the table, such as 7 or -1, gives the lower-case
    // "unknown".
    return state >= 0 && state <= 6 ? juce::String (names[state]) : juce::String ("unknown");
}

uint64_t VPhysicalDevice::VgetDanteUnicastLatency() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetUnicastLatency() : 0;
}

uint64_t VPhysicalDevice::VgetDanteUnicastFramesPerPacket() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetUnicastFramesPerPacket() : 0;
}

uint64_t VPhysicalDevice::VgetDanteNetworkLatency() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetNetworkLatency() : 0;
}

// 0 stands for a rejected interface number as well as for a missing identity; only the first
// leaves a log entry. The other getters per interface follow the same pattern.
uint32_t VPhysicalDevice::VgetDanteDeviceIp (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteDeviceIp"))
        return 0;
    auto* id = vgetDanteIdentity();
    return id != nullptr ? VUtility::VgetIPAddressValue (id->VgetDanteDeviceIP (n)) : 0;
}

uint32_t VPhysicalDevice::VgetDanteDeviceSubnetMask (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteDeviceSubnetMask"))
        return 0;
    auto* id = vgetDanteIdentity();
    return id != nullptr ? VUtility::VgetIPAddressValue (id->VgetDanteDeviceSubnetMask (n)) : 0;
}

uint32_t VPhysicalDevice::VgetDanteDeviceGateway (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteDeviceGateway"))
        return 0;
    auto* id = vgetDanteIdentity();
    return id != nullptr ? VUtility::VgetIPAddressValue (id->VgetDanteDeviceGateway (n)) : 0;
}

bool VPhysicalDevice::VgetDanteDeviceDHCP (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteDeviceDHCP"))
        return false;
    auto* id = vgetDanteIdentity();
    return id != nullptr && id->VgetDanteDeviceDHCP (n);
}

uint64_t VPhysicalDevice::VgetDanteDeviceMac (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteDeviceMac"))
        return 0;
    auto* id = vgetDanteIdentity();
    return id != nullptr ? VUtility::VgetMACAddressValue (id->VgetDanteDeviceMac (n)) : 0;
}

// Unlike the addresses, the speed and the online state are kept by the proxy, so they are
// available without an identity.
int32_t VPhysicalDevice::VgetDanteInterfaceSpeed (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteInterfaceSpeed"))
        return 0;
    auto* dante = vgetDanteSource();
    return dante != nullptr ? dante->VgetInterfaceSpeed (n) : 0;
}

bool VPhysicalDevice::VgetDanteInterfaceOnline (int32_t n) const
{
    if (! vcheckInterface (n, "VgetDanteInterfaceOnline"))
        return false;
    auto* dante = vgetDanteSource();
    return dante != nullptr && dante->VgetInterfaceOnline (n);
}

int32_t VPhysicalDevice::VgetDanteNumberOfInputs() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceNumInputs() : 0;
}

int32_t VPhysicalDevice::VgetDanteNumberOfOutputs() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceNumOutputs() : 0;
}

// Returns the address of the proxy's own list, not a copy, so the pointer must not be kept beyond
// the proxy's life. Null means there is no Dante source, which a caller can tell from an empty
// list. The three list getters below work the same way.
const juce::StringArray* VPhysicalDevice::VgetDanteTransmitChannelNames() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? &dante->VgetTransmitChannelNames() : nullptr;
}

const juce::StringArray* VPhysicalDevice::VgetDanteTransmitChannelLabels() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? &dante->VgetTransmitChannelLabels() : nullptr;
}

const juce::StringArray* VPhysicalDevice::VgetDanteReceiveChannelNames() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? &dante->VgetReceiveChannelNames() : nullptr;
}

const juce::StringArray* VPhysicalDevice::VgetDanteReceiveConnections() const
{
    auto* dante = vgetDanteSource();
    return dante != nullptr ? &dante->VgetReceiveConnectionNames() : nullptr;
}

int32_t VPhysicalDevice::VgetDanteNumberOfInterfaces() const
{
    auto* id = vgetDanteIdentity();
    return id != nullptr ? id->VgetDanteDeviceNumInterfaces() : 0;
}

// The getters per channel look the channel up anew each time and give the same fallback for a
// missing source and for a channel the proxy does not know.
juce::String VPhysicalDevice::VgetDanteTransmitChannelName (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetTransmitChannel (channel) : nullptr;
    return c != nullptr ? c->name : juce::String();
}

juce::String VPhysicalDevice::VgetDanteTransmitChannelLabel (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetTransmitChannel (channel) : nullptr;
    return c != nullptr ? c->label : juce::String();
}

bool VPhysicalDevice::VgetDanteTransmitChannelMuteState (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetTransmitChannel (channel) : nullptr;
    // An unknown channel counts as muted, and in the next getter as not enabled, so a caller never
    // takes it for one that carries sound.
    return c != nullptr ? c->muted : true;
}

bool VPhysicalDevice::VgetDanteTransmitChannelEnableState (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetTransmitChannel (channel) : nullptr;
    return c != nullptr && c->enabled;
}

uint32_t VPhysicalDevice::VgetDanteTransmitChannelSamplingRate (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetTransmitChannel (channel) : nullptr;
    return c != nullptr ? c->rate : 0;
}

juce::String VPhysicalDevice::VgetDanteReceiveChannelName (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetReceiveChannel (channel) : nullptr;
    return c != nullptr ? c->name : juce::String();
}

juce::String VPhysicalDevice::VgetDanteReceiveConnectionName (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetReceiveChannel (channel) : nullptr;
    // The same text that the connection and subscription events hand to their listeners.
    return c != nullptr ? c->connection : juce::String();
}

bool VPhysicalDevice::VgetDanteReceiveChannelMuteState (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetReceiveChannel (channel) : nullptr;
    // Muted is the fallback here too, matching the transmit side.
    return c != nullptr ? c->muted : true;
}

uint32_t VPhysicalDevice::VgetDanteReceiveChannelSamplingRate (int32_t channel) const
{
    auto* dante = vgetDanteSource();
    auto* c = dante != nullptr ? dante->VgetReceiveChannel (channel) : nullptr;
    return c != nullptr ? c->rate : 0;
}

//==============================================================================
void VPhysicalDevice::VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceTransmitChannelLabel (channel, label);
}

void VPhysicalDevice::VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceTransmitChannelMute (channel, muted);
}

void VPhysicalDevice::VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceReceiveChannelName (channel, name);
}

void VPhysicalDevice::VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                                          const juce::String& deviceName)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigConnectDeviceReceiveChannel (channel, transmitChannelName, deviceName);
}

void VPhysicalDevice::VconfigClearDeviceReceiveChannel (int32_t channel)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigClearDeviceReceiveChannel (channel);
}

void VPhysicalDevice::VconfigDeviceInterfaceStatic (int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void VPhysicalDevice::VconfigDeviceInterfaceDynamic (int32_t) {}
void VPhysicalDevice::VconfigDeviceEncodingFormat (uint64_t) {}
void VPhysicalDevice::VconfigDeviceSamplingRate (uint64_t) {}
void VPhysicalDevice::VconfigDeviceClockingPerferredMaster (bool) {}
void VPhysicalDevice::VsendDeviceIfstatClearError() {}
void VPhysicalDevice::VsendDeviceIdentify() {}
void VPhysicalDevice::VsendDeviceSoftReset() {}
void VPhysicalDevice::VconfigSetDeviceName (const juce::String&) {}

// Needs a Dante source that already has an identity. A missing source ends the call silently, a
// missing identity is logged, and in both cases nothing is sent to the proxy.
void VPhysicalDevice::VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket)
{
    auto* dante = vgetDanteSource();
    if (dante == nullptr)
        return;
    if (dante->VgetIdentity() == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteDeviceProxy->VconfigDeviceUnicastPerformance: Error getting Dante Device name.");
        return;
    }
    dante->VconfigDeviceUnicastPerformance (latency, framesPerPacket);
}

// The flag goes to the Dante source only; a main proxy of another kind is not touched.
void VPhysicalDevice::VsetDanteProxyFlag (uint8_t flag)
{
    if (auto* dante = vgetDanteSource())
        dante->VsetProxyFlag (flag);
}
