/*
 * Joins a device to its proxies: a main proxy given at construction and a Dante proxy that can be
 * swapped later. Letter messages from both arrive in actionListenerCallback, which reads fresh
 * values from a proxy and tells the registered listeners; unknown letters go on to
 * vhandleDanteMessage and then to the base class. Queries and configuration calls run the other
 * way, to a proxy, with a neutral result or no action where there is none. VnoteDesignLoadStarting
 * must come before a design load and VmarkDeviceDataChanged after its hand-over, since they share
 * counters that protect the load's own result.
 */
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/identity/VMarwenDeviceID.h"

// A device may be built without a proxy. The online state is copied straight into the field, so no
// listener is called for it; later online messages are compared with this first value.
VPhysicalDevice::VPhysicalDevice (VDeviceProxy* deviceProxy)
    : proxy (deviceProxy)
{
    VsetSize (200, 300);
    if (proxy != nullptr)
    {
        proxy->addChangeListener (this);
        proxy->addActionListener (this);
        online = proxy->VisProxyOnline();
    }
}

// Listeners hear of the deletion first, while both proxies are still attached and can be queried.
// Virtual calls made on the device from that callback reach the versions of VPhysicalDevice, since
// the derived part is already destroyed by then. Detaching afterwards keeps the proxies from
// calling an object that is gone.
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

// Takes the first name from the proxy; later names arrive through message "d".
void VPhysicalDevice::VobjectInitialize()
{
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
    // Without a main proxy no message is handled, including those of a Dante proxy that was set on
    // its own.
    if (proxy == nullptr)
        return;

    // These three letters end in the same general change message, so a receiver cannot tell which
    // one came and has to read the values it needs again.
    if (message == "a" || message == "j" || message == "k")
    {
        VsendChangeMessage();
    }
    else if (message == "b")
    {
        // The state is passed on where it differs from the cached one. With 0 cached and 3 in the
        // proxy, listeners get one call with 3; a second "b" that still finds 3 is silent. The
        // cache is updated before the call, so a listener that reacts by causing another "b" meets
        // the current value.
        const auto state = proxy->VgetSyncState();
        if (state != syncState)
        {
            syncState = state;
            vcallStatusListeners ([this, state] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceSyncStateChanged (this, state); });
        }
    }
    else if (message == "c" || message == "O")
    {
        // Compared with the cached value in the same way, so "c" and "O" arriving for one change
        // give one call. A change to offline reaches the listeners but leaves no note in the
        // device list.
        const bool now = proxy->VisProxyOnline();
        if (now != online)
        {
            online = now;
            // Heard: the device list keeps when, across runs.
            if (now)
                VPhysicalDeviceManager::VnoteDevice (VgetDeviceID(), VPhysicalDeviceManager::DeviceNote::heard);
            vcallStatusListeners ([this, now] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceOnlineChanged (this, now); });
        }
    }
    else if (message == "d")
    {
        // The name is set where it differs, but the change message goes out either way.
        const auto name = proxy->VgetDeviceName();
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
        // Both letters lead to one call, so the listener has to look up which results are new.
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceTestResultsChanged (this); });
    }
    else if (message == "i")
    {
    }
    else if (! vhandleDanteMessage (message))
    {
        // Reached by messages that neither this chain nor vhandleDanteMessage takes. "i" is
        // consumed above without effect and never gets here.
        VNamedComponent::actionListenerCallback (message);
    }
}

// The result says whether the message is settled: true ends it, false hands it to the base class.
// The Dante side of the main proxy is preferred, and the proxy set through VsetDanteDeviceProxy is
// used where the main one has none.
bool VPhysicalDevice::vhandleDanteMessage (const juce::String& message)
{
    auto* dante = proxy != nullptr ? proxy->VasDanteProxy() : nullptr;
    if (dante == nullptr)
        dante = danteProxy;
    if (dante == nullptr)
        return true; // Dante letters without a Dante proxy are ignored

    // A channel message is a letter, "@" and a number: "v@12" gives letter "v" and channel 12.
    // Without "@" the letter is the whole message and the channel is 0.
    const auto letter = message.upToFirstOccurrenceOf ("@", false, false);
    const int channel = message.containsChar ('@') ? message.fromFirstOccurrenceOf ("@", false, false).getIntValue() : 0;

    // Letters that concern the whole device are compared with the full message, so "p@3" would not
    // match here.
    if (message == "p")
    {
        const auto name = dante->VgetDeviceName();
        const auto vendor = dante->VgetDanteManufacturerName();
        const auto model = dante->VgetDanteModelName();
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteDeviceInfoChanged (name, vendor, model); });
    }
    else if (message == "q")
    {
        // Unlike the main proxy's online state this one is not compared with an earlier value, so
        // a repeated "q" is passed on again.
        const bool danteOnline = dante->VisProxyOnline();
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteOnlineChanged (this, danteOnline); });
        VsendChangeMessage();
    }
    else if (message == "r")
    {
        // Listeners get one call per interface and the count as the proxy reported it, while the
        // loop stops at maxInterfaces, the bound that vcheckInterface applies too. A count of 1
        // gives one call for index 0; a count of 0 gives none.
        const int count = dante->VgetDanteNumberOfInterfaces();
        for (int i = 0; i < juce::jmin (count, VDanteDeviceProxy::maxInterfaces); ++i)
        {
            const auto mac = dante->VgetDanteDeviceMac (i);
            const auto ip = dante->VgetDanteDeviceIp (i);
            vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteInterfaceAddressChanged (count, i, mac, ip); });
        }
    }
    else if (message == "s")
    {
        const int count = dante->VgetDanteNumberOfInterfaces();
        for (int i = 0; i < juce::jmin (count, VDanteDeviceProxy::maxInterfaces); ++i)
        {
            const auto speed = dante->VgetDanteInterfaceSpeed (i);
            vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteInterfaceSpeedChanged (i, false, speed); });
        }
        // Sent once after the loop and not per interface, also when the count was 0.
        VsendChangeMessage();
    }
    else if (message == "t" || message == "L" || message == "M" || letter == "N")
    {
        // These go to the separate refresh list and carry no values. "N" is compared by its letter
        // part, so "N@4" lands here as well and its number is dropped.
        vcallDanteRefreshListeners ([] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteDeviceRefresh(); });
    }
    else if (message == "u")
    {
        // Receive channels count as inputs and transmit channels as outputs, as in
        // VgetDanteNumberOfInputs and VgetDanteNumberOfOutputs.
        const int in = dante->VgetDanteNumberOfReceiveChannels();
        const int out = dante->VgetDanteNumberOfTransmitChannels();
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l) { l.VdanteChannelCountChanged (in, out); });
    }
    else if (letter == "v" || letter == "E" || letter == "w" || letter == "F" || letter == "y" || letter == "G"
             || letter == "z" || letter == "H" || letter == "x")
    {
        // The values are fetched once into a local copy, so the listeners of one message are all
        // given the same ones. If the proxy has none for this channel, the message still counts as
        // handled and nobody is told.
        VDanteDeviceProxy::ChannelValues copy;
        if (! dante->VgetChannelValues (channel, copy))
            return true;
        // The flag tells the two letters of a pair apart: v and E, w and F, y and G, z and H call
        // the same listener method with 0 and 1. "x" has no partner and passes no flag.
        const int flag = (letter == "E" || letter == "F" || letter == "G" || letter == "H") ? 1 : 0;
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l)
        {
            // The last else stands for "x". A letter added to the outer condition needs its own
            // branch here, or it would be reported as a sample rate change.
            if (letter == "v" || letter == "E")
                l.VdanteTransmitChannelNameChanged (flag, channel, copy.transmitName);
            else if (letter == "w" || letter == "F")
                l.VdanteTransmitChannelLabelChanged (flag, channel, copy.transmitLabel);
            else if (letter == "y" || letter == "G")
                l.VdanteTransmitChannelMuteChanged (flag, channel, copy.transmitMuted);
            else if (letter == "z" || letter == "H")
                l.VdanteTransmitChannelEnableChanged (flag, channel, copy.transmitEnabled);
            else
                l.VdanteTransmitChannelSampleRateChanged (channel, copy.transmitRate);
        });
    }
    else if (letter == "A" || letter == "I" || letter == "C" || letter == "J" || letter == "D" || letter == "K"
             || letter == "B")
    {
        // Receive letters follow the same scheme as the transmit ones: one copy for all listeners,
        // and silence if the channel has no values.
        VDanteDeviceProxy::ChannelValues copy;
        if (! dante->VgetChannelValues (channel, copy))
            return true;
        // The pairs are A and I, C and J, D and K; "B" stands alone and passes no flag.
        const int flag = (letter == "I" || letter == "J" || letter == "K") ? 1 : 0;
        vcallDanteStatusListeners ([&] (VPhysicalDanteDeviceStatusListener& l)
        {
            // Connection and subscription changes both carry receiveConnection, so the listener
            // method is what tells them apart. The last else stands for "B".
            if (letter == "A" || letter == "I")
                l.VdanteReceiveChannelConnectionChanged (flag, channel, copy.receiveConnection);
            else if (letter == "C" || letter == "J")
                l.VdanteReceiveChannelMuteChanged (flag, channel, copy.receiveMuted);
            else if (letter == "D" || letter == "K")
                l.VdanteReceiveChannelSubscriptionChanged (flag, channel, copy.receiveConnection);
            else
                l.VdanteReceiveChannelSampleRateChanged (channel, copy.receiveRate);
        });
    }
    else
    {
        // An unknown letter is left to the base class, but this point is reached just when there
        // is a Dante proxy; without one the method has already returned true.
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

// In these short queries 0, false or an empty text stands for a missing proxy, which a caller
// cannot tell from a proxy that reports the same value.
uint64_t VPhysicalDevice::VgetDeviceID() const              { return proxy != nullptr ? proxy->VgetDeviceID() : 0; }
juce::String VPhysicalDevice::VgetDeviceName() const        { return proxy != nullptr ? proxy->VgetDeviceName() : juce::String(); }
juce::String VPhysicalDevice::VgetDeviceModelName() const
{
    // The identity's model text, also where the proxy shows the definition's caption.
    return proxy != nullptr ? proxy->VDeviceProxy::VgetDeviceModelName() : juce::String();
}
// Leaves the choice of text to the proxy's actual class, while VgetDeviceModelName names the base
// class in its call and so bypasses an override.
juce::String VPhysicalDevice::VgetDeviceModelNameText() const { return proxy != nullptr ? proxy->VgetDeviceModelName() : juce::String(); }
bool VPhysicalDevice::VisProxyOnline() const                { return proxy != nullptr && proxy->VisProxyOnline(); }
// Without a proxy this gives the cached online field, where VisProxyOnline gives false.
bool VPhysicalDevice::VisDeviceOnline() const               { return proxy != nullptr ? proxy->VisProxyOnline() : online; }
// Asks the proxy and not the cached syncState, so the answer can be ahead of what the listeners
// have been told.
int32_t VPhysicalDevice::VgetDeviceSyncState() const        { return proxy != nullptr ? proxy->VgetSyncState() : 0; }
uint32_t VPhysicalDevice::VgetDeviceIP() const              { return proxy != nullptr ? proxy->VgetDeviceIP() : 0; }
uint64_t VPhysicalDevice::VgetDeviceMac() const             { return proxy != nullptr ? proxy->VgetDeviceMac() : 0; }
uint32_t VPhysicalDevice::VgetDeviceSubnetMask() const      { return proxy != nullptr ? proxy->VgetDeviceSubnetMask() : 0; }
uint32_t VPhysicalDevice::VgetDeviceGateway() const         { return proxy != nullptr ? proxy->VgetDeviceGateway() : 0; }
bool VPhysicalDevice::VgetDeviceDHCP() const                { return proxy != nullptr && proxy->VgetDeviceDHCP(); }
bool VPhysicalDevice::VhasFirstLineProxy() const            { return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineProtocol); }

// Passing null detaches the current proxy. Passing the same proxy again removes and re-adds this
// device, so it stays registered once. Listeners are told in each case, even if nothing changed.
// The old proxy is not deleted here.
void VPhysicalDevice::VsetDanteDeviceProxy (VDanteDeviceProxy* newProxy)
{
    if (danteProxy != nullptr)
    {
        // This has to happen before the pointer is replaced: afterwards the old proxy could no
        // longer be reached and would go on calling this device.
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

// Has to run before the load is handed over. Counts taken later could already include the load's
// own failure or state write, which would then go unnoticed.
void VPhysicalDevice::VnoteDesignLoadStarting()
{
    if (proxy == nullptr)
        return;
    failedLoadsAtStart = proxy->VgetFailedDesignLoads();
    // Kept in 64 bits so that a count using all 32 bits, such as 4294967295, stays positive and a
    // negative value can mean that no start was noted.
    syncWritesAtStart = (int64_t) proxy->VgetSyncStateWrites();
}

// True once the proxy counts more failed loads than at the noted start: with 2 noted and 3 now,
// the load has failed. A negative start value gives false. The noted count is not reset here, so
// the answer stays true until the next VnoteDesignLoadStarting.
bool VPhysicalDevice::VhasDesignLoadFailed() const
{
    const auto before = failedLoadsAtStart.load();
    return proxy != nullptr && before >= 0 && proxy->VgetFailedDesignLoads() > before;
}

void VPhysicalDevice::VmarkDeviceDataChanged()
{
    if (proxy == nullptr)
        return;
    // The load runs on a worker from the hand-over on and may have ended already: the
    // state it set stays.
    const auto writesAtStart = syncWritesAtStart.exchange (-1);
    if (writesAtStart < 0)
        proxy->VsetSyncState (3);
    else if (! proxy->VsetSyncStateUnlessWrittenSince (3, (uint32_t) writesAtStart))
        return;
    // The proxy's broadcast finds the device's state already at 3 and tells nobody,
    // so the listeners hear of the change here.
    const bool changed = syncState != 3;
    // The comparison comes before this assignment, which would hide the difference. A device
    // already at 3 makes no listener call.
    syncState = 3;
    if (changed)
        vcallStatusListeners ([this] (VPhysicalDeviceStatusListener& l) { l.VphysicalDeviceSyncStateChanged (this, 3); });
}

//==============================================================================
void VPhysicalDevice::VaddDeviceStatusListener (VPhysicalDeviceStatusListener* l)
{
    // Null is ignored and a second add has no effect, so a listener gets one call per event and a
    // single removal is enough.
    if (l != nullptr)
        statusListeners.addIfNotAlreadyThere (l);
}

bool VPhysicalDevice::VisDeviceStatusListener (const VPhysicalDeviceStatusListener* l) const
{
    // The list holds non-const pointers, so the const is cast away for the comparison of
    // addresses; the listener itself is not touched.
    return statusListeners.contains (const_cast<VPhysicalDeviceStatusListener*> (l));
}

juce::StringArray VPhysicalDevice::VgetMappingNames() const
{
    juce::StringArray names;
    // Names follow the order in which listeners were added. Empty ones are left out, but equal
    // names from two listeners both stay. The loop walks the live list, so VgetMappingName must
    // not add or remove status listeners.
    for (auto* listener : statusListeners)
        if (const auto name = listener->VgetMappingName (this); name.isNotEmpty())
            names.add (name);
    return names;
}

void VPhysicalDevice::VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* l)
{
    // A listener that is not in the list is no error; nothing happens then.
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

void VPhysicalDevice::VaddDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l)
{
    // Same listener type as the Dante status list but kept apart: being in one does not bring the
    // calls of the other, so an object that wants both has to be added to both.
    if (l != nullptr)
        danteRefreshListeners.addIfNotAlreadyThere (l);
}

void VPhysicalDevice::VremoveDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* l)
{
    danteRefreshListeners.removeFirstMatchingValue (l);
}

//==============================================================================
bool VPhysicalDevice::vcheckInterface (int32_t n, const char* operation) const
{
    // Valid numbers run from 0 to maxInterfaces - 1. Others are logged with the name of the asking
    // method, and the caller then returns its neutral value.
    if (n >= 0 && n < VDanteDeviceProxy::maxInterfaces)
        return true;
    VUtility::VlogMessageString (1, juce::String (vgetDanteLogPrefix()) + operation + ": Invalid interface Number " + juce::String (n));
    return false;
}

namespace
{
/** The Dante source's answer, or the neutral value without one. */
template <typename Value, typename Read>
Value physicalDanteValue (VDanteDeviceProxy* dante, Value neutral, Read&& read)
{
    // Value is deduced from the neutral argument, and the proxy's answer is converted to it. That
    // is why 64-bit queries pass (uint64_t) 0: a plain 0 would make Value an int and cut large
    // answers short.
    return dante != nullptr ? (Value) read (*dante) : neutral;
}
} // namespace

juce::String VPhysicalDevice::VgetDanteDeviceName() const
{
    // This is the name on the Dante side; VgetDeviceName asks the main proxy, and the two can
    // differ.
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDeviceName(); });
}

juce::String VPhysicalDevice::VgetDanteVendorName() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteManufacturerName(); });
}

juce::String VPhysicalDevice::VgetDanteProductType() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteProductType(); });
}

juce::String VPhysicalDevice::VgetDanteProductVersion() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteProductVersion(); });
}

juce::String VPhysicalDevice::VgetDanteModelName() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteModelName(); });
}

uint64_t VPhysicalDevice::VgetDanteManufacturerID() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteManufacturerID(); });
}

uint64_t VPhysicalDevice::VgetDanteModelID() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteModelID(); });
}

juce::String VPhysicalDevice::VgetDanteSoftwareVersion() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteSoftwareVersion(); });
}

juce::String VPhysicalDevice::VgetDanteFirmwareVersion() const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [] (VDanteDeviceProxy& d) { return d.VgetDanteFirmwareVersion(); });
}

int32_t VPhysicalDevice::VgetDanteNumberOfInterfaces() const
{
    return physicalDanteValue (vgetDanteSource(), 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteNumberOfInterfaces(); });
}

uint64_t VPhysicalDevice::VgetDanteSamplingRate() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteSampleRate(); });
}

juce::Array<uint64_t> VPhysicalDevice::VgetDanteAvailableSampleRates() const
{
    // Without a source the list is empty, so callers have to allow for no rates at all.
    return physicalDanteValue (vgetDanteSource(), juce::Array<uint64_t>(),
                               [] (VDanteDeviceProxy& d) { return d.VgetDanteAvailableSampleRates(); });
}

uint64_t VPhysicalDevice::VgetDanteEncoding() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteEncoding(); });
}

juce::Array<uint64_t> VPhysicalDevice::VgetDanteAvailableEncodings() const
{
    return physicalDanteValue (vgetDanteSource(), juce::Array<uint64_t>(),
                               [] (VDanteDeviceProxy& d) { return d.VgetDanteAvailableEncodings(); });
}

uint32_t VPhysicalDevice::VgetDanteCapabilityMask() const
{
    return physicalDanteValue (vgetDanteSource(), 0u, [] (VDanteDeviceProxy& d) { return d.VgetDanteCapabilityMask(); });
}

int32_t VPhysicalDevice::VgetDanteClockSyncState() const
{
    // The neutral value is 6 and not 0, because 0 is a state of its own, "FAULTY", in the table of
    // VgetDanteClockSyncStateName; 6 is "NONE" there.
    return physicalDanteValue (vgetDanteSource(), 6, [] (VDanteDeviceProxy& d) { return d.VgetDanteClockSyncState(); });
}

juce::String VPhysicalDevice::VgetDanteClockSyncStateName() const
{
    // Checked apart from the state, since VgetDanteClockSyncState would answer 6 without a source
    // and the text would read "NONE" instead of being empty.
    if (vgetDanteSource() == nullptr)
        return {};
    static const char* const names[] = { "FAULTY", "RESET", "SYNCING", "SYNC", "UNKNOWN", "DELAY RESET", "NONE" };
    const auto state = VgetDanteClockSyncState();
    // The range check guards the seven-entry table. State 3 gives "SYNC", 4 gives the table's
    // "UNKNOWN", and 7 or -1 gives the lower-case "unknown". A new state needs both a table entry
    // and a higher bound.
    return state >= 0 && state <= 6 ? juce::String (names[state]) : juce::String ("unknown");
}

bool VPhysicalDevice::VisDantePreferredMaster() const
{
    return physicalDanteValue (vgetDanteSource(), false, [] (VDanteDeviceProxy& d) { return d.VisDantePreferredMaster(); });
}

uint64_t VPhysicalDevice::VgetDanteUnicastLatency() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetUnicastLatency(); });
}

uint64_t VPhysicalDevice::VgetDanteUnicastFramesPerPacket() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetUnicastFramesPerPacket(); });
}

uint64_t VPhysicalDevice::VgetDanteNetworkLatency() const
{
    return physicalDanteValue (vgetDanteSource(), (uint64_t) 0, [] (VDanteDeviceProxy& d) { return d.VgetNetworkLatency(); });
}

//==============================================================================
// Per interface: the number is checked here (logged under this device's name) before
// the proxy is asked.

#define VPHYSICAL_DANTE_INTERFACE_QUERY(Type, name, neutral)                                          \
    Type VPhysicalDevice::name (int32_t n) const                                                     \
    {                                                                                                \
        if (! vcheckInterface (n, #name))                                                            \
            return neutral;                                                                          \
        return physicalDanteValue (vgetDanteSource(), (Type) neutral, [n] (VDanteDeviceProxy& d) { return d.name (n); }); \
    }

// The name serves three times: as this class's method, as the proxy method it calls and, turned
// into text, in the log. VgetDanteDeviceIp (-1) is logged and returns 0 without asking the proxy.
// The number is checked before the source, so a bad one is logged even where there is no Dante
// proxy.
VPHYSICAL_DANTE_INTERFACE_QUERY (uint32_t, VgetDanteDeviceIp, 0u)
VPHYSICAL_DANTE_INTERFACE_QUERY (uint32_t, VgetDanteDeviceSubnetMask, 0u)
VPHYSICAL_DANTE_INTERFACE_QUERY (uint32_t, VgetDanteDeviceGateway, 0u)
VPHYSICAL_DANTE_INTERFACE_QUERY (uint32_t, VgetDanteDeviceDNS, 0u)
VPHYSICAL_DANTE_INTERFACE_QUERY (bool, VgetDanteDeviceDHCP, false)
VPHYSICAL_DANTE_INTERFACE_QUERY (uint64_t, VgetDanteDeviceMac, (uint64_t) 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteInterfaceSpeed, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (bool, VgetDanteInterfaceOnline, false)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteIfstatTxUtilitization, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteIfstatRxUtilitization, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteIfstatTxErrorCount, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteIfstatRxErrorCount, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (int32_t, VgetDanteDeviceClockState, 0)
VPHYSICAL_DANTE_INTERFACE_QUERY (juce::String, VgetDanteDeviceClockStateName, juce::String())

#undef VPHYSICAL_DANTE_INTERFACE_QUERY

//==============================================================================
// Channels

int32_t VPhysicalDevice::VgetDanteNumberOfInputs() const
{
    return physicalDanteValue (vgetDanteSource(), 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteNumberOfReceiveChannels(); });
}

int32_t VPhysicalDevice::VgetDanteNumberOfOutputs() const
{
    return physicalDanteValue (vgetDanteSource(), 0, [] (VDanteDeviceProxy& d) { return d.VgetDanteNumberOfTransmitChannels(); });
}

juce::StringArray VPhysicalDevice::VgetDanteTransmitChannelNames() const
{
    return physicalDanteValue (vgetDanteSource(), juce::StringArray(), [] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelNames(); });
}

juce::StringArray VPhysicalDevice::VgetDanteTransmitChannelLabels() const
{
    return physicalDanteValue (vgetDanteSource(), juce::StringArray(), [] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelLabels(); });
}

juce::StringArray VPhysicalDevice::VgetDanteReceiveChannelNames() const
{
    return physicalDanteValue (vgetDanteSource(), juce::StringArray(), [] (VDanteDeviceProxy& d) { return d.VgetDanteReceiveChannelNames(); });
}

juce::Array<bool> VPhysicalDevice::VgetDanteTransmitChannelMuteStates() const
{
    return physicalDanteValue (vgetDanteSource(), juce::Array<bool>(), [] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelMuteStates(); });
}

juce::String VPhysicalDevice::VgetDanteTransmitChannelName (int32_t channel) const
{
    // Channel numbers go to the proxy as given, without a range check or log entry as interfaces
    // have.
    return physicalDanteValue (vgetDanteSource(), juce::String(), [channel] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelName (channel); });
}

juce::String VPhysicalDevice::VgetDanteTransmitChannelLabel (int32_t channel) const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [channel] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelLabel (channel); });
}

bool VPhysicalDevice::VgetDanteTransmitChannelMuteState (int32_t channel) const
{
    // Without a source a channel counts as muted, so the neutral value is true here, unlike in the
    // other yes-or-no queries for transmit channels.
    return physicalDanteValue (vgetDanteSource(), true, [channel] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelMuteState (channel); });
}

bool VPhysicalDevice::VgetDanteTransmitChannelEnableState (int32_t channel) const
{
    // Without a source the channel counts as not enabled, which fits the muted answer above.
    return physicalDanteValue (vgetDanteSource(), false, [channel] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelEnableState (channel); });
}

uint32_t VPhysicalDevice::VgetDanteTransmitChannelSamplingRate (int32_t channel) const
{
    return physicalDanteValue (vgetDanteSource(), 0u, [channel] (VDanteDeviceProxy& d) { return d.VgetDanteTransmitChannelSamplingRate (channel); });
}

juce::String VPhysicalDevice::VgetDanteReceiveChannelName (int32_t channel) const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [channel] (VDanteDeviceProxy& d) { return d.VgetDanteReceiveChannelName (channel); });
}

juce::String VPhysicalDevice::VgetDanteReceiveConnectionName (int32_t channel) const
{
    return physicalDanteValue (vgetDanteSource(), juce::String(), [channel] (VDanteDeviceProxy& d) { return d.VgetDanteReceiveConnectionName (channel); });
}

bool VPhysicalDevice::VgetDanteReceiveChannelMuteState (int32_t channel) const
{
    // Muted is the neutral answer for receive channels too.
    return physicalDanteValue (vgetDanteSource(), true, [channel] (VDanteDeviceProxy& d) { return d.VgetDanteReceiveChannelMuteState (channel); });
}

uint32_t VPhysicalDevice::VgetDanteReceiveChannelSamplingRate (int32_t channel) const
{
    return physicalDanteValue (vgetDanteSource(), 0u, [channel] (VDanteDeviceProxy& d) { return d.VgetDanteReceiveChannelSamplingRate (channel); });
}

//==============================================================================
// Configuration: each to the Dante proxy's operation of the same name

void VPhysicalDevice::VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label)
{
    // Without a Dante source the request is dropped silently. The configuration methods below do
    // the same and return nothing, so a caller that needs to know has to check for a source
    // beforehand.
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceTransmitChannelLabel (channel, label);
}

void VPhysicalDevice::VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceTransmitChannelMute (channel, muted);
}

void VPhysicalDevice::VconfigSetDeviceTransmitChannelEnable (int32_t channel, bool enabled)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceTransmitChannelEnable (channel, enabled);
}

void VPhysicalDevice::VconfigSetDeviceReceiveChannelMute (int32_t channel, bool muted)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceReceiveChannelMute (channel, muted);
}

void VPhysicalDevice::VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceReceiveChannelName (channel, name);
}

void VPhysicalDevice::VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                                          const juce::String& deviceName)
{
    // The source is given by two texts, first the transmit channel and then its device. Both are
    // juce::String, so swapped arguments would compile.
    if (auto* dante = vgetDanteSource())
        dante->VconfigConnectDeviceReceiveChannel (channel, transmitChannelName, deviceName);
}

void VPhysicalDevice::VconfigClearDeviceReceiveChannel (int32_t channel)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigClearDeviceReceiveChannel (channel);
}

void VPhysicalDevice::VconfigDeviceInterfaceStatic (int32_t n, uint32_t address, uint32_t netmask, uint32_t dns,
                                                    uint32_t gateway)
{
    // The interface number is passed on without vcheckInterface. DNS comes before gateway, and all
    // four addresses are plain uint32_t values, so the compiler does not catch a wrong order.
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceInterfaceStatic (n, address, netmask, dns, gateway);
}

void VPhysicalDevice::VconfigDeviceInterfaceDynamic (int32_t n)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceInterfaceDynamic (n);
}

void VPhysicalDevice::VconfigDeviceEncodingFormat (uint64_t encoding)
{
    // The proxy takes 32 bits, so the encoding has to fit into them; higher bits are cut off.
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceEncodingFormat ((uint32_t) encoding);
}

void VPhysicalDevice::VconfigDeviceSamplingRate (uint64_t rate)
{
    // Narrowed like the encoding: 48000 arrives unchanged, while bits above the lower 32 are
    // dropped.
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceSamplingRate ((uint32_t) rate);
}

void VPhysicalDevice::VconfigDeviceClockingPerferredMaster (bool preferred)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceClockingPerferredMaster (preferred);
}

void VPhysicalDevice::VconfigDeviceClockingSlaveOnly (bool on)
{
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceClockingSlaveOnly (on);
}

void VPhysicalDevice::VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket)
{
    // Both 64-bit values are split into halves, low half first. A latency of 4294967298 goes out
    // as 2 and 1, since it is 1 * 4294967296 + 2.
    if (auto* dante = vgetDanteSource())
        dante->VconfigDeviceUnicastPerformance ((uint32_t) latency, (uint32_t) (latency >> 32), (uint32_t) framesPerPacket,
                                                (uint32_t) (framesPerPacket >> 32));
}

void VPhysicalDevice::VsendDeviceIfstatClearError()
{
    if (auto* dante = vgetDanteSource())
        dante->VsendDeviceIfstatClearError();
}

void VPhysicalDevice::VsendDeviceIfstatQuery()
{
    if (auto* dante = vgetDanteSource())
        dante->VsendDeviceIfstatQuery();
}

void VPhysicalDevice::VsendDeviceIdentify()
{
    if (auto* dante = vgetDanteSource())
        dante->VsendDeviceIdentify();
}

void VPhysicalDevice::VsendDeviceSoftReset()
{
    if (auto* dante = vgetDanteSource())
        dante->VsendDeviceSoftReset();
}

void VPhysicalDevice::VconfigSetDeviceName (const juce::String& newName)
{
    // The name of this object stays as it is for now; it is set when message "d" arrives and the
    // main proxy gives a different name.
    if (auto* dante = vgetDanteSource())
        dante->VconfigSetDeviceName (newName);
}

void VPhysicalDevice::VcleanupAndDisconnectDevice()
{
    // The proxy stays attached and keeps this device as its listener; VsetDanteDeviceProxy or the
    // destructor undoes that.
    if (auto* dante = vgetDanteSource())
        dante->VcleanupAndDisconnectDevice();
}

void VPhysicalDevice::VsetDanteProxyFlag (uint8_t flag)
{
    if (auto* dante = vgetDanteSource())
        dante->VsetProxyFlag (flag);
}

// This class does not carry out the device operations from here to VloadDeviceUSBFirmware. They
// answer false without contacting a proxy.
bool VPhysicalDevice::VsetDeviceFlash (bool)
{
    return false;
}

bool VPhysicalDevice::VexportDeviceSchamaticAndPresetToFile (const juce::File&)
{
    return false;
}

// The String passed by reference is left unchanged, so a caller finds no message in it after the
// false result. The two firmware loads below behave the same.
bool VPhysicalDevice::VloadDeviceNetworkRecovery (int, const juce::String&, juce::String&)
{
    return false;
}

bool VPhysicalDevice::VloadDeviceFirmware (int, int, const juce::String&, juce::String&)
{
    return false;
}

bool VPhysicalDevice::VloadDeviceUSBFirmware (int, const juce::String&, const juce::String&, juce::String&)
{
    return false;
}

//==============================================================================
bool VPhysicalDevice::VcardsMatch (int32_t reported, int32_t design)
{
    // Equal numbers match before anything else is looked at, so 0 and 0 match and no definition is
    // needed.
    if (reported == design)
        return true;
    // A reported card of 0 or less has no definition to look up; reported 0 against design 5 is
    // therefore no match.
    if (reported <= 0)
        return false;
    // The cast gives null both for a number without a definition and for a definition that is not
    // an IO board. The shared pointer keeps the board alive while it is asked.
    const auto board = std::dynamic_pointer_cast<const VIOBoardDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ((int) reported));
    // The question goes one way: the reported board is asked whether the design's card is
    // affiliated with it. Swapping the arguments asks the other board and may give another answer.
    return board != nullptr && board->VisAffiliatedCard ((int) design);
}
