/*
 * Walks the project's child devices to check, prepare and unmute those that are online, and looks
 * up the preset data for a compile. The walks cast each child to VBaseDevice and pass over
 * children that are something else or are offline. Problems travel back as text and a severity
 * number in the caller's variables, while the return value tells whether the step succeeded.
 */
#include "model/containers/VProjectContainer.h"

#include "control/logic/VCTLCompilableComponent.h"
#include "model/containers/VThirdPartyServiceHooks.h"
#include "model/devices/VBaseDevice.h"
#include "model/devices/VBorelineBaseDevice.h"
#include "model/devices/VMarwenBaseDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"

// Both outputs are reset first, so a false return leaves an empty name and noMute false whatever
// the caller passed in. VisPresetDefined lets through numbers 0 to 199 with a non-empty name.
bool VProjectContainer::VgetCompilePreset (int number, juce::String& name, bool& noMute) const
{
    name = {};
    noMute = false;
    if (presets == nullptr || ! presets->VisPresetDefined (number))
        return false;
    const auto* preset = presets->VgetProjectPreset (number);
    if (preset == nullptr)
        return false;
    name = preset->VgetPresetName();
    noMute = preset->VisNoMute();
    return true;
}

// Text is appended and the level is never lowered, so a caller wanting a fresh result passes level
// 0 and an empty string. True means that nothing was reported.
bool VProjectContainer::VcheckOnlineDevices (int32_t& messageLevel, juce::String& messageText)
{
    bool found = false;
    bool rateMismatch = false;
    uint64_t previousRate = 0;
    juce::String rateList;

    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i));
        if (device == nullptr || ! device->VhasConfigMap() || device->VgetMappedDeviceID() == 0)
            continue;
        auto* physical = device->VgetBoundPhysicalDevice();
        if (physical == nullptr || ! device->VisDeviceOnline())
            continue;
        const auto name = physical->VgetDeviceName();
        const bool firstLine = dynamic_cast<VMarwenBaseDevice*> (device) != nullptr;
        const bool secondLine = dynamic_cast<VBorelineBaseDevice*> (device) != nullptr;

        // Firmware: the run state of a device of either line (a Dante device runs).
        if (firstLine || secondLine)
        {
            // A state of 0 is reported. A negative one such as -1 is raised to 0 and reported too,
            // while a first-line Dante device is given 2 and passes.
            int32_t runState = physical->VgetDeviceRunState();
            if (firstLine && physical->VisDantePhysicalDevice())
                runState = 2;
            if (runState < 0)
                runState = 0;
            if (runState == 0)
            {
                messageText << "\n" << VUtility::VgetMessageText (12) << name << VUtility::VgetMessageText (228);
                messageLevel = 2;
                found = true;
            }

            // Password: a device whose password this application does not hold.
            if (physical->VhasDevicePassword() && ! physical->VisDevicePasswordKnown())
            {
                messageText << "\n" << VUtility::VgetMessageText (12) << name << VUtility::VgetMessageText (229);
                messageLevel = 2;
                found = true;
            }
        }

        // Dante sampling rates: two non-zero neighbours that differ.
        if (physical->VisDanteCapable())
        {
            const auto rate = physical->VgetDanteSamplingRate();
            if (rate != 0 && previousRate != 0 && rate != previousRate)
                rateMismatch = true;
            // A rate of 0 is remembered as well and breaks the comparison: 48000 then 96000 is a
            // mismatch, 48000, 0, 96000 is not.
            previousRate = rate;
            rateList << "\n" << name << VUtility::VgetMessageText (216) << juce::String ((juce::int64) rate);
        }
    }

    if (rateMismatch)
    {
        messageText << "\n" << VUtility::VgetMessageText (218) << rateList;
        // A mismatch alone gives level 1; a 2 set in the loop stays.
        if (messageLevel == 0)
            messageLevel = 1;
        found = true;
    }
    return ! found;
}

bool VProjectContainer::VprepareOnlineDevices (int32_t& attention, juce::String& message)
{
    bool result = true;
    bool anyOnline = false;
    auto* controlSchematic = VgetControlSchematic();
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i));
        if (device == nullptr || ! device->VisDeviceOnline())
            continue;
        anyOnline = true;
        // The call stands left of && so that later devices are still regenerated after one has
        // failed.
        result = device->VregenerateCurrentValueLists (attention, message) && result;

        auto* dsp = dynamic_cast<VMarwenDSPDevice*> (device);
        if (controlSchematic != nullptr && dsp != nullptr && dsp->VhasControllerOption())
        {
            // The ID is handed over as two 32-bit halves, low half first: 0x0000000500000007 goes
            // out as 7 and 5.
            const auto deviceID = dsp->VgetMappedDeviceID();
            for (int c = 0; c < controlSchematic->VgetChildCount(); ++c)
                if (auto* module = dynamic_cast<VCTLCompilableComponent*> (controlSchematic->VgetChild (c)))
                    module->vreGenerateCurrentValueList (false, true, (uint32_t) deviceID, (uint32_t) (deviceID >> 32));
        }
    }
    if (anyOnline)
        VsetModified (true);
    return result;
}

bool VProjectContainer::VprepareOnlineDevices (bool run, int32_t& attention, juce::String& message)
{
    return ! run || VprepareOnlineDevices (attention, message);
}

// Stops at the first failure, unlike the preparation: if the second of three online devices fails,
// the first has been handled and the third is not asked.
bool VProjectContainer::VunmuteOnlineDevices (int32_t& attention, juce::String& message)
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* device = dynamic_cast<VBaseDevice*> (VgetChild (i)))
            if (device->VisDeviceOnline() && ! device->VunmuteDanteTransmitChannels (attention, message))
                return false;
    return true;
}

// Either hook may be unset and is then passed over. What a hook did is not looked at, so the
// result is 0 and the return value true in both cases.
bool VProjectContainer::VstopThirdPartyServices (int32_t& result)
{
    auto& hooks = VThirdPartyServiceHooks::get();
    if (hooks.stopGenericProtocolService)
        hooks.stopGenericProtocolService();
    if (hooks.unregisterAllLuaDriverProcessors)
        hooks.unregisterAllLuaDriverProcessors();
    result = 0;
    return true;
}
