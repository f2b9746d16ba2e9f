#pragma once

#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/frame/VFamilyEntry.h"
#include "model/identity/VBorelineDeviceID.h"

/**
    The second product line in the family table: its service (clients, service,
    thread), its proxy manager, which listens to the service and lends its
    device-information broadcast, and its identity. The processors' value proxies send
    their second-line values through the service while it runs.

    The application's entry runs on `VBorelineService::VgetInstance()`; a test makes
    one on its own service object. Message thread.
*/
class VBorelineFamily : public VServedFamilyEntry<VBorelineDeviceProxyManager, VBorelineDeviceID, VBorelineService>
{
public:
    /** `service` (not owned) must outlive the entry; null: the application's. */
    explicit VBorelineFamily (VBorelineService* service = nullptr);
    ~VBorelineFamily() override;

    bool VrunsServiceThread() const override        { return true; }
    void VstartService (VDeviceID* ownIdentity, juce::Array<int>& failedPorts) override;
    bool VbroadcastDeviceInfoRequest() override;
    void VjoinService() override;
    void VleaveService() override;

protected:
    /** The value proxies find no second-line service from here on. */
    void vserviceStopping() override;
    /** A control device once remembered with the second line's element belongs to the
        first line: it is not handed on. */
    void vaddKnownDevice (VBorelineDeviceProxyManager& manager, VBorelineDeviceID& identity) override;
};
