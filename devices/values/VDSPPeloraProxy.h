#pragma once

#include "devices/values/VDSPProxy.h"
#include "model/identity/VDeviceFamily.h"

#include <functional>

/** Told when a first-party value proxy's meter subscription starts or ends. */
class VDSPPeloraProxyListener
{
public:
    virtual ~VDSPPeloraProxyListener() = default;
    virtual void VDSPSubscriptionStateChangedHandler (uint64_t deviceKey, const juce::String& parameterPath,
                                                      bool subscribed) = 0;
};

class VBorelineDSPServiceInterface;
class VDSPPeloraParameterID;
class VMarwenDSPServiceInterface;

/**
    The value proxy of a parameter of the maker's own processors. First-line
    parameters are read and written as text requests through the first-line service
    ("Set" for numbers, "SetStr" for control and binary parameters, whose values are
    converted by the parameter's data type); values the device pushes are subscribed
    for by the panel controls that show them (`VenableProxyMeterReading`, counted).
    Second-line parameters (DSP type 0) are read and written as 32-bit values with
    the second-line service's DSP requests. The device is the one of the parameter's
    device key among the processors' families (`deviceFamilies`), second line first.
*/
class VDSPPeloraProxy : public VDSPProxy
{
public:
    static constexpr int32_t objectType = firstPartyProxyType;
    /** The families whose devices hold first-party values: those with a processor of
        either line. */
    static constexpr uint32_t deviceFamilies = VDeviceCapability::secondLineDSP | VDeviceCapability::firstLineDSP;

    VDSPPeloraProxy();
    ~VDSPPeloraProxy() override;

    /** Keeps a copy of a first-party parameter (else logged, old copy kept), looks
        up the device and the parameter's data type. */
    void VinitializeDSPProxyObject (VDSPParameterID& parameter) override;
    /** The identity of the device proxy with the parameter's device key, second line
        first; cached. */
    VDeviceID* VgetTargetDevice() override;
    /** Forgets the identity once no request of this proxy is using it: the device
        proxy that owns it is deleted right after. */
    void VclearTargetDevice() override;
    /** Sends Unsubscribe for the paths to this proxy's device, if it still knows it;
        the identity is used under the request lock. */
    bool VsendUnsubscription (const juce::StringArray& paths);

    void VobtainDSPWriteCommandString (const juce::var& value, juce::String& text) override;
    void VobtainDSPReadCommandString (juce::String& text) override;

    /** Counts a meter subscription; the first sends Subscribe, the last Unsubscribe,
        and both tell the listeners (also when the device is not known yet). Only for
        subscribable parameters. */
    void VenableProxyMeterReading (bool on);
    bool VrequestMeterReading (bool on) override
    {
        VenableProxyMeterReading (on);
        return true;
    }
    int32_t VgetSubscriptionCount() const noexcept { return subscriptionCount.load(); }

    void VaddProxyListener (VDSPPeloraProxyListener* listener);
    void VremoveProxyListener (VDSPPeloraProxyListener* listener);
    /** The parameter's path, empty without a first-party parameter. */
    juce::String VgetParameterPath() const;
    int32_t VgetDataType() const noexcept { return dataType; }
    /** A first-line (DSP_TYPE 1) parameter of module type 1 or 9. */
    bool VisSubscribable() const;
    static bool VisSubscribable (const VDSPParameterID& parameter);

    /** The first-line service the proxies use (the running services', or a test's);
        null restores the application's. Set it while no proxy is working. */
    static void VsetService (VMarwenDSPServiceInterface* service) noexcept;
    /** The first-line service the proxies (and the manager's release pass) use; null
        only before the application's is installed. */
    static VMarwenDSPServiceInterface* VgetService();
    /** The second-line service the proxies use; null restores the application's. Set
        it while no proxy is working. */
    static void VsetBorelineService (VBorelineDSPServiceInterface* service) noexcept;
    static VBorelineDSPServiceInterface* VgetBorelineService();
    /** Where the application's two line services are found (made on first use),
        installed once at start-up before any other thread runs (`VregisterDeviceKinds`). */
    static void VsetApplicationServices (VMarwenDSPServiceInterface& (*firstLine)(),
                                         VBorelineDSPServiceInterface& (*secondLine)()) noexcept;

protected:
    bool vDSPWrite() override;
    bool vDSPRead() override;

private:
    using FirstLineText = std::function<void (const VMarwenDSPServiceInterface&, const VDSPPeloraParameterID&, juce::String&)>;
    using SecondLineText = std::function<void (VBorelineDSPServiceInterface&, const VDeviceID&, const VDSPPeloraParameterID&,
                                               juce::String&)>;

    VDSPPeloraParameterID* vparameter() const;
    /** A command's text from the service of the parameter's route (empty without a
        target device, a parameter or a service for the route); `caller` names the
        step in the log line. */
    void vobtainCommandText (const char* caller, juce::String& text, const FirstLineText& firstLineText,
                             const SecondLineText& secondLineText);

    std::atomic<int32_t> subscriptionCount { 0 };
    int32_t dataType = 0;
    juce::Array<VDSPPeloraProxyListener*, juce::CriticalSection> listeners;
    juce::CriticalSection networkLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPeloraProxy)
};
