#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VDSPParameterID;

/**
    Where a module finds the value a parameter has on its device while it rebuilds
    its current values from the device: the DSP value proxies of the device layer,
    which implement this and install themselves, so that the compiler never depends
    on that layer.

    The installed source is process-wide. It is installed and removed on the message
    thread; `VcopyCurrentValue` may run on any thread.
*/
class VCurrentValueSource
{
public:
    virtual ~VCurrentValueSource() = default;

    /** Copies the current value of the parameter on the device (the value is read
        under the lock that guards it against the threads updating it). False when
        no value is held for it; nothing is created by asking. */
    virtual bool VcopyCurrentValue (uint64_t deviceID, VDSPParameterID& parameter, juce::var& value) = 0;

    /** Installs a source, or none (nullptr). */
    static void VinstallSource (VCurrentValueSource* source) noexcept;
    /** Removes the source when it is the installed one. */
    static void VremoveSource (VCurrentValueSource* source) noexcept;
    /** The installed source, or nullptr. */
    static VCurrentValueSource* VgetInstalledSource() noexcept;
};
