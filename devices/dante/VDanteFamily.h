#pragma once

#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/frame/VFamilyEntry.h"
#include "model/identity/VDanteDeviceID.h"

/**
    Dante in the family table: no service of its own (the Dante library runs its own),
    its proxy manager, which hears its devices through the Dante layer's bridge, and
    its identity. Message thread.
*/
class VDanteFamily : public VFamilyEntry<VDanteDeviceProxyManager, VDanteDeviceID>
{
public:
    VDanteFamily();
    ~VDanteFamily() override;

protected:
    void vaddKnownDevice (VDanteDeviceProxyManager& manager, VDanteDeviceID& identity) override;
};
