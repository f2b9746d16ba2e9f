/*
 * Carries one DSP parameter's reads, writes and metering to one of two device services, chosen by
 * the parameter's processor route. Initialization stores a copy of the parameter; the operations
 * that reach a device then take networkLock, resolve the target device from the parameter's
 * physical ID and pick the service. Reads and writes finish through vcompleteRead and
 * vpauseAndFinishWrite once that lock is released. Metering counts its users, so the device is
 * addressed only for the first one in and the last one out, and the listeners are told of the same
 * two changes.
 */
#include "devices/values/VDSPPeloraProxy.h"

#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/marwen/VMarwenService.h"
#include "model/params/VDSPPeloraParameterID.h"

namespace
{
using PeloraRoute = VDSPParameterID::ProcessorRoute;

/** Whether a value goes to the first line: any of its processor types, even one
    that names no processor (refused where it is sent). */
bool visFirstLineRoute (PeloraRoute route) noexcept
{
    // This is a test by exclusion: a route added to the enum counts as first line until it is
    // excluded here, and then ends in the "Invalid processor type" branches of vDSPRead and
    // vDSPWrite unless they handle it.
    return route != PeloraRoute::none && route != PeloraRoute::secondLineDSP;
}

constexpr int peloraSetStringCommand = 10; // "SetStr"
// Null means that the shared instance is used. The pointer is atomic so that it can be swapped on
// one thread while another looks the service up; it does not own the service, so whoever sets it
// keeps the service alive and sets null before destroying it.
std::atomic<VMarwenService*> peloraServiceOverride { nullptr };
std::atomic<VBorelineService*> peloraSecondLineServiceOverride { nullptr };
} // namespace

void VDSPPeloraProxy::VsetBorelineService (VBorelineService* service) noexcept
{
    peloraSecondLineServiceOverride = service;
}

VBorelineService& VDSPPeloraProxy::VgetBorelineService()
{
    // The override is loaded once into a local, so the pointer tested is the pointer used even if
    // the override is reset in between.
    if (auto* service = peloraSecondLineServiceOverride.load())
        return *service;
    return VBorelineService::VgetInstance();
}

void VDSPPeloraProxy::VsetService (VMarwenService* service) noexcept
{
    peloraServiceOverride = service;
}

VMarwenService& VDSPPeloraProxy::VgetService()
{
    if (auto* service = peloraServiceOverride.load())
        return *service;
    return VMarwenService::VgetInstance();
}

VDSPPeloraProxy::VDSPPeloraProxy() = default;

VDSPPeloraProxy::~VDSPPeloraProxy() = default;

VDSPPeloraParameterID* VDSPPeloraProxy::vparameter() const
{
    // The result is null both when no parameter is set and when it is of another kind, so callers
    // need a single test for the two cases.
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
    // The stored parameter has the derived type, which vparameter() needs for its cast to succeed.
    // It must be in place before the next line, because the device lookup takes its key from it.
    vsetParameter (std::make_unique<VDSPPeloraParameterID> (*firstParty));
    // Called for its side effect: a device that is already known gets cached now. If none is
    // found, nothing is cached and the next call looks again.
    VgetTargetDevice();
    // The text routes need this type in both directions: vDSPRead turns the answer into a value
    // with it, and vDSPWrite turns the value back into text.
    dataType = VDSPProxyManager::VgetParameterDataType (firstParty->VgetModuleDefinitionName(), firstParty->VgetParamID());
}

VDeviceID* VDSPPeloraProxy::VgetTargetDevice()
{
    // A cached identity is returned without asking the managers, so a device that goes away must
    // be dropped through VclearTargetDevice.
    if (auto* cached = VDSPProxy::VgetTargetDevice())
        return cached;
    auto* parameter = vparameter();
    if (parameter == nullptr)
        return nullptr;
    const auto key = parameter->VgetDevicePhysicalID();
    VDeviceID* device = nullptr;
    // The second line's manager is asked first and the first line's only after a null, so an
    // identity known to both under the same key comes from the second line. A manager that does
    // not exist is skipped.
    if (auto* second = VBorelineDeviceProxyManager::VfindInstance())
        device = second->VgetDeviceIdentity (key);
    if (device == nullptr)
        if (auto* first = VMarwenDeviceProxyManager::VfindInstance())
            device = first->VgetDeviceIdentity (key);
    if (device != nullptr)
        VsetTargetDevice (device);
    return device;
}

void VDSPPeloraProxy::VclearTargetDevice()
{
    // Requests use the identity under the network lock; waiting for it here means
    // no request still reads an identity whose device proxy is about to go.
    const juce::ScopedLock sl (networkLock);
    VDSPProxy::VclearTargetDevice();
}

bool VDSPPeloraProxy::VsendUnsubscription (const juce::StringArray& paths)
{
    // Only sends the message: subscriptionCount stays as it is and no listener is called, unlike
    // switching off through VenableProxyMeterReading.
    const juce::ScopedLock sl (networkLock);
    auto* device = VgetTargetDevice();
    return device != nullptr && VgetService().VsendDSPUnsubscriptionMessage (device, paths);
}

bool VDSPPeloraProxy::VisSubscribable (const VDSPParameterID& parameter)
{
    // Both conditions must hold: a firstLineDSP parameter with module type 9 passes, while a
    // secondLineDSP one with module type 9 does not. A parameter of another class fails the cast
    // and gives false.
    auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (&parameter);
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
    // A listener added twice is kept once, so a single removal takes it out completely.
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
    const juce::ScopedLock sl (networkLock);
    auto* parameter = vparameter();
    auto* device = VgetTargetDevice();
    if (parameter == nullptr || device == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPPeloraProxy->VobtainDSPReadCommandString: Null device ID object or Null parameter ID.");
        // The text is cleared on each path that builds no command, so the caller never mistakes
        // its old contents for one.
        text.clear();
        return;
    }
    const auto route = parameter->VgetProcessorRoute();
    // The first line's command is built from the path alone by a static function, so no service
    // instance is involved; the second line's also needs the device and the parameter. Route none
    // gives empty text.
    if (visFirstLineRoute (route))
        VMarwenService::VobtainDSPReadCommandString (parameter->VgetParameterPath(), text);
    else if (route == PeloraRoute::secondLineDSP)
        VgetBorelineService().VobtainDSPReadCommandString (device, parameter, text);
    else
        text.clear();
}

void VDSPPeloraProxy::VobtainDSPWriteCommandString (const juce::var& value, juce::String& text)
{
    const juce::ScopedLock sl (networkLock);
    auto* parameter = vparameter();
    auto* device = VgetTargetDevice();
    if (parameter == nullptr || device == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPPeloraProxy->VobtainDSPWriteCommandString: Null device ID object or Null parameter ID.");
        text.clear();
        return;
    }
    const auto route = parameter->VgetProcessorRoute();
    // Both lines take a whole number here, so a fractional value loses its fraction: 2.7 goes out
    // as 2.
    if (visFirstLineRoute (route))
        VMarwenService::VobtainDSPWriteCommandString (parameter->VgetParameterPath(), (int32_t) (int) value, text);
    else if (route == PeloraRoute::secondLineDSP)
        VgetBorelineService().VobtainDSPWriteCommandString (device, parameter, (int32_t) (int) value, text);
    else
        text.clear();
}

void VDSPPeloraProxy::VenableProxyMeterReading (bool on)
{
    if (! VisSubscribable())
        return;
    // This needs no null test: VisSubscribable() has just returned true, which requires a
    // parameter of this very class.
    auto* parameter = vparameter();
    const auto path = parameter->VgetParameterPath();
    if (on)
    {
        // On, on, off, off takes the count through 1, 2, 1, 0. Only the first and the last of
        // these calls get past this block to the message and the listeners.
        if (subscriptionCount.load() > 0)
        {
            ++subscriptionCount;
            return;
        }
        subscriptionCount = 1;
    }
    else
    {
        // An off with the count at 0 returns here without changing it, so a surplus off cannot
        // push the count below zero and swallow a later on.
        if (subscriptionCount.load() != 1)
        {
            if (subscriptionCount.load() > 0)
                --subscriptionCount;
            return;
        }
        subscriptionCount = 0;
    }

    {
        const juce::ScopedLock sl (networkLock);
        // The count has already moved, and the listeners below are told whether or not a device
        // was there to receive the message.
        if (auto* device = VgetTargetDevice())
        {
            auto& service = VgetService();
            if (on)
                service.VsendDSPSubscriptionMessage (device, juce::StringArray (path));
            else
                service.VsendDSPUnsubscriptionMessage (device, juce::StringArray (path));
        }
    }
    const auto deviceKey = parameter->VgetDevicePhysicalID();
    juce::Array<VDSPPeloraProxyListener*> copy;
    {
        // The listeners are called from a copy and outside the array's lock, so a handler may add
        // or remove listeners. Such a change counts from the next notification on, which means
        // that a listener removed during this one can still be called.
        const juce::ScopedLock sl (listeners.getLock());
        copy.addArray (listeners);
    }
    for (auto* listener : copy)
        listener->VDSPSubscriptionStateChangedHandler (deviceKey, path, on);
}

//==============================================================================
bool VDSPPeloraProxy::vDSPRead()
{
    juce::var readValue;
    {
        // The lock covers the whole request, including the wait for the answer, and ends before
        // vcompleteRead.
        const juce::ScopedLock sl (networkLock);
        auto* parameter = vparameter();
        auto* device = VgetTargetDevice();
        if (parameter == nullptr || device == nullptr)
        {
            VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Null device ID object or Null parameter ID.");
            return false;
        }
        auto& service = VgetService();
        const auto route = parameter->VgetProcessorRoute();
        if (route == PeloraRoute::secondLineDSP)
        {
            // The read writes the device's answer into the parameter it is given: a
            // copy, so the proxy keeps the identifier it is filed under.
            VDSPPeloraParameterID asked (*parameter);
            int32_t number = 0;
            if (! VgetBorelineService().VsendDSPReadCommand (device, &asked, number))
            {
                VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Error sending Boreline DSP read command");
                return false;
            }
            readValue = number;
        }
        if (visFirstLineRoute (route))
        {
            const auto path = parameter->VgetParameterPath();
            const auto key = parameter->VgetParameterKey();
            switch (route)
            {
                case PeloraRoute::firstLineDSP:
                {
                    int32_t number = 0;
                    if (! service.VsendDSPRead (device, path, key, number))
                    {
                        VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPRead: Error sending Marwen DSP read command");
                        return false;
                    }
                    readValue = number;
                    break;
                }
                case PeloraRoute::firstLineCTL:
                case PeloraRoute::firstLineDSPBin:
                {
                    juce::String text;
                    if (! service.VsendCTLRead (device, path, key, text))
                    {
                        VUtility::VlogMessage (1, route == PeloraRoute::firstLineCTL
                                                      ? "VDSPPeloraProxy->vDSPRead: Error sending Marwen CLT read command"
                                                      : "VDSPPeloraProxy->vDSPRead: Error sending Marwen DSP_BIN read command");
                        return false;
                    }
                    // These two routes answer in text, which becomes a value of the type found at
                    // initialization; the firstLineDSP route delivers a number directly.
                    readValue = VUtility::VconvertStringToVar (dataType, text);
                    break;
                }
                // A first-line route that names no processor ends here, before anything is sent.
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
    vwaitForSendSlot();
    juce::var pending;
    // The value is fetched only after the wait for the slot. Having none pending counts as
    // success, and the device is not contacted.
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
        auto& service = VgetService();
        const auto route = parameter->VgetProcessorRoute();
        if (route == PeloraRoute::secondLineDSP)
        {
            if (! VgetBorelineService().VsendDSPWriteCommand (device, parameter, (int32_t) (int) pending))
            {
                VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Error sending Boreline DSP write command");
                return false;
            }
        }
        if (visFirstLineRoute (route))
        {
            const auto path = parameter->VgetParameterPath();
            // This route sends the value as the decimal text of a whole number, so 2.7 becomes
            // "2". The two text routes below keep the form that dataType gives it.
            if (route == PeloraRoute::firstLineDSP)
            {
                if (! service.VsendTCPCommand (device, path, juce::String ((int) pending)))
                {
                    VUtility::VlogMessage (1, "VDSPPeloraProxy->vDSPWrite: Error sending Marwen DSP write command");
                    return false;
                }
            }
            else if (route == PeloraRoute::firstLineCTL || route == PeloraRoute::firstLineDSPBin)
            {
                if (! service.VsendTCPStringCommand (device, peloraSetStringCommand, path,
                                                     VUtility::VconvertVarToString (dataType, pending)))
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
    // Each failed send has returned before this point. The lock is already released, so
    // VclearTargetDevice and other requests are not held up by what happens here.
    vpauseAndFinishWrite();
    return true;
}
