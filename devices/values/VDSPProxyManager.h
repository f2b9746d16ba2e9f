#pragma once

#include "compiler/modules/VCurrentValueSource.h"
#include "devices/values/V3rdPartyDSPServiceListener.h"
#include "devices/values/VBorelineDSPServiceListener.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VGenericDSPServiceListener.h"
#include "devices/values/VMarwenDSPServiceListener.h"
#include "lua/VLuaDeviceDriverListener.h"
#include "net/VNetworkTimerListener.h"

class VBorelineDSPServiceInterface;
class VMarwenDSPServiceInterface;

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

/**
    The one owner of every DSP value proxy: exactly one proxy per device key (the
    parameter's 64-bit device ID) and parameter key. It finds or creates proxies,
    applies the values that the device services and the DSP device proxies report,
    keeps per device the paths of the first-line parameters the device must push
    (subscriptions), subscribes a second-line device with the second-line service
    from its first value proxy until the tick that deletes its last one (its values
    pass the service's value port only meanwhile), deletes proxies nobody uses any
    more on the network tick, and,
    while periodic reading is on, reads every third-party proxy every
    `DSP_3RD_PARTY_PERIODIC_READ` seconds. It is also the compiler's
    `VCurrentValueSource`, and keeps the data type (`VT`) of every control-logic and
    DSP module parameter, built once at start-up.

    Proxies are made through the object factory by the parameter's kind:
    `VDSPPeloraProxy` (first party), `VDSP3rdPartyProxy`, `VDSPGenericProxy` (generic
    protocols and Lua drivers) and `VDSPGrenmoorProxy` (processor platform). Values
    reported by the generic-protocol service and the Lua drivers may create a
    generic proxy, which then starts with the reported value.

    Lifetime of a proxy: pointers handed out stay valid while the caller holds a user
    count (`VaddProxyUser`). A proxy without users is deleted by the next tick after
    its last user left; a worker still running one of its commands keeps it alive
    until that command returns. Value reports take a hold on the proxy under the
    lock and work on it after leaving it.

    Created on first use by `VgetInstance` (installed as the current-value source);
    `VinitializeDSPProxyManager` registers it with the services and the network timer,
    `VreleaseDSPProxyManager` undoes that, `VdeleteInstance` deletes it. Every table
    operation takes the lock and holds it for table work only. Safe from any thread.
*/
class VDSPProxyManager : public VCurrentValueSource,
                         public VMarwenDSPServiceListener,
                         public VBorelineDSPServiceListener,
                         public VGenericDSPServiceListener,
                         public V3rdPartyDSPServiceListener,
                         public VLuaDeviceDriverListener,
                         public VDSPPeloraProxyListener,
                         public VNetworkTimerListener
{
public:
    ~VDSPProxyManager() override;

    /** The manager, created (and installed as the current-value source) on first use. */
    static VDSPProxyManager* VgetInstance();
    /** The manager when it exists. */
    static VDSPProxyManager* VfindInstance();
    /** Unregisters, removes the source and deletes the manager with every proxy. */
    static void VdeleteInstance();

    /** Start-up: periodic read off, countdown set, the data type cache built,
        registration with the first- and second-line services the first-party value
        proxies use (`VDSPPeloraProxy::VgetService`, `VgetBorelineService`), the
        generic-protocol service (when installed), the Lua driver manager and the
        network timer (each at most once). */
    void VinitializeDSPProxyManager();
    /** The same with the line services to join; they must outlive the registration. */
    void VinitializeDSPProxyManager (VMarwenDSPServiceInterface& marwen, VBorelineDSPServiceInterface& boreline);
    /** Removes the manager from everything it registered with. */
    void VreleaseDSPProxyManager();
    /** True between initialisation and release. */
    bool VisRegistered() const noexcept { return registered; }

    /** Raised by a proxy that lost its last user; cleared by the tick's release pass. */
    static void VraiseReleaseFlag() noexcept;
    static bool VisReleaseFlagRaised() noexcept;

    //==============================================================================
    /** The proxy of the parameter on the device, created when there is none (the
        family of the parameter's kind; null for any other kind). Two threads asking
        for one new key get one proxy. The caller takes its user count at once. */
    VDSPProxy* VgetDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter);
    /** The same, with one user count taken under the lock (so no release pass can
        delete the proxy before the caller has counted itself). */
    VDSPProxy* VacquireDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter);
    /** The proxy of the parameter on the device (its ID given as low and high
        halves), or null; never creates one. */
    VDSPProxy* VfindDSPProxy (uint32_t deviceIDLow, uint32_t deviceIDHigh, VDSPParameterID& parameter);
    /** The same by keys. */
    VDSPProxy* VfindDSPProxy (uint64_t deviceKey, int64_t parameterKey);
    bool VhasDSPProxy (uint64_t deviceKey, VDSPParameterID& parameter);
    /** Number of proxies of the device (tests, status). */
    int VgetProxyCount (uint64_t deviceKey) const;

    /** A value read from a device: gets or creates the parameter's proxy (the device
        key is the parameter's device ID), applies the text converted by the
        parameter's data type, sets it online and marks it valid. False when no proxy
        can be had. */
    bool VupdateProxyValueFromText (VDSPParameterID& parameter, const juce::String& text);
    /** The same with an integer value. */
    bool VupdateProxyValue (VDSPParameterID& parameter, int32_t value);

    /** Appends a copy of the parameter of every proxy of the device that has users
        and whose parameter is not of module type 1. */
    void VgetUsedParameterIDs (uint64_t deviceKey, std::vector<std::unique_ptr<VDSPParameterID>>& parameters);

    /** Sets the online flag of every proxy of the device. */
    void VsetDeviceProxiesOnline (uint64_t deviceKey, bool online);
    /** Every proxy of the device forgets the device identity (its device proxy goes). */
    void VclearProxyTargetDevice (uint64_t deviceKey);

    /** The data type (`VT`) of a parameter of a module definition, from the cache;
        0 when unknown. Before the cache is built the libraries are asked directly:
        control-logic definitions first, then DSP definitions with a type other than 0. */
    static int32_t VgetParameterDataType (const juce::String& definitionName, int parameterNumber);
    /** Builds the data type cache from the control-logic library, then the DSP
        library (DSP parameters with a type other than 0). A definition name and
        parameter number met twice is logged and keeps its first type; definitions
        are walked by rising ID. */
    void VconstructParamDataTypeCache();

    /** Stores the flag and restarts the countdown. */
    void VsetPeriodicReadEnabled (bool enabled);
    bool VisPeriodicReadEnabled() const noexcept { return periodicReadEnabled.load(); }

    //==============================================================================
    // Reports from the services and the proxies
    void VDSPDataUpdated (juce::int64 deviceID, juce::int64 parameterKey, const juce::String& value) override;
    void VgetDeviceSubscriptionList (juce::int64 deviceID, juce::StringArray& targets) override;
    void VDSPBorelineDataUpdated (juce::int64 deviceID, VDSPPeloraParameterID* parameterID, int32_t value) override;
    void VDSPBorelineDeviceMonitored (juce::int64 deviceID, bool& monitored) override;
    void VDSPSubscriptionStateChangedHandler (uint64_t deviceKey, const juce::String& parameterPath,
                                              bool subscribed) override;
    /** A value decoded by the generic-protocol service: applied and marked valid;
        with `create` a missing proxy is made (a generic one, online, holding it). */
    void VDSPGenericDataUpdated (VDSPGenericParameterID* parameterID, const juce::var& value, uint8_t create) override;
    /** A read third-party value: the proxy's value is marked valid. */
    void VDSP3rdPartyDataUpdated (VDSP3rdPartyParameterID* parameterID, const juce::MemoryBlock& reply) override;
    /** A Lua driver set a value: as `VDSPGenericDataUpdated`. */
    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* parameterID, const juce::var& value, bool create) override;
    /** A copy of the proxy's value when it is valid, else an empty text. */
    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID* parameterID, juce::var& value) override;
    /** Nothing: the console belongs to the driver editor. */
    void VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText) override;

    /** The tick: the release pass (when the flag is up) and the periodic read. */
    void VnetworkTimerCallback() override;

    /** The proxy's value when the device has a proxy for the parameter. */
    bool VcopyCurrentValue (uint64_t deviceID, VDSPParameterID& parameter, juce::var& value) override;

private:
    VDSPProxyManager();

    struct DeviceEntry
    {
        std::unordered_map<int64_t, VDSPProxy*> proxies; // owned, released through VBaseProxy::VreleaseProxy
        juce::StringArray subscriptions;
        /** A second-line device: subscribed with the second-line service while it has proxies. */
        bool secondLine = false;
    };

    /** The start-up with the line services to join (a missing one is not joined). */
    void vinitialize (VMarwenDSPServiceInterface* marwen, VBorelineDSPServiceInterface* boreline);
    /** The keys of the second-line devices with proxies (takes `lock`). */
    std::vector<uint64_t> vsecondLineDevices() const;
    /** Subscribes (or unsubscribes) second-line devices with the registered service. */
    void vsubscribeSecondLine (const std::vector<uint64_t>& deviceKeys, bool subscribe);

    /** A new proxy of the family of the parameter's kind, bound to it; null for others. */
    static std::unique_ptr<VDSPProxy> vcreateProxy (uint64_t deviceKey, VDSPParameterID& parameter);
    VDSPProxy* vgetOrCreate (uint64_t deviceKey, VDSPParameterID& parameter, bool addUser);
    /** The proxy with a hold taken under the lock, or null; let go with VBaseProxy::VreleaseProxyUse. */
    VDSPProxy* vholdProxy (uint64_t deviceKey, int64_t parameterKey);
    /** Calls the function for every proxy of the device, after the lock is left. */
    template <typename Function>
    void vforEachProxyOfDevice (uint64_t deviceKey, Function&& function);
    void vreleaseUnusedProxies();
    void vperiodicRead();
    void vrestartCountdown();
    void vapplyReportedValue (VDSPProxy& proxy, const juce::var& value);
    /** The generic and Lua value report; the texts name the caller. */
    void vgenericValueReported (VDSPGenericParameterID* parameterID, const juce::var& value, bool create,
                                const char* nullText);

    mutable juce::CriticalSection lock;
    std::unordered_map<uint64_t, DeviceEntry> devices;
    std::atomic<bool> periodicReadEnabled { false };
    std::atomic<int32_t> periodicCountdown { 5000 };
    std::unordered_map<juce::int64, int32_t> dataTypes; // under the lock
    bool dataTypesBuilt = false;                       // under the lock
    bool registered = false;
    VMarwenDSPServiceInterface* registeredMarwen = nullptr;
    std::atomic<VBorelineDSPServiceInterface*> registeredBoreline { nullptr }; // read by workers that create proxies
    VGenericDSPServiceInterface* registeredGeneric = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxyManager)
};
