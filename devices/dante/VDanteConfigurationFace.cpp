/*
 * Gives callers one access point to the Dante configuration, whether or not a Dante layer is
 * present. A process-wide pointer holds the installed object, and Vget returns that object or,
 * without one, a built-in stand-by of the base class. The entries defined here are the behaviour
 * of that stand-by: nearly all of them log that the device cannot be found and change nothing.
 * Installation should therefore come before the first call that is meant to reach a device, since
 * earlier calls are not kept or repeated.
 */
#include "devices/dante/VDanteConfigurationFace.h"

#include "core/VLog.h"

#include <atomic>

namespace
{
// A static inside a function is created at first use, so the pointer is ready even when another
// file's static initialiser asks for it. It is atomic because installing and reading may happen on
// different threads.
std::atomic<VDanteConfigurationFace*>& installedDanteConfiguration()
{
    static std::atomic<VDanteConfigurationFace*> installed { nullptr };
    return installed;
}

/** The entry's line for a device the Dante layer does not know. */
void danteConfigurationNotFound (const char* entry, const char* text, const juce::String& deviceName,
                                 const juce::String& tail = {})
{
    // The sampling-rate entry for a device named Amp1 gives "VDanteBase::VconfigSamplingRate:
    // Cannot obtain destination device :Amp1".
    VUtility::VlogMessageString (1, juce::String ("VDanteBase::") + entry + text + deviceName + tail);
}

// Both texts start with a colon because they directly follow the entry name. The entries up to the
// receive channel name use the first, those from the clear entry on use the second.
constexpr const char* danteDeviceNotFound = ": Cannot obtain dante device:";
constexpr const char* danteDestinationNotFound = ": Cannot obtain destination device :";
} // namespace

// Never yields null, so callers need no check. The pointer is loaded once into a local: with two
// loads, an uninstall in between could pass the test and then dereference null. The reference does
// not keep the object alive, so its owner must make sure that nobody still uses it before
// destroying it.
VDanteConfigurationFace& VDanteConfigurationFace::Vget()
{
    static VDanteConfigurationFace absent;
    auto* face = installedDanteConfiguration().load();
    return face != nullptr ? *face : absent;
}

// Takes no ownership: a former object is replaced, not deleted, and the new one must stay alive
// while installed. Passing null brings the stand-by back.
void VDanteConfigurationFace::Vinstall (VDanteConfigurationFace* face)
{
    installedDanteConfiguration() = face;
}

// Unlike Vget this returns null when nothing is installed, which lets a caller tell a real layer
// from the stand-by.
VDanteConfigurationFace* VDanteConfigurationFace::VgetInstalled()
{
    return installedDanteConfiguration().load();
}

//==============================================================================
// Without a Dante layer no device is known: each entry writes that line only.

void VDanteConfigurationFace::VconfigSetDeviceName (const juce::String& deviceName, const juce::String&)
{
    // The new name is not logged, only the device it was meant for; the other entries drop their
    // values in the same way, except where a channel number is added.
    danteConfigurationNotFound ("VconfigSetDeviceName", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int, bool)
{
    danteConfigurationNotFound ("VconfigSetDeviceTransmitChannelEnable", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int, bool)
{
    danteConfigurationNotFound ("VconfigSetDeviceTransmitChannelMute", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int, bool)
{
    danteConfigurationNotFound ("VconfigSetDeviceReceiveChannelMute", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int,
                                                                    const juce::String&, const juce::String&)
{
    danteConfigurationNotFound ("VconfigSetDeviceTransmitChannelLabel", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int, const juce::String&)
{
    // The layer's line for this entry names the clear entry.
    danteConfigurationNotFound ("VconfigClearDeviceReceiveChannel", danteDeviceNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel)
{
    // The channel goes into the tail, as either of the two may be the unknown part: for channel 3
    // the line ends in "Amp1 Or Channel Number:3".
    danteConfigurationNotFound ("VconfigClearDeviceReceiveChannel", danteDestinationNotFound, deviceName,
                                " Or Channel Number:" + juce::String (channel));
}

void VDanteConfigurationFace::VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel,
                                                                  const juce::String&, const juce::String&)
{
    // Same tail as the clear entry; the two remaining texts do not appear in the log.
    danteConfigurationNotFound ("VconfigConnectDeviceReceiveChannel", danteDestinationNotFound, deviceName,
                                " Or Channel Number:" + juce::String (channel));
}

void VDanteConfigurationFace::VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t, uint32_t,
                                                               uint32_t, uint32_t)
{
    danteConfigurationNotFound ("VconfigDeviceUnicastPerformance", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigDeviceInterfaceStatic (const juce::String& deviceName, int, uint32_t, uint32_t,
                                                            uint32_t, uint32_t)
{
    danteConfigurationNotFound ("VconfigDeviceInterfaceStatic", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int)
{
    danteConfigurationNotFound ("VconfigDeviceInterfaceDynamic", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigEncodingFormat (const juce::String& deviceName, uint32_t)
{
    danteConfigurationNotFound ("VconfigEncodingFormat", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigSamplingRate (const juce::String& deviceName, uint32_t)
{
    danteConfigurationNotFound ("VconfigSamplingRate", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigClockingSlaveOnly (const juce::String& deviceName, bool)
{
    danteConfigurationNotFound ("VconfigClockingSlaveOnly", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VconfigClockingPerferredMaster (const juce::String& deviceName, bool)
{
    danteConfigurationNotFound ("VconfigClockingPerferredMaster", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VsendDeviceIfstatClearError (const juce::String& deviceName)
{
    danteConfigurationNotFound ("VsendDeviceIfstatClearError", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VsendDeviceIfstatQuery (const juce::String& deviceName)
{
    danteConfigurationNotFound ("VsendDeviceIfstatQuery", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VsendDeviceIdentify (const juce::String& deviceName)
{
    danteConfigurationNotFound ("VsendDeviceIdentify", danteDestinationNotFound, deviceName);
}

void VDanteConfigurationFace::VsendDeviceSoftReset (const juce::String& deviceName)
{
    danteConfigurationNotFound ("VsendDeviceSoftReset", danteDestinationNotFound, deviceName);
}

// Writes no line, unlike the entries above: without a layer there is no connection to take down,
// so nothing has failed.
void VDanteConfigurationFace::VcleanupAndDisconnectDevice (const juce::String&)
{
}

// Returns an empty text for every state value and logs nothing, so callers that display it must
// cope with an empty name.
juce::String VDanteConfigurationFace::VgetClockSyncStateName (int32_t)
{
    return {};
}

juce::String VDanteConfigurationFace::VgetClockPortStateName (int32_t)
{
    return {};
}
