#pragma once

#include <juce_core/juce_core.h>

/**
    One row of the bill of materials: a device (or system component) input and the
    cable that feeds it. Components fill rows through `VComponent::VfillBOMList`;
    the list owns its rows. The texts that a row refers to belong to the project's
    devices and cables, so a row is valid only while the project is unchanged.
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
    const juce::String* wireType = nullptr;         ///< not owned
    const juce::String* cableID = nullptr;          ///< not owned
    const juce::String* length = nullptr;           ///< not owned
    const juce::String* description = nullptr;      ///< not owned

    JUCE_LEAK_DETECTOR (VBOMData)
};
