#pragma once

class V3rdPartyServiceInterface;
class VGenericDSPServiceInterface;
class VGrenmoorDSPServiceInterface;

/**
    Where the value proxies of the generic, third-party and processor-platform
    families find their services. The services install themselves (before the DSP
    proxy manager's start-up, which registers with the generic service) and remove
    themselves (null) before they go; tests install fakes. Without a service the
    proxies of that family send nothing and fail with their logged error texts.

    Each install point is an atomic pointer; the service must outlive every proxy
    worker that may still use it.
*/
struct VDSPServices
{
    static void VsetGenericService (VGenericDSPServiceInterface* service) noexcept;
    static VGenericDSPServiceInterface* VgetGenericService() noexcept;

    static void VsetThirdPartyService (V3rdPartyServiceInterface* service) noexcept;
    static V3rdPartyServiceInterface* VgetThirdPartyService() noexcept;

    static void VsetPlatformService (VGrenmoorDSPServiceInterface* service) noexcept;
    static VGrenmoorDSPServiceInterface* VgetPlatformService() noexcept;
};
