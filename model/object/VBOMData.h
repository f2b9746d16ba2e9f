#pragma once

#include <juce_core/juce_core.h>

/**
    One row of the bill of materials: a device (or system component) input and the
    cable that feeds it. Components fill rows through `VComponent::VfillBOMList`;
    the list owns its rows. The device texts that a row refers to belong to the project's devices, so
    those stay valid only while the project is unchanged; the cable texts are copies.
*/
struct VBOMData
{
    int itemNumber = -1;                            ///< the device's item number; -1 unset
    const juce::String* deviceName = nullptr;       ///< not owned
    const juce::String* manufacturer = nullptr;     ///< not owned
    const juce::String* model = nullptr;            ///< not owned
    juce::String options;
    juce::String inputConnection;                   ///< "None" when the device has no input row
    int cableNumber = -1;                           ///< 0 or less when no cable feeds the input
    // The cable texts are copied, so the list stays valid when a cable is edited or
    // deleted while the bill of materials is still being written.
    juce::String wireType;
    juce::String cableID;
    juce::String length;
    juce::String description;

    JUCE_LEAK_DETECTOR (VBOMData)
};
