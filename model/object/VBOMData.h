#pragma once

#include <juce_core/juce_core.h>

/**
    One row of the bill of materials: a device (or system component) input and the
    cable that feeds it. Components fill rows through `VComponent::VfillBOMList`;
    the list owns its rows. Every text is a copy, so the list stays valid when a
    device or cable is renamed, edited or deleted while it is still being written.
*/
struct VBOMData
{
    int itemNumber = -1;                            ///< the device's item number; -1 unset
    juce::String deviceName;
    juce::String manufacturer;
    juce::String model;
    juce::String options;
    juce::String inputConnection;                   ///< "None" when the device has no input row
    int cableNumber = -1;                           ///< 0 or less when no cable feeds the input
    juce::String wireType;
    juce::String cableID;
    juce::String length;
    juce::String description;

    JUCE_LEAK_DETECTOR (VBOMData)
};
