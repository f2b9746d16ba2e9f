#pragma once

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
};
