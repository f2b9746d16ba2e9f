#pragma once

#include "devices/frame/VFamilyEntry.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "model/identity/VGrenmoorDeviceID.h"

/**
    The processor platform in the family table: its service carries the platform value
    proxies' reads and writes and its thread is not started; nothing finds platform
    devices on the network, so its manager's proxies come from the known-device file.

    The application's entry runs on `VGrenmoorService::VgetInstance()`; a test makes one
    on its own service object. Message thread.
*/
class VGrenmoorFamily : public VServedFamilyEntry<VGrenmoorDeviceProxyManager, VGrenmoorDeviceID, VGrenmoorService>
{
public:
    /** `service` (not owned) must outlive the entry; null: the application's. */
    explicit VGrenmoorFamily (VGrenmoorService* service = nullptr);
    ~VGrenmoorFamily() override;

    void VstopService() override;
    /** The platform value proxies send through the service from here on. */
    void VjoinService() override;
    void VleaveService() override;

protected:
    void vaddKnownDevice (VGrenmoorDeviceProxyManager& manager, VGrenmoorDeviceID& identity) override;
};
