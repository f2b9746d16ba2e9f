#pragma once

#include "devices/frame/VFamilyEntry.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/ip232/VIP232Service.h"
#include "model/identity/VIP232DeviceID.h"

/**
    Serial over IP in the family table: its service (clients, service, thread), its
    proxy manager, which listens to the service, and its identity.

    The application's entry runs on `VIP232Service::VgetInstance()`; a test makes one
    on its own service object. Message thread.
*/
class VIP232Family : public VServedFamilyEntry<VIP232DeviceProxyManager, VIP232DeviceID, VIP232Service>
{
public:
    /** `service` (not owned) must outlive the entry; null: the application's. */
    explicit VIP232Family (VIP232Service* service = nullptr);
    ~VIP232Family() override;

    bool VrunsServiceThread() const override        { return true; }
    /** Its port 1500 is not part of the start's warning: the adapters are found only
        while it can be bound, and discovery goes out anyway. */
    void VstartService (VDeviceID* ownIdentity, juce::Array<int>& failedPorts) override;
    void VjoinService() override;
    void VleaveService() override;
    void VlocalInterfacesChanged() override;

protected:
    void vaddKnownDevice (VIP232DeviceProxyManager& manager, VIP232DeviceID& identity) override;
};
