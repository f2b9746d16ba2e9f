/*
 * Turns a device's identity into a proxy of the class its model's definition names, or into null
 * when no proxy could serve it. A caller looks the definition up by model name and passes the
 * shared handle on; the creation step then checks the definition, picks the proxy type, fills the
 * new identity and builds the proxy. The refusals for the model, the platform and the line are
 * logged through repeated lines, so a device announcing itself again and again does not flood the
 * log.
 */
#include "devices/frame/VLineProxyMaker.h"

#include "core/VLog.h"
#include "devices/frame/VDeviceFamilies.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"

namespace
{
/** Object types of the device proxy classes. */
constexpr int32_t firstDeviceProxyType = 300000;
// Both ends belong to the range: 300016 is accepted, 300017 refused.
constexpr int32_t lastDeviceProxyType = 300016;
} // namespace

// The clock must be callable: the repeated lines' lambdas call it through this object, and an
// empty std::function throws when called.
VLineProxyMaker::VLineProxyMaker (const char* className, Clock clock)
    : makerClassName (className), makerClock (std::move (clock))
{
}

VSharedDefinition VLineProxyMaker::vfindDeviceDefinition (const juce::String& modelName)
{
    // An empty name gives a null handle without asking the library; vdeviceDefinitionOf later logs
    // that null as an unknown model.
    if (modelName.isEmpty())
        return {};
    auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (modelName);
    if (definition == nullptr || definition->VasFirstLineDeviceDefinition() == nullptr)
        return {};
    return definition;
}

// Owns the identity from the call on: both refusals delete it, so a caller must not touch it after
// a null.
VDeviceProxy* VLineProxyMaker::vcreateProxyObject (int32_t objectType, VDeviceID* identity)
{
    // Only proxy classes take an identity as their context: any other type would read
    // the identity as something else.
    if (objectType < firstDeviceProxyType || objectType > lastDeviceProxyType)
    {
        VUtility::VlogMessageString (1, "VDeviceProxyManager: object type " + juce::String (objectType)
                                            + " is no device proxy type. Proxy object NOT created!");
        delete identity;
        return nullptr;
    }
    auto* object = VBaseObject::VcreateObject (objectType, nullptr, identity);
    if (object == nullptr)
    {
        delete identity;
        return nullptr;
    }
    auto* proxy = dynamic_cast<VDeviceProxy*> (object);
    jassert (proxy != nullptr);
    return proxy;
}

void VLineProxyMaker::vlogUnknownModel (const VDeviceID& identity) const
{
    unknownModelLine.Vlog (makerClassName + "::VDeviceInfoReceived: Unknown device model proxy object NOT created! Device Name=\""
                           + identity.VgetDeviceName() + "\" device Model \"" + identity.VgetModelName() + "\"");
}

bool VLineProxyMaker::vrefusesPlatformProxy (int32_t proxyType, const VDeviceID& identity) const
{
    // A type that belongs to no known kind passes here; vcreateProxyObject still refuses it if it
    // is outside the proxy range.
    const auto* kind = VDeviceFamilies::VfindKindByProxyType (proxyType);
    if (kind == nullptr || kind->family != VDeviceFamily::platform)
        return false;
    platformModelLine.Vlog (makerClassName + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                            + "\" is a Grenmoor device. Proxy object NOT created!");
    return true;
}

const VMarwenDeviceDefinition* VLineProxyMaker::vdeviceDefinitionOf (const VSharedDefinition& shared,
                                                                        const VDeviceID& identity) const
{
    auto* definition = shared != nullptr ? shared->VasFirstLineDeviceDefinition() : nullptr;
    if (definition == nullptr)
        vlogUnknownModel (identity);
    return definition;
}

VDeviceProxy* VLineProxyMaker::vcreateLineProxy (const VDeviceID& identity, const VSharedDefinition& shared,
                                                     std::unique_ptr<VDeviceID> newIdentity,
                                                     const std::function<void (const VMarwenDeviceDefinition&)>& prepare,
                                                     const std::function<void (VDeviceProxy&)>& equip)
{
    const auto* definition = vdeviceDefinitionOf (shared, identity);
    if (definition == nullptr)
        return nullptr;
    // The platform check takes the mapped type, not the defined one, so a line that substitutes
    // its own kind is judged by what is really made.
    const auto proxyType = vproxyTypeFor (definition->VgetProxyID());
    if (vrefusesPlatformProxy (proxyType, identity))
        return nullptr;

    // The copy comes first, so what prepare sets is not overwritten by it. The new identity must
    // not be null.
    newIdentity->VcopyFrom (identity, false);
    if (prepare)
        prepare (*definition);
    auto* proxy = vcreateProxyObject (proxyType, newIdentity.release());
    if (proxy == nullptr)
        return nullptr;
    // Only the finished proxy can tell this, so a refusal here has to release an object already
    // made.
    if (! proxy->VholdsIdentityOfItsKind())
    {
        otherLineModelLine.Vlog (makerClassName + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                                 + "\" is reached through another line. Proxy object NOT created!");
        VBaseProxy::VreleaseProxy (proxy);
        return nullptr;
    }
    // Whatever the proxy needs before anything (the definition's cache load
    // included) can start a request goes in first.
    if (equip)
        equip (*proxy);
    // A proxy without this capability is returned with no definition set.
    if (proxy->VhasCapability (VDeviceCapability::lineProtocol))
        proxy->VsetDeviceDefinitionCache (shared);
    return proxy;
}
