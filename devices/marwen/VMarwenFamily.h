#pragma once

#include "devices/frame/VFamilyEntry.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/marwen/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"

/**
    The first product line in the family table: its service (clients, service,
    thread), its proxy manager, which listens to the service and hands it to the
    proxies it makes, and its identity. The processors' value proxies send their
    first-line values through the service while it runs.

    The application's entry runs on `VMarwenService::VgetInstance()`; a test makes one
    on its own service object. Message thread.
*/
class VMarwenFamily : public VServedFamilyEntry<VMarwenDeviceProxyManager, VMarwenDeviceID, VMarwenService>
{
public:
    /** `service` (not owned) must outlive the entry; null: the application's. */
    explicit VMarwenFamily (VMarwenService* service = nullptr);
    ~VMarwenFamily() override;

    bool VrunsServiceThread() const override        { return true; }
    void VstartService (VDeviceID* ownIdentity, juce::Array<int>& failedPorts) override;
    void VjoinService() override;
    /** The manager leaves the service's listeners and takes the service back from
        every proxy it made, which may outlive it (a command already running keeps it
        until it ends). */
    void VleaveService() override;

protected:
    /** The value proxies find no first-line service from here on. */
    void vserviceStopping() override;
    void vaddKnownDevice (VMarwenDeviceProxyManager& manager, VMarwenDeviceID& identity) override;
};
