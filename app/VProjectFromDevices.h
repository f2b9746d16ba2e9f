#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VBaseDevice;
class VPhysicalDeviceManager;
class VProjectContainer;

/**
    Fills a new project with one device per physical device the manager knows among
    the given IDs: a first-line processor with its cards, Dante card and sampling
    rate, another product-line device, or a plain Dante device with its channel
    counts and names. The devices are bound to their units and placed in a row from
    x 100 in steps of 150 at y 50. IDs the manager does not know are skipped; devices
    the factory cannot make are logged and left out. Message thread only.
*/
class VProjectFromDevices
{
public:
    struct Result
    {
        /** First-line processors made. */
        int dspCount = 0;
        /** The last processor made. */
        VBaseDevice* lastDSP = nullptr;
        /** One text per device whose cards exceed its analog limits. */
        juce::StringArray analogWarnings;
    };

    /** What a unit's reported card type puts in its slot: -1 leaves the slot as the
        default children made it (no card reported); a retired card type becomes
        its replacement. */
    static int32_t VcardTypeToApply (int32_t reportedType) noexcept;
    /** How many card slots are taken over for a definition's slot count. */
    static int VslotsToTakeOver (int definitionSlots) noexcept;

    static Result Vbuild (VProjectContainer& project, const juce::Array<uint64_t>& deviceIDs, VPhysicalDeviceManager* manager);
};
