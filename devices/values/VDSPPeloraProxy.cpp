/*
 * Reads, writes and subscribes one first-party parameter over the network, choosing the product
 * line by the parameter's processor route. A request takes the network lock, resolves the device
 * identity and the service, and sends; read results and write completion are handed to the base
 * class after the lock is released. The device is looked up on first need and cached until it is
 * cleared. The services come from process-wide pointers, where an installed override wins over the
 * application's own.
 */
#include "devices/values/VDSPPeloraProxy.h"

#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/values/VBorelineDSPServiceListener.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VMarwenDSPServiceListener.h"
#include "model/params/VDSPPeloraParameterID.h"

namespace
{
using PeloraRoute = VDSPParameterID::ProcessorRoute;

/** Whether a value goes to the first line: any of its processor types, even one
    that names no processor (refused where it is sent). */
bool visFirstLineRoute (PeloraRoute route) noexcept
{
    // Tests by exclusion, so a processor type without a request of its own also counts as first
    // line. That is why the read and the write each still need a branch that refuses such a type.
    return route != PeloraRoute::none && route != PeloraRoute::secondLineDSP;
}

std::atomic<VMarwenDSPServiceInterface*> peloraServiceOverride { nullptr };
std::atomic<VBorelineDSPServiceInterface*> peloraSecondLineServiceOverride { nullptr };
// These hold functions rather than services, so the application's service is not asked for until a
// proxy needs it.
std::atomic<VMarwenDSPServiceInterface& (*)()> peloraApplicationService { nullptr };
std::atomic<VBorelineDSPServiceInterface& (*)()> peloraApplicationSecondLineService { nullptr };

/** The service a test installed, else the application's (null before start-up). */
template <class Service>
Service* chosenService (const std::atomic<Service*>& installed, const std::atomic<Service& (*)()>& application)
{
    // Each pointer is loaded once into a local, so a change from another thread cannot come
    // between the null test and the use.
    if (auto* service = installed.load())
        return service;
    auto* get = application.load();
    return get != nullptr ? &get() : nullptr;
}
} // namespace

void VDSPPeloraProxy::VsetApplicationServices (VMarwenDSPServiceInterface& (*firstLine)(),
                                              VBorelineDSPServiceInterface& (*secondLine)()) noexcept
{
    peloraApplicationService = firstLine;
    peloraApplicationSecondLineService = secondLine;
}

// Passing null removes the override, and later look-ups go back to the application's service.
void VDSPPeloraProxy::VsetBorelineService (VBorelineDSPServiceInterface* service) noexcept
{
    peloraSecondLineServiceOverride = service;
}

VBorelineDSPServiceInterface* VDSPPeloraProxy::VgetBorelineService()
{
    return chosenService (peloraSecondLineServiceOverride, peloraApplicationSecondLineService);
}

void VDSPPeloraProxy::VsetService (VMarwenDSPServiceInterface* service) noexcept
{
    peloraServiceOverride = service;
}

VMarwenDSPServiceInterface* VDSPPeloraProxy::VgetService()
{
    return chosenService (peloraServiceOverride, peloraApplicationService);
}

VDSPPeloraProxy::VDSPPeloraProxy() = default;

VDSPPeloraProxy::~VDSPPeloraProxy() = default;

// Null both when no parameter is set and when it is of another kind; callers test for it before
// use.
VDSPPeloraParameterID* VDSPPeloraProxy::vparameter() const
{
    return dynamic_cast<VDSPPeloraParameterID*> (VgetParameterID());
}

void VDSPPeloraProxy::VinitializeDSPProxyObject (VDSPParameterID& parameter)
{
    VDSPProxy::VinitializeDSPProxyObject (parameter);
    auto* firstParty = dynamic_cast<VDSPPeloraParameterID*> (&parameter);
    if (firstParty == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPPeloraProxy->VinitializeDSPProxyObject: Invalid DSP Parameter.");
        return;
    }
    // Stores a copy of the full first-party type, which is what vparameter() casts to. The proxy
    // therefore does not depend on the caller's object after this call.
    vsetParameter (std::make_unique<VDSPPeloraParameterID> (*firstParty));
    // Called for its caching effect only. A device not found yet is no error here, since later
    // requests look again.
    VgetTargetDevice();
    // The text-based routes need this type to convert between the device's text and a var, in both
    // directions.
    dataType = VDSPProxyManager::VgetParameterDataType (firstParty->VgetModuleDefinitionName(), firstParty->VgetParamID());
}

VDeviceID* VDSPPeloraProxy::VgetTargetDevice()
{
    if (auto* cached = VDSPProxy::VgetTargetDevice())
        return cached;
    auto* parameter = vparameter();
    if (parameter == nullptr)
        return nullptr;
    // The first manager of the device families that knows this physical ID supplies the identity.
    // Only a hit is cached: a miss returns null and the next call searches again, so a device that
    // turns up later is still found.
    const auto key = parameter->VgetDevicePhysicalID();
    for (auto* manager : VDeviceFamilies::VfindProxyManagers (deviceFamilies))
        if (auto* device = manager->VgetDeviceIdentity (key))
        {
            VsetTargetDevice (device);
            return device;
        }
    return nullptr;
}

void VDSPPeloraProxy::VclearTargetDevice()
{
    // Requests use the identity under the network lock; waiting for it here means
    // no request still reads an identity whose device proxy is about to go.
    const juce::ScopedLock sl (networkLock);
    VDSPProxy::VclearTargetDevice();
}

// The paths come from the caller, so one message can cover more than this proxy's own parameter.
// The subscription count stays as it is and no proxy listener is told. False means that the device
// or the service was not there, or that the service reported failure.
bool VDSPPeloraProxy::VsendUnsubscription (const juce::StringArray& paths)
{
    const juce::ScopedLock sl (networkLock);
    auto* device = VgetTargetDevice();
    auto* service = VgetService();
    return device != nullptr && service != nullptr && service->VsendDSPUnsubscriptionMessage (device, paths);
}

bool VDSPPeloraProxy::VisSubscribable (const VDSPParameterID& parameter)
{
    auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (&parameter);
    // All conditions must hold: a first-party parameter, a first-line route, and module type 1 or
    // 9. A second-line parameter of module type 1 is therefore still refused.
    return firstParty != nullptr && visFirstLineRoute (firstParty->VgetProcessorRoute())
           && (firstParty->VgetModuleType() == 1 || firstParty->VgetModuleType() == 9);
}

bool VDSPPeloraProxy::VisSubscribable() const
{
    auto* parameter = VgetParameterID();
    return parameter != nullptr && VisSubscribable (*parameter);
}

juce::String VDSPPeloraProxy::VgetParameterPath() const
{
    auto* parameter = vparameter();
    return parameter != nullptr ? parameter->VgetParameterPath() : juce::String();
}

void VDSPPeloraProxy::VaddProxyListener (VDSPPeloraProxyListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VDSPPeloraProxy::VremoveProxyListener (VDSPPeloraProxyListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void VDSPPeloraProxy::VobtainDSPReadCommandString (juce::String& text)
{
    // Only the two text builders differ between reading and writing; the shared helper does the
    // checks, takes the lock and runs the one that fits the route.
    vobtainCommandText ("VobtainDSPReadCommandString", text,
                        [] (const VMarwenDSPServiceInterface& firstLine, const VDSPPeloraParameterID& parameter, juce::String& t)
                        { firstLine.VobtainDSPReadCommandText (parameter.VgetParameterPath(), t); },
                        [] (VBorelineDSPServiceInterface& secondLine, const VDeviceID& device, const VDSPPeloraParameterID& parameter,
                            juce::String& t) { secondLine.VobtainDSPReadCommandString (&device, &parameter, t); });
}

void VDSPPeloraProxy::VobtainDSPWriteCommandString (const juce::var& value, juce::String& text)
{
    // Converted once for both product lines. The fraction is dropped, so a value of 2.7 is shown
    // as 2.
    const auto number = (int32_t) (int) value;
    vobtainCommandText ("VobtainDSPWriteCommandString", text,
                        [number] (const VMarwenDSPServiceInterface& firstLine, const VDSPPeloraParameterID& parameter, juce::String& t)
                        { firstLine.VobtainDSPWriteCommandText (parameter.VgetParameterPath(), number, t); },
                        [number] (VBorelineDSPServiceInterface& secondLine, const VDeviceID& device,
                                  const VDSPPeloraParameterID& parameter, juce::String& t)
                        { secondLine.VobtainDSPWriteCommandString (&device, &parameter, number, t); });
}

void VDSPPeloraProxy::vobtainCommandText (const char* caller, juce::String& text, const FirstLineText& firstLineText,
                                          const SecondLineText& secondLineText)
{
    // Held until the text is built, because the second-line builder gets the device identity and
    // VclearTargetDevice waits on this same lock.
    const juce::ScopedLock sl (networkLock);
    auto* parameter = vparameter();
    auto* device = VgetTargetDevice();
    if (parameter == nullptr || device == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String ("VDSPPeloraProxy->") + caller + ": Null device ID object or Null parameter ID.");
        text.clear();
        return;
    }
    const auto route = parameter->VgetProcessorRoute();
    auto* firstLine = VgetService();
    auto* secondLine = VgetBorelineService();
    // A route without a service falls to the last branch, which empties the text so that the
    // caller does not keep an older one.
    if (visFirstLineRoute (route) && firstLine != nullptr)
        firstLineText (*firstLine, *parameter, text);
    else if (route == PeloraRoute::secondLineDSP && secondLine != nullptr)
        secondLineText (*secondLine, *device, *parameter, text);
    else
        text.clear();
}

// Counts the users of the subscription and acts only on the first and the last. Calls of on, on,
// off, off take the count through 1, 2, 1, 0; only the first and fourth send a message and tell
// the listeners.
void VDSPPeloraProxy::VenableProxyMeterReading (bool on)
{
    // Also guarantees that vparameter() below is not null, as only a first-party parameter passes
    // this test.
    if (! VisSubscribable())
        return;
    auto* parameter = vparameter();
    const auto path = parameter->VgetParameterPath();
    if (on)
    {
        if (subscriptionCount.load() > 0)
        {
            ++subscriptionCount;
            return;
        }
        subscriptionCount = 1;
    }
    else
    {
        // Only a count of 1 goes on to unsubscribe. A higher one just drops by one, and an extra
        // off at 0 changes nothing, so the count does not go negative.
        if (subscriptionCount.load() != 1)
        {
            if (subscriptionCount.load() > 0)
                --subscriptionCount;
            return;
        }
        subscriptionCount = 0;
    }

    {
        // The lock covers only the sending and is released before the listeners are called.
        const juce::ScopedLock sl (networkLock);
        auto* device = VgetTargetDevice();
        auto* service = VgetService();
        if (device != nullptr && service != nullptr)
        {
            if (on)
                service->VsendDSPSubscriptionMessage (device, juce::StringArray (path));
            else
                service->VsendDSPUnsubscriptionMessage (device, juce::StringArray (path));
        }
    }
    const auto deviceKey = parameter->VgetDevicePhysicalID();
    // Calling from a copy lets a listener add or remove itself in its callback without disturbing
    // the loop, and the list's lock is not held meanwhile.
    juce::Array<VDSPPeloraProxyListener*> copy;
    {
        const juce::ScopedLock sl (listeners.getLock());
        copy.addArray (listeners);
    }
    for (auto* listener : copy)
        listener->VDSPSubscriptionStateChangedHandler (deviceKey, path, on);
}

//==============================================================================
bool VDSPPeloraProxy::vDSPRead()
{
    // Declared outside the locked block because the result is handed on after the lock is
    // released.
    juce::var readValue;
    {
        // Stays locked for the whole request, so the device identity in use cannot be cleared
        // before the answer is in.
        const juce::ScopedLock sl (networkLock);
        auto* parameter = vparameter();
        auto* device = VgetTargetDevice();
        if (parameter == nullptr || device == nullptr)
        {
            VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Null device ID object or Null parameter ID.");
            return false;
        }
        auto* service = VgetService();
        const auto route = parameter->VgetProcessorRoute();
        if (route == PeloraRoute::secondLineDSP)
        {
            // The read writes the device's answer into the parameter it is given: a
            // copy, so the proxy keeps the identifier it is filed under.
            VDSPPeloraParameterID asked (*parameter);
            int32_t number = 0;
            auto* secondLine = VgetBorelineService();
            if (secondLine == nullptr || ! secondLine->VsendDSPReadCommand (device, &asked, number))
            {
                VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Error sending Boreline DSP read command");
                return false;
            }
            readValue = number;
        }
        // The service is tested for null inside the first-line cases only, so a second-line read
        // works without a first-line service.
        if (visFirstLineRoute (route))
        {
            const auto path = parameter->VgetParameterPath();
            const auto key = parameter->VgetParameterKey();
            switch (route)
            {
                case PeloraRoute::firstLineDSP:
                {
                    int32_t number = 0;
                    if (service == nullptr || ! service->VsendDSPRead (device, path, key, number))
                    {
                        VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Error sending Marwen DSP read command");
                        return false;
                    }
                    readValue = number;
                    break;
                }
                case PeloraRoute::firstLineCTL:
                // Both processor types use the same text request and differ only in the message
                // logged on failure.
                case PeloraRoute::firstLineDSPBin:
                {
                    juce::String text;
                    if (service == nullptr || ! service->VsendCTLRead (device, path, key, text))
                    {
                        VUtility::VlogMessage (1, route == PeloraRoute::firstLineCTL
                                                      ? "VDSPPeloraProxy->vDSPRead: Error sending Marwen CLT read command"
                                                      : "VDSPPeloraProxy->vDSPRead: Error sending Marwen DSP_BIN read command");
                        return false;
                    }
                    // The answer is text here, so the parameter's data type decides which kind of
                    // var it becomes.
                    readValue = VUtility::VconvertStringToVar (dataType, text);
                    break;
                }
                // Reached by processor types that visFirstLineRoute lets through but that have no
                // request of their own.
                default:
                    VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Invalid processor type. Operation aborted!");
                    return false;
            }
        }
    }
    vcompleteRead (readValue, true);
    return true;
}

bool VDSPPeloraProxy::vDSPWrite()
{
    // The wait comes before the value is taken, so what gets sent is the value pending when the
    // wait ends, not the one pending when it began.
    vwaitForSendSlot();
    juce::var pending;
    // Nothing pending counts as success: there is nothing to send, and the device is not even
    // looked up.
    if (! vtakePendingValue (pending))
        return true;
    {
        const juce::ScopedLock sl (networkLock);
        auto* parameter = vparameter();
        auto* device = VgetTargetDevice();
        if (parameter == nullptr || device == nullptr)
        {
            VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Null device ID object or Null parameter ID.");
            return false;
        }
        auto* service = VgetService();
        const auto route = parameter->VgetProcessorRoute();
        if (route == PeloraRoute::secondLineDSP)
        {
            auto* secondLine = VgetBorelineService();
            // The second line takes whole 32-bit numbers only, so a pending 2.7 is sent as 2.
            if (secondLine == nullptr || ! secondLine->VsendDSPWriteCommand (device, parameter, (int32_t) (int) pending))
            {
                VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Error sending Boreline DSP write command");
                return false;
            }
        }
        if (visFirstLineRoute (route))
        {
            const auto path = parameter->VgetParameterPath();
            if (route == PeloraRoute::firstLineDSP)
            {
                if (service == nullptr || ! service->VsendDSPWrite (device, path, (int32_t) (int) pending))
                {
                    VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Error sending Marwen DSP write command");
                    return false;
                }
            }
            else if (route == PeloraRoute::firstLineCTL || route == PeloraRoute::firstLineDSPBin)
            {
                // The reverse of the text read: the same data type turns the pending value into
                // the text that is sent.
                if (service == nullptr
                    || ! service->VsendCTLWrite (device, path, VUtility::VconvertVarToString (dataType, pending)))
                {
                    VUtility::VlogMessage (1, route == PeloraRoute::firstLineCTL ? "VDSPPeloraProxy->vDSPWrite: Error sending Marwen CLT write command"
                                                        : "VDSPPeloraProxy->vDSPWrite: Error sending Marwen DSP_BIN write command");
                    return false;
                }
            }
            else
            {
                VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Invalid processor type. Operation aborted!");
                return false;
            }
        }
    }
    // Reached only when no send has failed, since each failure returns earlier. The network lock
    // is already free, so finishing the write does not hold up other requests or
    // VclearTargetDevice.
    vpauseAndFinishWrite();
    return true;
}
