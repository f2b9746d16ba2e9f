#pragma once

#include "core/VRepeatedLogLine.h"
#include "devices/frame/VDeviceProxy.h"
#include "model/definitions/VObjectDefinition.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

class VMarwenDeviceDefinition;

/**
    How a proxy manager makes a device's proxy from its identity: the definition of
    its model, the proxy class that definition names, and the refusals of what no
    proxy could serve (a model without a definition, one of the processor platform,
    one reached through another line). A device repeats its announcement, and a
    stranger can repeat it without end: each refusal is a repeated line.
*/
class VLineProxyMaker
{
public:
    /** Milliseconds of the owner's clock (the repeated lines' gaps). */
    using Clock = std::function<int64_t()>;

protected:
    /** `className` begins the lines. */
    VLineProxyMaker (const char* className, Clock clock);
    virtual ~VLineProxyMaker() = default;

    /** The device definition of a model name when it is a device definition. */
    static VSharedDefinition vfindDeviceDefinition (const juce::String& modelName);
    /** Creates a proxy of the object type with the identity (taken over); null when
        the type is not a device proxy type or has no class yet. */
    static VDeviceProxy* vcreateProxyObject (int32_t objectType, VDeviceID* identity);
    /** "<Class>::VDeviceInfoReceived: Unknown device model proxy object NOT created! ..." */
    void vlogUnknownModel (const VDeviceID& identity) const;
    /** True (logged) when a product line's model names the proxy type of the
        processor platform, which speaks HTTP and could not talk to such a device. */
    bool vrefusesPlatformProxy (int32_t proxyType, const VDeviceID& identity) const;
    /** The proxy type the manager makes for a model whose definition names
        `definedType`: that type here; a line whose devices one class serves through
        the other line makes its own kind instead. */
    virtual int32_t vproxyTypeFor (int32_t definedType) const { return definedType; }
    /** The device definition held by `shared`, or null (logged as an unknown model). */
    const VMarwenDeviceDefinition* vdeviceDefinitionOf (const VSharedDefinition& shared, const VDeviceID& identity) const;
    /** A product line's proxy: the class the definition names (`vproxyTypeFor`),
        made with `newIdentity` (empty, of the family's class) as a copy of `identity`.
        `prepare` completes the new identity, `equip` the proxy before it takes its
        definition. Null (logged) for an unknown model, a platform proxy class or a
        class that sends with another line's identity, which could reach nothing. */
    VDeviceProxy* vcreateLineProxy (const VDeviceID& identity, const VSharedDefinition& shared,
                                    std::unique_ptr<VDeviceID> newIdentity,
                                    const std::function<void (const VMarwenDeviceDefinition&)>& prepare = {},
                                    const std::function<void (VDeviceProxy&)>& equip = {});

private:
    const juce::String makerClassName;
    const Clock makerClock;
    /** The lines of device information that makes no proxy, which a device repeats at
        each announcement: repeated lines on the owner's clock. */
    mutable VRepeatedLogLine unknownModelLine { 1, [this] { return makerClock(); } };
    mutable VRepeatedLogLine platformModelLine { 1, [this] { return makerClock(); } };
    VRepeatedLogLine otherLineModelLine { 1, [this] { return makerClock(); } };

    JUCE_DECLARE_NON_COPYABLE (VLineProxyMaker)
};
