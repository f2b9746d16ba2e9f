#pragma once

#include <juce_core/juce_core.h>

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

    Owned by `VDSPProxyManager`, which hands out plain pointers that stay valid until
    the manager is deleted. The value may be read and set from any thread.
*/
class VDSPProxy
{
public:
    /** Holds a copy of the parameter; the value starts as the integer 0, offline and
        not valid. */
    explicit VDSPProxy (std::unique_ptr<VDSPParameterID> parameter);
    ~VDSPProxy();

    /** A copy of the value, taken under the value lock. */
    juce::var VgetProxyValue() const;
    /** Stores a value that came from the device; true. */
    bool VsetProxyValue (const juce::var& value);

    /** False when the flag already had that value; going offline also makes the
        value invalid. */
    bool VsetProxyOnlineFlag (bool online);
    bool VisOnline() const noexcept                         { return online.load(); }
    /** Whether a value from the device made the value meaningful. */
    bool VisValueValid() const noexcept                     { return valueValid.load(); }
    void VmarkValueValid() noexcept                         { valueValid = true; }

    void VaddProxyUser() noexcept;
    /** One user fewer; never below 0. */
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

private:
    mutable juce::CriticalSection valueLock;
    juce::var value { 0 };
    std::atomic<bool> online { false };
    std::atomic<bool> valueValid { false };
    std::atomic<int32_t> users { 0 };
    const std::unique_ptr<VDSPParameterID> parameterID;
    std::atomic<VDeviceID*> targetDevice { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxy)
};
