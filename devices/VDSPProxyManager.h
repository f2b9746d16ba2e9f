#pragma once

#include "compiler/modules/VCurrentValueSource.h"
#include "devices/VDSPProxy.h"

#include <memory>
#include <unordered_map>
#include <vector>

/**
    Keeps exactly one `VDSPProxy` per device key (the parameter's 64-bit device ID)
    and parameter key, creates proxies on request, finds them without creating, and
    applies the values, online states and device forgetting that the device proxies
    report. It is the `VCurrentValueSource` of the compiler: modules that rebuild
    their current values from a device copy the proxies' values through it.

    Proxies of every parameter kind can be had; the device reads and the current
    values concern first-party parameters of the maker's own processors only. The
    manager keeps every proxy until it is deleted itself (a proxy losing its last
    user only raises the release flag): the full manager with its release pass,
    value reports from the services and proxy families replaces it under the same
    operation names.

    Created on first use by `VgetInstance`, which installs it as the current-value
    source; `VdeleteInstance` removes and deletes it. Every table operation takes the
    manager's lock and holds it for table work only; value work happens on the proxy
    after the lock is left. Safe from any thread.
*/
class VDSPProxyManager : public VCurrentValueSource
{
public:
    ~VDSPProxyManager() override;

    /** The manager, created (and installed as the current-value source) on first use. */
    static VDSPProxyManager* VgetInstance();
    /** Removes the source and deletes the manager with every proxy. */
    static void VdeleteInstance();

    //==============================================================================
    /** The proxy of the parameter on the device, created when there is none (holding
        a copy of the parameter with its key computed); null when the kind cannot be
        copied. */
    VDSPProxy* VgetDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter);
    /** The proxy of the parameter on the device (its ID given as low and high
        halves), or null; never creates one. */
    VDSPProxy* VfindDSPProxy (uint32_t deviceIDLow, uint32_t deviceIDHigh, VDSPParameterID& parameter);
    /** The same by keys. */
    VDSPProxy* VfindDSPProxy (uint64_t deviceKey, int64_t parameterKey);
    bool VhasDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter);

    /** A value read from a device: gets or creates the parameter's proxy (the device
        key is the parameter's device ID), stores the text converted by the
        parameter's data type, sets it online and marks it valid. False when no proxy
        can be had. */
    bool VupdateProxyValueFromText (VDSPParameterID& parameter, const juce::String& text);

    /** Appends a copy of the parameter of every proxy of the device that has users
        and whose parameter is not of module type 1. */
    void VgetUsedParameterIDs (uint64_t deviceKey, std::vector<std::unique_ptr<VDSPParameterID>>& parameters);

    /** Sets the online flag of every proxy of the device. */
    void VsetDeviceProxiesOnline (uint64_t deviceKey, bool online);
    /** Every proxy of the device forgets the device identity. */
    void VclearProxyTargetDevice (uint64_t deviceKey);

    /** The data type (`VT`) of a parameter of a module definition: control-logic
        definitions first, then DSP definitions with a type other than 0; 0 when
        unknown. */
    static int32_t VgetParameterDataType (const juce::String& definitionName, int parameterNumber);

    //==============================================================================
    /** The proxy's value when the device has a proxy for the parameter. */
    bool VcopyCurrentValue (uint64_t deviceID, VDSPParameterID& parameter, juce::var& value) override;

    //==============================================================================
    /** Raised when a proxy loses its last user: the release pass of the full manager
        deletes such proxies. Does not create the manager. */
    static void VraiseReleaseFlag() noexcept;
    /** Whether the flag was raised since it was last cleared. */
    static bool VisReleaseRequested() noexcept;
    static void VclearReleaseFlag() noexcept;

private:
    VDSPProxyManager();

    using ProxyTable = std::unordered_map<int64_t, std::unique_ptr<VDSPProxy>>;
    /** The proxies of a device, or null; call with the lock held. */
    ProxyTable* vfindDeviceTable (uint64_t deviceKey);
    /** Calls the function for every proxy of the device, after the lock is left. */
    template <typename Function>
    void vforEachProxyOfDevice (uint64_t deviceKey, Function&& function);

    juce::CriticalSection lock;
    std::unordered_map<uint64_t, ProxyTable> devices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxyManager)
};
