/*
 * Translates between a device's own IO points and the points of its schematic. One walk turns a
 * device point into a type, direction and position; the other takes a reported schematic point and
 * finds the device point to relabel. Both count positions from 0 within one type and direction and
 * skip null entries, so their numbering agrees.
 */
#include "model/devices/frame/VDeviceIOLabels.h"

#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"

namespace VDeviceIOLabels
{
bool VfindOwnPointPosition (const VConnectivityComponent& device, VComponent* origin, int32_t& pointType,
                            int32_t& direction, int& position)
{
    auto* point = dynamic_cast<VIO*> (origin);
    if (point == nullptr || point->VgetParent() != static_cast<const VBaseObject*> (&device)
        || (! point->VisInput() && ! point->VisOutput()))
        return false;

    // A point that is both input and output is treated as an input.
    const bool input = point->VisInput();
    const int size = input ? device.VgetInputListSize() : device.VgetOutputListSize();
    position = 0;
    for (int i = 0; i < size; ++i)
    {
        auto* candidate = input ? device.VgetInputPoint (i) : device.VgetOutputPoint (i);
        if (candidate == point)
        {
            pointType = point->VgetPointType();
            direction = input ? 0 : 1;
            return true;
        }
        // Only earlier points of the same type count: in a list of types 1, 2, 1 the third point
        // has position 1.
        if (candidate != nullptr && candidate->VgetPointType() == point->VgetPointType())
            ++position;
    }
    return false;
}

bool VapplyLabelFromSchematic (VConnectivityComponent& device, VComponent* origin, const juce::String& label,
                               bool byType)
{
    auto* reported = dynamic_cast<VIO*> (origin);
    if (reported == nullptr || (! reported->VisInput() && ! reported->VisOutput()))
        return false;

    const bool input = reported->VisInput();
    const int number = reported->VgetPointNumber();
    VIO* found = nullptr;
    if (byType)
    {
        const int size = input ? device.VgetInputListSize() : device.VgetOutputListSize();
        int position = 0;
        for (int i = 0; i < size && found == nullptr; ++i)
        {
            auto* candidate = input ? device.VgetInputPoint (i) : device.VgetOutputPoint (i);
            if (candidate == nullptr || candidate->VgetPointType() != reported->VgetPointType())
                continue;
            // The position advances on each point of the type, matched or not; number 1 therefore
            // picks the second such point.
            if (position++ == number)
                found = candidate;
        }
    }
    else
    {
        found = input ? device.VgetInputPoint (number) : device.VgetOutputPoint (number);
    }
    if (found == nullptr)
        return false;
    // A label that is not blank keeps its outer spaces.
    found->VsetLabel (label.trim().isEmpty() ? juce::String() : label);
    found->VsendChangeMessage();
    return true;
}
} // namespace VDeviceIOLabels
