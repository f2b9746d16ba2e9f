#pragma once

#include "model/connectivity/VSizableComponent.h"

/**
    A sizable component that a control panel can repeat per channel of the module it
    controls (per input, output, frequency band or option card): it carries the
    repetition settings, the dynamic maximum and label settings, the layout of the
    copies and a list of per-channel display names (index = channel, 0 to 256).

    The panel container reads these settings when it expands a page and marks the
    copies it makes with the expansion-copy value, which is neither saved nor
    cloned. Message thread only.
*/
class VExpandableComponent : public VSizableComponent
{
public:
    /** Display names are stored for channels 0 to 256. */
    static constexpr int numDynamicNames = 257;

    VExpandableComponent();
    ~VExpandableComponent() override;

    /** Clears every setting and name, then the sizable initialisation. */
    void VobjectInitialize() override;
    /** The sizable part, then every setting except the expansion copy. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** With `HAS_DYN_NAME` the list holds 257 names afterwards, empty where absent. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The sizable attributes, then the settings that are set and the non-empty names. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** Copies the has-names flag and the whole name list into another expandable component. */
    virtual void VcloneDynamicDisplayNames (VBaseObject* target);
    virtual void VclearDynamicDisplayNames();

    //==============================================================================
    bool VhasDynamicNames() const noexcept                  { return hasDynamicNames; }
    const juce::StringArray& VgetDynamicDisplayNames() const noexcept { return dynamicNames; }
    /** Sets the flag and the names (the panel container replaces them with labels). */
    void VsetDynamicDisplayNames (bool flag, const juce::StringArray& names) { hasDynamicNames = flag; dynamicNames = names; }

    bool VisPerInput() const noexcept                       { return perInput; }
    bool VisPerOutput() const noexcept                      { return perOutput; }
    bool VisPerFrequency() const noexcept                   { return perFrequency; }
    bool VisPerCard() const noexcept                        { return perCard; }
    bool VisDynamicInputMaximum() const noexcept            { return dynamicInputMaximum; }
    bool VisDynamicOutputMaximum() const noexcept           { return dynamicOutputMaximum; }
    bool VisDynamicFrequencyMaximum() const noexcept        { return dynamicFrequencyMaximum; }
    bool VisDynamicInputLabel() const noexcept              { return dynamicInputLabel; }
    bool VisDynamicOutputLabel() const noexcept             { return dynamicOutputLabel; }
    bool VisVertical() const noexcept                       { return vertical; }

    // Read and set directly by the panel container when it expands a page.
    int32_t expansionCopy = 0;
    int32_t dynamicMaximumOffset = 0;
    int32_t multipleXOffset = 0;
    int32_t multipleYOffset = 0;

    void VsetRepetition (bool input, bool output, bool frequency, bool card) noexcept
    {
        perInput = input;
        perOutput = output;
        perFrequency = frequency;
        perCard = card;
    }
    void VsetVertical (bool flag) noexcept                  { vertical = flag; }

private:
    void vclearSettings();

    bool hasDynamicNames = false;
    juce::StringArray dynamicNames;
    bool perInput = false, perOutput = false, perFrequency = false, perCard = false;
    bool dynamicInputMaximum = false, dynamicOutputMaximum = false, dynamicFrequencyMaximum = false;
    bool dynamicInputLabel = false, dynamicOutputLabel = false;
    bool vertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VExpandableComponent)
};
