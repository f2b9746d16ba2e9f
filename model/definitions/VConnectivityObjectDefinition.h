#pragma once

#include "model/definitions/VDragableDefinition.h"

#include <unordered_map>

/**
    The definition of every object with IO points (modules, containers, second-line
    devices, mini panels, IO boards, system components).

    A point belongs to a dimension: point group (0..3) x point type (0..20, the IO
    definition 280000 + type) x direction (0 input, 1 output, 2 both), numbered
    D = (group * 21 + type) * 3 + direction. For each dimension the definition holds
    the number of points and the name of each point, read from the `IO` children of
    the definition element, and the numbers of input and output channels a user may
    choose. Read only after loading, so safe to read from any thread.
*/
class VConnectivityObjectDefinition : public VDragableDefinition
{
public:
    static constexpr int numPointGroups = 4;
    static constexpr int numPointTypes = 21;
    static constexpr int numDirections = 3;
    static constexpr int numDimensions = numPointGroups * numPointTypes * numDirections;
    /** Points per dimension; larger counts are refused because their names would
        collide with the next dimension's. */
    static constexpr int maxPinsPerDimension = 256;

    int VloadXML (const juce::XmlElement* element) override;

    //==============================================================================
    /** The number of points of a dimension; 0 when none. */
    int VgetPinCount (int group, int type, int direction) const;

    /** The name of one point; a shared empty text when it has none. */
    const juce::String& VgetPinName (int group, int type, int direction, int index) const;

    bool VhasPointGroup (int group) const noexcept;
    bool VhasPointType (int type) const noexcept;
    bool VhasDirection (int direction) const noexcept;
    bool VsupportsPropagation() const noexcept                   { return supportsPropagation; }
    int VgetIOOffset() const noexcept                            { return ioOffset; }

    const juce::Array<int>& VgetInputCountChoices() const noexcept   { return inputChoices; }
    const juce::Array<int>& VgetOutputCountChoices() const noexcept  { return outputChoices; }
    const juce::StringArray& VgetInputCountTexts() const noexcept    { return inputTexts; }
    const juce::StringArray& VgetOutputCountTexts() const noexcept   { return outputTexts; }

    //==============================================================================
    /** "G_<group>_T_<type>_<IN|OUT|INOUT>" for a dimension 0..251; empty beyond. */
    static const juce::String& VgetDimensionName (int dimension);
    /** "IN_<n>" for n 1..128; empty for 129..256 and beyond. */
    static const juce::String& VgetInputChannelName (int n);
    /** "OUT_<n>" for n 1..128; empty for 129..256 and beyond. */
    static const juce::String& VgetOutputChannelName (int n);

private:
    int ioOffset = 0;
    bool supportsPropagation = true;
    std::unordered_map<juce::int64, int> pinCounts;
    std::unordered_map<juce::int64, juce::String> pinNames;
    juce::Array<int> inputChoices, outputChoices;
    juce::StringArray inputTexts, outputTexts;
    bool groupPresent[numPointGroups] {};
    bool typePresent[numPointTypes] {};
    bool directionPresent[numDirections] {};

    void vloadIOElement (const juce::XmlElement& io);
};
