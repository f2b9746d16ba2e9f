#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VDeviceGenericParameterID;
class VGenericProtocolDescription;
class VLuaDeviceDriverDefinition;

/**
    What the devices of a project ask of the project that holds them: the project
    container implements it, and a device finds it up its parent chain with
    `VComponent::VgetProjectContainer<VDeviceProject>()`. Outside a project there is
    none and the devices fall back to what they can do alone. Message thread only.
*/
class VDeviceProject
{
public:
    /** The two options a first-line DSP device can run for the whole project. */
    enum OptionKind
    {
        schedulerOption = 0,
        controllerOption = 1
    };

    virtual ~VDeviceProject() = default;

    /** True when the project holds a site-manager device that runs the scheduler. */
    virtual bool VhasSchedulerSiteManager() const = 0;
    /** True when a first-line DSP device of the project has the option. */
    virtual bool VhasDSPDeviceWithOption (int kind) const = 0;
    /** Clears the option on every first-line DSP device of the project. */
    virtual void VclearDSPDeviceOption (int kind) = 0;
    /** Lets every first-line DSP device resolve its linked control devices. */
    virtual void VresolveDSPDeviceReferences() = 0;
    /** Adds a project preset for every preset number a DSP device of the project uses. */
    virtual void VsynchronizeProjectPresets() = 0;

    //==============================================================================
    // Third-party control of the devices, when the project is loaded to the devices

    /** Registers the device at `address` with its user-defined protocol in the
        generic-protocol service; `deviceParameters` (may be null) are the device's key
        attributes. False with `message` for the user when refused. Here: false, no
        service to register with. */
    virtual bool VregisterGenericProtocol (const juce::String& address, const VGenericProtocolDescription& description,
                                           const VDeviceGenericParameterID* deviceParameters, juce::String& message)
    {
        juce::ignoreUnused (address, description, deviceParameters, message);
        return false;
    }

    /** Starts a Lua driver processor for the device at `address`. False with `message`
        for the user when refused (an address that has one already among them). Here:
        false, no driver manager to register with. */
    virtual bool VregisterLuaDriverProcessor (const juce::String& address,
                                              std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                              const VDeviceGenericParameterID* parameters, juce::String& message)
    {
        juce::ignoreUnused (address, driver, parameters, message);
        return false;
    }
};
