/*
 * Describes Dante for the family table, and passes each remembered device to the Dante manager as
 * an identity together with the ID read from that same identity.
 */
#include "devices/dante/VDanteFamily.h"

namespace
{
VDeviceFamilyEntry::Description danteDescription()
{
    using namespace VDeviceCapability;
    return { VDeviceFamily::dante, "Dante", "VDanteDeviceID", "", 320007, false, danteDevice, 1, true,
             { { 300006, 320007, VDeviceFamily::dante, "Dante", danteDevice, false } } };
}
} // namespace

VDanteFamily::VDanteFamily()
    : VFamilyEntry (danteDescription())
{
}

VDanteFamily::~VDanteFamily() = default;

void VDanteFamily::vaddKnownDevice (VDanteDeviceProxyManager& manager, VDanteDeviceID& identity)
{
    manager.VaddDeviceFromDeviceID (identity.VgetID(), identity);
}
