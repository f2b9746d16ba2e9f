#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class VDeviceID;
class VDSPParameterID;

/**
    The last known value of one parameter of one device, shared by everything that
    shows or reads that value: panel controls, the device proxies that read the
    device's values and the modules that take their current values from the device.

    This holder keeps the value with its own lock, the online and value-valid flags,
    the user count, its copy of the parameter identifier and the identity of the
    device that the services address. It sends and reads nothing over the network
    and tells nobody of changes: the value proxies with their network families take
    its place, under the same names.

    Users that show the value (panel controls) listen to its change broadcaster: a
    change of the online flag or of the value sends a change message. A write or
    read request is recorded rather than sent (`VgetWriteRequestCount`,
    `VgetReadRequestCount`), and meter subscriptions are counted only.

    Owned by `VDSPProxyManager`, which hands out plain pointers that stay valid until
    the manager is deleted. The value may be read and set from any thread.
*/
class VDSPProxy : public juce::ChangeBroadcaster,
                  public juce::ActionBroadcaster
{
public:
    /** Holds a copy of the parameter; the value starts as the integer 0, offline and
        not valid. */
    explicit VDSPProxy (std::unique_ptr<VDSPParameterID> parameter);
    ~VDSPProxy();

    /** A copy of the value, taken under the value lock. */
    juce::var VgetProxyValue() const;
    /** Stores a value that came from the device (a change message when it differs); true. */
    bool VsetProxyValue (const juce::var& value);

    /** False when the flag already had that value; going offline also makes the
        value invalid; a change sends a change message. */
    bool VsetProxyOnlineFlag (bool online);
    bool VisOnline() const noexcept                         { return online.load(); }
    /** Whether a value from the device made the value meaningful. */
    bool VisValueValid() const noexcept                     { return valueValid.load(); }
    void VmarkValueValid() noexcept                         { valueValid = true; }

    void VaddProxyUser() noexcept;
    /** One user fewer; never below 0. Reaching 0 raises the manager's release flag. */
    void VremoveProxyUser() noexcept;
    bool VhasProxyUsers() const noexcept                    { return users.load() > 0; }
    int32_t VgetProxyUsers() const noexcept                 { return users.load(); }

    /** The proxy's own copy of the parameter identifier (its key is computed). */
    VDSPParameterID* VgetParameterID() const noexcept       { return parameterID.get(); }

    /** The identity of the device the services address, not owned; null when unknown. */
    VDeviceID* VgetTargetDevice() const noexcept            { return targetDevice.load(); }
    void VsetTargetDevice (VDeviceID* device) noexcept      { targetDevice = device; }
    /** Forgets the device identity (its device proxy is going away). */
    void VclearTargetDevice() noexcept                      { targetDevice = nullptr; }

    //==============================================================================
    // Writes, reads and meter subscriptions of the users

    /** A user's new value: when forced or different from the value held, stores it
        and records one write request (with its force flag); an equal value without
        force changes nothing. True. */
    bool VupdateNetwork (const juce::var& newValue, bool force);
    /** Stores the send delay when it lies in 100 to 2000 ms (otherwise none, -1),
        then acts as `VupdateNetwork`. */
    bool VupdateNetworkDelayed (const juce::var& newValue, bool force, int32_t delay);
    /** The delay between writes in ms, -1 for none; kept until changed. */
    void VsetSendDelay (int32_t delay) noexcept;
    int32_t VgetSendDelay() const noexcept                  { return sendDelay.load(); }
    /** Records one read request of the value from the device; true. */
    bool VreadProxyDSPValueFromNetwork();

    /** A first-party parameter of DSP type 1 in a module of type 1 or 9: the device
        pushes such values once subscribed. */
    bool VisSubscribable() const;
    /** Counts subscriptions of a subscribable parameter (the first on and the last
        off are the ones that reach the device); others are ignored. */
    void VenableProxyMeterReading (bool on);
    int32_t VgetMeterSubscriptionCount() const noexcept     { return subscriptions.load(); }

    /** The device's command texts of this parameter: the plain value proxy has none,
        logs so and empties the text. */
    void VobtainDSPReadCommandString (juce::String& text);
    void VobtainDSPWriteCommandString (const juce::var& newValue, juce::String& text);

    /** Write requests recorded so far, the value and force flag of the last one. */
    int32_t VgetWriteRequestCount() const noexcept          { return writeRequests.load(); }
    juce::var VgetLastWrittenValue() const;
    bool VwasLastWriteForced() const noexcept               { return lastWriteForced.load(); }
    int32_t VgetReadRequestCount() const noexcept           { return readRequests.load(); }

private:
    mutable juce::CriticalSection valueLock;
    juce::var value { 0 };
    std::atomic<bool> online { false };
    std::atomic<bool> valueValid { false };
    std::atomic<int32_t> users { 0 };
    const std::unique_ptr<VDSPParameterID> parameterID;
    std::atomic<VDeviceID*> targetDevice { nullptr };
    juce::var lastWrittenValue;
    std::atomic<int32_t> sendDelay { -1 };
    std::atomic<int32_t> writeRequests { 0 };
    std::atomic<bool> lastWriteForced { false };
    std::atomic<int32_t> readRequests { 0 };
    std::atomic<int32_t> subscriptions { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxy)
};
