#pragma once

#include "devices/frame/VDeviceProxy.h"
#include "model/definitions/VObjectDefinition.h"

#include <atomic>
#include <memory>

class VGrenmoorService;
class VMarwenDeviceDefinition;
class VNetworkClock;

/**
    The proxy of a device of the processor platform, reached over HTTP through the
    platform service. It follows the device's online state: going online sends "c",
    joins the network tick (so the online countdown runs only while the device is
    online) and starts remote command 6 on a worker; going offline leaves the tick
    and starts command 7. It keeps the model definition its manager found. Commands
    are answered by the subclasses; no proxy is made of this class alone.

    The service (the application's unless its manager sets one) and the wait clock
    for pauses (the system's unless set) are set before the proxy hears anything.
    The definition is held in shared ownership, so a reload of the libraries never
    frees it under a worker.
*/
class VGrenmoorDeviceProxy : public VDeviceProxy
{
public:
    explicit VGrenmoorDeviceProxy (VDeviceID* identity);
    ~VGrenmoorDeviceProxy() override;

    /** New, offline, countdown off, then the base fields. */
    void VobjectInitialize() override;
    /** False when unchanged; else "c" and the network tick joined (online) or left. */
    bool VsetProxyOnlineFlag (bool online) override;
    /** The base, then command 6 (now online) or 7 (now offline) on a worker when the
        flag changed. */
    void VsetDeviceOnlineStatus (bool online) override;

    /** Keeps the definition of the device's model (null clears it). */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;
    std::shared_ptr<const VMarwenDeviceDefinition> VgetDeviceDefinitionCache() const override;

    using VDeviceProxy::VsetService;
    void VsetService (VGrenmoorService* newService) noexcept override  { service = newService; }
    VGrenmoorService& VgetService() const;
    void VsetWaitClock (std::shared_ptr<VNetworkClock> clock) override;

protected:
    /** The clock the online check's pauses wait on (null: the system's). */
    std::shared_ptr<VNetworkClock> vgetWaitClock() const     { return waitClock; }

private:
    mutable juce::CriticalSection definitionLock;
    VSharedDefinition definition;
    std::atomic<VGrenmoorService*> service { nullptr };
    std::shared_ptr<VNetworkClock> waitClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDeviceProxy)
};
