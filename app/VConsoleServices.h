#pragma once

#include "net/VNetworkTimerListener.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <vector>

class V3rdPartyService;
class VDeviceFamilyEntry;
class VDeviceServices;
class VGenericDSPService;

/**
    The main component's device services: which service objects run (the application's,
    or those a test hands in), their start in start-up step 2 with one warning per
    service that could not open its ports (messages 116 and 117), and their stop at
    shut-down. The walk over the families is `VDeviceServices`'; the Dante layer's
    bridge stays with the main component, which starts and stops Dante processing.

    Message thread only.
*/
class VConsoleServices
{
public:
    /** Where the services come from: the family entries that take the place of the
        application's of their families (not owned; a later one of a family wins), and
        the protocol services (an empty source means the application's). */
    struct Sources
    {
        std::vector<VDeviceFamilyEntry*> families;
        std::function<V3rdPartyService&()> thirdParty;
        std::function<VGenericDSPService&()> generic;
    };

    explicit VConsoleServices (Sources sources);
    ~VConsoleServices();

    /** Starts the services and lets the proxy managers join them. */
    void VstartServices();
    /** The physical devices and the DSP parameter proxies follow the managers; `whenRead`
        runs once the remembered devices are there (at once, or after a large list was
        read off the message thread) with the name an unreadable list was moved aside to. */
    void VregisterDevices (std::function<void (const juce::File& movedAside)> whenRead);
    /** Tells the user, once, that the list of remembered devices could not be read and
        where it was moved aside to. */
    static void VtellListMovedAside (const juce::File& movedAside);
    /** True once `VstartServices` ran (also after the stop: the managers are still there). */
    bool VhaveStarted() const noexcept { return started; }
    /** The managers leave, the services stop. */
    void VstopServices();
    /** Deletes the proxy managers when the services were started. */
    void VdeleteProxyManagers();
    /** The devices of a project start their Lua drivers through the project when it is
        loaded to the devices, and leaving online mode stops them all. */
    static void VjoinLuaDriverProcessors();
    /** The single instances, in this order: the physical devices, the proxy workers,
        the proxy managers, the DSP proxy manager and last the Lua drivers. */
    void VdeleteManagers();
    /** The families' device-information broadcast (the second line's): the first one
        at start-up, and the network view's refresh. */
    void VsendDeviceInfoRequest();

    /** Called on the message thread when the PC's list of interface addresses, read
        again on every network tick while the services run, has changed. */
    void VsetInterfaceChangeHandler (std::function<void()> handler) { interfaceWatch.changed = std::move (handler); }

    /** How often, while the services run, freed memory goes back to the system. */
    static constexpr int memoryReturnIntervalMs = 10000;

private:
    static void vwarnAboutPorts (const juce::Array<int>& failedPorts);

    /** Gives freed memory back to the system now and then while devices announce,
        come and go. Message thread. */
    struct MemoryReturn : juce::Timer
    {
        void timerCallback() override;
    };

    /** Reads the PC's interface addresses again on every network tick: an address
        set while the application runs (a cable plugged in, a static address given)
        carries the broadcasts, is told to the families and shows in the network view
        within a tick or two. */
    struct InterfaceWatch : VNetworkTimerListener
    {
        explicit InterfaceWatch (VConsoleServices& o) : owner (o) {}
        void VnetworkTimerCallback() override;
        VConsoleServices& owner;
        std::function<void()> changed;
    };

    Sources sources;
    std::unique_ptr<VDeviceServices> services;
    MemoryReturn memoryReturn;
    InterfaceWatch interfaceWatch { *this };
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (VConsoleServices)
};
