#pragma once

#include "devices/frame/VDeviceFamilies.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <vector>

class V3rdPartyService;
class VDanteProxyUpdateFace;
class VGenericDSPService;

/**
    The device services and the families' proxy managers over their life: started,
    joined, listed and stopped by walking the family table (`VDeviceFamilies`), with
    the raw-command and generic-protocol services that every family's value proxies use
    beside them.

    Start-up: `VstartServices` starts each family service that runs a thread, in the
    table's order, then the two protocol services, installs the value proxies' routes
    and lets the managers join their services in their managers' order;
    `VregisterDevices` then lets the physical devices follow the managers (they read
    the known-device file) and starts the DSP parameter proxies. Shut-down runs the
    other way round in `VstopServices`: the managers leave first, so that no worker
    calls into a manager that is about to go; `VdeleteProxyManagers` deletes them once
    nothing uses them.

    Message thread only. A test hands in family entries on its own service objects
    (`VuseFamily`); a family without one uses the application's entry of the table.
*/
class VDeviceServices
{
public:
    VDeviceServices();
    ~VDeviceServices();

    /** The family entry the walks use in place of the table's entry of the same family
        (a test's, on its own service objects); a later one of a family takes the place
        of an earlier one. It must outlive this. */
    void VuseFamily (VDeviceFamilyEntry& family);
    void VsetThirdPartyService (V3rdPartyService* service) noexcept  { thirdPartyService = service; }
    void VsetGenericService (VGenericDSPService* service) noexcept    { genericService = service; }

    /** The entries the walks use, in the table's order. */
    std::vector<VDeviceFamilyEntry*> VgetFamilies() const;
    V3rdPartyService& VgetThirdPartyService() const;
    VGenericDSPService& VgetGenericService() const;

    /** Starts the services and lets the managers join them; each family service's
        ports it could not open are handed to `warnAboutPorts` when there are any. */
    void VstartServices (VDeviceID* ownIdentity, const std::function<void (const juce::Array<int>&)>& warnAboutPorts);
    /** The physical devices follow the managers (reading the known-device file, a large
        one off the message thread) and open the managers' gates; `whenRead` runs once
        the remembered devices are there, with the name an unreadable file was moved
        aside to. The DSP parameter proxies become the current-value source and their
        manager's tick starts. */
    void VregisterDevices (std::function<void (const juce::File& movedAside)> whenRead = {});
    /** True from `VstartServices` until `VstopServices`. */
    bool VisStarted() const noexcept { return started; }
    /** The managers leave their services, the physical devices and the DSP parameter
        proxies let go, the value proxies' routes are cleared and the services stop:
        those with a thread of their own first, the protocol services next, the rest
        last. Every service thread is asked to end before any is waited for, and all
        are waited for together (at most `serviceStopWaitMs`; one still running then
        is logged and left to the process's end); the clients stop after them. */
    void VstopServices();
    /** Each family asks its devices on the network to tell their information (the
        second line broadcasts its device-information request; the others' devices
        announce themselves). */
    void VbroadcastDeviceInfoRequests();
    /** Tells each family that the PC's interface addresses changed. */
    void VlocalInterfacesChanged();

    /** Deletes every family's manager with its proxies, in the managers' order. */
    static void VdeleteProxyManagers();
    /** Writes one heartbeat-monitor line for each online device of the families that
        report heartbeats. */
    static void VreportHeartbeatStatus();
    /** The Dante family's manager as the receiver of the Dante layer's reports (made
        when missing). */
    static VDanteProxyUpdateFace& VgetDanteReports();

private:
    std::map<VDeviceFamily, VDeviceFamilyEntry*> chosenFamilies;
    V3rdPartyService* thirdPartyService = nullptr;
    VGenericDSPService* genericService = nullptr;
    bool started = false;
    std::shared_ptr<std::atomic<bool>> broadcastWanted = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (VDeviceServices)
};
