/*
 * Holds stateless steps that the DSP proxies build their design loads, online checks and periodic
 * reads from. What differs between devices comes in as callbacks: which presets are wanted, how
 * one is sent, how the device is checked and how to wait. The caller also owns the data, including
 * the atomic tick counter that the two periodic functions work on. That counter starts at zero or
 * below and climbs one per online tick, so a negative start delays the first read.
 */
#include "devices/VDeviceDesignSteps.h"

#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraNetlist.h"
#include "compiler/data/VDSPPeloraPreset.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "devices/VCachedPresetValue.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "core/VSystemSettings.h"
#include "core/VTimeUtil.h"

int VDeviceDesignSteps::VsendPresets (const VDSPPeloraPreset& presets, int count, const PresetFilter& wanted,
                                    const PresetSender& send)
{
    for (int n = 0; n < count; ++n)
    {
        if (! wanted (n))
            continue;
        uint32_t size = 0;
        const auto* data = presets.VgetFilledPresetBuffer (n, size);
        // Stops at the first failure and leaves later presets unsent. With presets 1 and 3 wanted
        // out of 4 and the sending of 3 failing, 1 has already gone out and the result is 3. Since
        // 0 is a valid preset number, callers must compare the result with -1 and not test it as
        // true or false.
        if (data == nullptr || size == 0 || ! send (n, data, size))
            return n;
    }
    return -1;
}

int VDeviceDesignSteps::VfindUnverifiedPreset (const VDSPPeloraPreset& loaded, const VDSPPeloraPreset& readBack, int count,
                                             const PresetFilter& wanted)
{
    // Presets that are not wanted are passed over even when their hashes differ.
    for (int n = 0; n < count; ++n)
        if (wanted (n) && readBack.VgetHash (n) != loaded.VgetHash (n))
            return n;
    return -1;
}

bool VDeviceDesignSteps::VwriteCacheFiles (VDSPPeloraNetlist& netlist, const VDSPPeloraSchematic* schematic,
                                         VDSPPeloraPreset* presets, const VDSPPelora3rdPartyControlConfig& thirdParty)
{
    // The && chain stops at the first failed write, so files written before it stay on disk while
    // later ones are not touched.
    return netlist.VwriteToCacheFile() && (schematic == nullptr || schematic->VwriteToCacheFile())
           && (presets == nullptr || presets->VwriteToCacheFile()) && thirdParty.VwriteToCacheFile();
}

bool VDeviceDesignSteps::VcheckOnlineWithRetries (const char* className, int attempts, int waitMs,
                                                  const std::function<bool()>& check, const std::function<bool (int)>& wait)
{
    const juce::String origin = juce::String (className) + "->VperformRemoteCommand: ";
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (check())
            return true;
        // The pause also follows the last failed check: 3 attempts make up to 3 checks and 3
        // waits. With 0 attempts nothing is checked and the failure is logged at once.
        if (! wait (waitMs))
        {
            VUtility::VlogMessageString (1, origin + "Online check stopped, worker stopping");
            return false;
        }
    }
    VUtility::VlogMessageString (1, origin + "Online Full Read action failed after all retry.");
    return false;
}

void VDeviceDesignSteps::VprepareCaches (uint64_t deviceID, VDSPPeloraNetlist& netlist, VDSPPeloraSchematic& schematic,
                                         VDSPPeloraPreset& presets, VDSPPelora3rdPartyControlConfig& thirdParty)
{
    netlist.VinitializeNetlistHeader (deviceID, 1);
    schematic.VsetSchematicInfo (deviceID, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    presets.VinitializePresets (deviceID);
    // The 64-bit ID is split into its high and low halves: 0x0000000500000007 is passed as 5 and
    // 7.
    thirdParty.VsetDeviceID ((uint32_t) (deviceID >> 32), (uint32_t) deviceID);
}

int32_t VDeviceDesignSteps::VfirstPeriodicCount()
{
    const int period = VSystemSettings::get().dspPeriodicRead;
    // With a period of 60 the remainder is 0 to 59, so a random 137 gives -17 and the first read
    // comes 17 ticks later than from 0.
    return period > 0 ? -(std::abs (VUtility::VgetRandomNumber()) % period) : 0;
}

void VDeviceDesignSteps::VcountPeriodicRead (std::atomic<int32_t>& counter, bool online, const char* className,
                                             const std::function<bool()>& startRead)
{
    const int period = VSystemSettings::get().dspPeriodicRead;
    if (period > 0 && online)
    {
        // The old value is compared, then the counter goes up. With a period of 60 and a start at
        // 0, ticks 1 to 61 see 0 to 60, and tick 62 sees 61 and starts the read.
        if (counter++ > period)
        {
            // Reset before the read starts, so a failed start is not repeated on the next tick but
            // waits out a whole period.
            counter = 0;
            if (! startRead())
                VUtility::VlogMessageString (1, juce::String (className) + "::timerCallback: Error trying to sync DSP data!");
        }
    }
    else if (counter > 0)
    {
        // Reached only with a positive counter; the new value is 0 or less, so later idle ticks
        // leave it alone. The fallback of 60 also keeps the remainder below from dividing by zero.
        const int spread = period > 0 ? period : 60;
        counter = -(std::abs (VUtility::VgetRandomNumber()) % spread);
    }
}

bool VDeviceDesignSteps::VcopySchematic (const VDSPPeloraSchematic& schematic, juce::MemoryBlock& data, juce::String& text)
{
    // On an empty schematic the caller's data and text stay as they were.
    if (schematic.VgetDataSize() == 0)
        return false;
    data.replaceAll (schematic.VgetData(), schematic.VgetDataSize());
    text = schematic.VgetSchematicText();
    return true;
}

VCachedPresetValue VDeviceDesignSteps::VpresetValue (int preset, const VDSPPeloraParameterID& parameter, int32_t value)
{
    return { preset,           parameter.VgetModuleID(), parameter.VgetModuleType(), parameter.VgetChannelID(),
             parameter.VgetAuxID(), parameter.VgetParamID(), value };
}
