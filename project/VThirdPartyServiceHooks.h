#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class VDeviceGenericParameterID;
class VGenericProtocolDescription;
class VLuaDeviceDriverDefinition;

/**
    How the project reaches the third-party services: the generic-protocol service and
    the Lua driver processors live in higher layers, which install their operations
    here at start-up. The devices of a project register their protocol or driver for
    their control address when the project is loaded to the devices; the project stops
    the services when it leaves the online state. An empty stop hook does nothing; an
    empty registration hook refuses (the service is not running).
    Message thread only.
*/
struct VThirdPartyServiceHooks
{
    /** Registers a device address with a user-defined protocol (the description
        outlives the registration until the service stops); false with a message for
        the user when refused. */
    using GenericRegistration = std::function<bool (const juce::String& address, const VGenericProtocolDescription& description,
                                                    const VDeviceGenericParameterID* deviceParameters, juce::String& message)>;
    /** Starts a Lua driver processor for a device address; false with a message for
        the user when refused. */
    using LuaRegistration = std::function<bool (const juce::String& address, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                                const VDeviceGenericParameterID* parameters, juce::String& message)>;

    GenericRegistration registerGenericProtocol;
    std::function<void()> stopGenericProtocolService;
    LuaRegistration registerLuaDriverProcessor;
    std::function<void()> unregisterAllLuaDriverProcessors;

    /** The process's hooks. */
    static VThirdPartyServiceHooks& get()
    {
        static VThirdPartyServiceHooks hooks;
        return hooks;
    }
};
