/*
 * Holds one process-wide atomic pointer per service family, stored by the setters and loaded by
 * the getters, with null meaning that no service is installed.
 */
#include "devices/values/VDSPServices.h"

#include <atomic>

namespace
{
// Atomic so that a worker can load a pointer while another thread replaces it; a pointer loaded
// earlier still names the old service after that.
std::atomic<VGenericDSPServiceInterface*> dspServicesGeneric { nullptr };
std::atomic<V3rdPartyServiceInterface*> dspServicesThirdParty { nullptr };
std::atomic<VGrenmoorDSPServiceInterface*> dspServicesPlatform { nullptr };
} // namespace

void VDSPServices::VsetGenericService (VGenericDSPServiceInterface* service) noexcept { dspServicesGeneric = service; }
VGenericDSPServiceInterface* VDSPServices::VgetGenericService() noexcept { return dspServicesGeneric.load(); }

void VDSPServices::VsetThirdPartyService (V3rdPartyServiceInterface* service) noexcept { dspServicesThirdParty = service; }
V3rdPartyServiceInterface* VDSPServices::VgetThirdPartyService() noexcept { return dspServicesThirdParty.load(); }

void VDSPServices::VsetPlatformService (VGrenmoorDSPServiceInterface* service) noexcept { dspServicesPlatform = service; }
VGrenmoorDSPServiceInterface* VDSPServices::VgetPlatformService() noexcept { return dspServicesPlatform.load(); }
