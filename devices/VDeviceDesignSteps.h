#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <functional>

class VDSPPelora3rdPartyControlConfig;
class VDSPPeloraParameterID;
struct VCachedPresetValue;
class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPPeloraSchematic;

/**
    The steps of design loads and online checks that every product line's DSP proxy
    takes the same way, whatever its service speaks: the changed presets sent one by
    one, the read back presets compared, the cached design written to its files, the
    online check tried again after a pause. Each proxy hands in which presets count
    and how its service sends one or checks the device, and keeps its own order, log
    texts and progress around the steps.
*/
struct VDeviceDesignSteps
{
    /** A new DSP proxy's empty cached design, of the device's ID (one core). */
    static void VprepareCaches (uint64_t deviceID, VDSPPeloraNetlist& netlist, VDSPPeloraSchematic& schematic,
                                VDSPPeloraPreset& presets, VDSPPelora3rdPartyControlConfig& thirdParty);

    /** A copy of the cached schematic's bytes and project ID text; false when it is
        empty. The caller holds its design lock. */
    static bool VcopySchematic (const VDSPPeloraSchematic& schematic, juce::MemoryBlock& data, juce::String& text);
    /** One cached preset value of a parameter, addressed as in a schematic. */
    static VCachedPresetValue VpresetValue (int preset, const VDSPPeloraParameterID& parameter, int32_t value);

    /** The periodic value read's first count: a random offset below the period
        (`DSP_PERIODIC_READ`), so that devices spread over it; 0 without a period. */
    static int32_t VfirstPeriodicCount();
    /** One network-timer tick of the periodic value read: with a period P above 0 an
        online device starts `startRead` every P + 2 ticks ("<className>::timerCallback:
        Error trying to sync DSP data!" when it cannot); otherwise a running count goes
        back to a random offset below P (60 without a period). */
    static void VcountPeriodicRead (std::atomic<int32_t>& counter, bool online, const char* className,
                                    const std::function<bool()>& startRead);

    using PresetFilter = std::function<bool (int presetID)>;
    using PresetSender = std::function<bool (int presetID, const uint8_t* data, uint32_t size)>;

    /** Sends every preset of 0 .. count-1 that `wanted` names, in number order; the
        number of the first without bytes or whose sending failed, -1 when all went. */
    static int VsendPresets (const VDSPPeloraPreset& presets, int count, const PresetFilter& wanted,
                             const PresetSender& send);

    /** The number of the first preset of 0 .. count-1 that `wanted` names whose read
        back hash differs from the loaded one, -1 when all agree. */
    static int VfindUnverifiedPreset (const VDSPPeloraPreset& loaded, const VDSPPeloraPreset& readBack, int count,
                                      const PresetFilter& wanted);

    /** Writes the cached design objects to their cache files, in this order (a null
        schematic or preset set is not the line's to keep); false at the first that
        could not be written. */
    static bool VwriteCacheFiles (VDSPPeloraNetlist& netlist, const VDSPPeloraSchematic* schematic,
                                  VDSPPeloraPreset* presets, const VDSPPelora3rdPartyControlConfig& thirdParty);

    /** Up to `attempts` online checks with a pause of `waitMs` after each failed one;
        true at the first that succeeds. `wait` pauses and is false when the worker is
        asked to stop, which ends the tries ("<className>->VperformRemoteCommand: Online
        check stopped, worker stopping"); after the last failed try "<className>->
        VperformRemoteCommand: Online Full Read action failed after all retry.". */
    static bool VcheckOnlineWithRetries (const char* className, int attempts, int waitMs,
                                         const std::function<bool()>& check, const std::function<bool (int)>& wait);
};
