#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VComponent;
class VConnectivityComponent;

/**
    IO labels a device shares with its schematic: the device's own points and the
    points of the schematic's IO (or card) modules carry the same labels. The DSP
    devices of both product lines and the console device keep them equal with these
    two walks over the device's point lists (inputs and outputs are separate lists).
    Message thread only.
*/
namespace VDeviceIOLabels
{
    /** Where one of the device's own points stands among the device's points of the
        same point type and direction. False for a point that is not the device's own
        or has no direction. */
    bool VfindOwnPointPosition (const VConnectivityComponent& device, VComponent* origin, int32_t& pointType,
                                int32_t& direction, int& position);

    /** A label change reported from inside the device by a point of the schematic:
        the device's point of the same direction takes the label (an empty one when it
        is blank after trimming) and sends a change message. With `byType` set it is
        the point of the reported point's type whose position among the points of that
        type equals the reported point's number; clear, the point at that index of the
        input or output list. False when there is none. */
    bool VapplyLabelFromSchematic (VConnectivityComponent& device, VComponent* origin, const juce::String& label,
                                   bool byType);
}
