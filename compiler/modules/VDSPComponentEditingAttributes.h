#pragma once

#include "model/connectivity/VComponentEditingAttributes.h"

/**
    The editing attributes of a DSP module's view: besides the window placement,
    the magnitude range of its graph and whether magnitude and phase curves are
    shown. Each graph attribute is written only when it differs from its default;
    the minimum keeps its historical attribute name "GARPH_MIN".
*/
class VDSPComponentEditingAttributes : public VComponentEditingAttributes
{
public:
    static constexpr double defaultGraphMaximum = 40.0;
    static constexpr double defaultGraphMinimum = -40.0;

    VDSPComponentEditingAttributes();
    ~VDSPComponentEditingAttributes() override;

    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** Stores all four; true when any differed (doubles compared exactly). */
    bool VsetGraphAttributes (double maximum, double minimum, int32_t showMagnitude, int32_t showPhase);
    void VgetGraphAttributes (double& maximum, double& minimum, int32_t& showMagnitude, int32_t& showPhase) const noexcept;

private:
    double graphMaximum = defaultGraphMaximum;
    double graphMinimum = defaultGraphMinimum;
    int32_t showMagnitude = 0;
    int32_t showPhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPComponentEditingAttributes)
};
