#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    The panel control that sets a parameter to a value out of a range: round dials,
    sliders, up/down dials, the option box and radio buttons are one class, told apart
    by the dial type (1 to 12). It adds to the base the texts at the scale ends, the
    option-box and radio labels, the colours of the custom-drawn types, a switch that
    stops typed entry and an optional linear remapping of the parameter's raw range
    onto a user scale with its own decimals and unit.

    Remapping (`CTL_REMAP`, only ever switched on by a file): a raw value v shows as
    (v - Pmin) x (Rmax - Rmin) / (Pmax - Pmin) + Rmin with the remap decimals, and a
    number typed on that scale turns back into a raw value before the base conversions
    run. A parameter whose raw range is empty shows Rmin; an empty remap range turns
    every typed number into Pmin. No division by zero is made.

    A radio button (type 12) stands for one value of its parameter, the base's fixed
    value (`VALUE`), offered in the property display as a choice among the parameter's
    values when it has value labels.

    Web export: one `G_objectList` entry around the base's common block (texts escaped
    for a JavaScript string) and the HTML block of the dial type; a type outside 1 to
    12 writes an empty `objType` and no HTML.

    Owns nothing beyond the base's; message thread only. A failed write or a base
    export that fails reports false; nothing is shown to the user.
*/
class VControlDialComponent : public VControlBaseComponent
{
public:
    /** Dial types (`dialType`). */
    enum DialType
    {
        roundDial = 1,
        verticalSlider = 2,
        horizontalSlider = 3,
        textDial = 4,
        upDownDial = 5,
        upDownScaleDial = 6,
        optionBox = 7,
        compactDial = 8,
        verticalCustomSlider = 9,
        horizontalCustomSlider = 10,
        customRoundDial = 11,
        radioButton = 12
    };

    /** Most decimal places a remapped text is written with, whatever a file asks. */
    static constexpr int32_t maxRemapDecimals = 15;
    /** Most values the radio button's choice row lists; a larger range is typed in. */
    static constexpr int64_t maxRadioChoices = 1024;

    VControlDialComponent() = default;

    //==============================================================================
    // Model object

    /** The dial's defaults, the base initialisation, proxies not ready, 50 x 100. */
    void VobjectInitialize() override;
    /** The base clone, then every dial field but the definition name; another class is
        refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then the dial's; an old file's type comes from `DEF_NAME`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then the dial's (texts escaped); `DEF_NAME` only with the
        definition-name context as `contextB`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Web panel export

    /** The dial type's own properties and HTML block in the entry `VControlKindBody` frames. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    // Values on the remapped scale

    juce::String VgetCurrentValueText() override;
    juce::String VgetOptionLabel (int32_t value) override;
    const juce::var& VconvertToVarValue (double displayed) override;
    int32_t VconvertToRawValue (double displayed) override;
    int32_t VconvertToRawValueUnclamped (double displayed) override;
    double VconvertToDisplayValue (int32_t value) override;

    /** A raw value on the remapped scale, with the remap decimals (and the unit when
        the base shows units). */
    juce::String VgetRemappedText (int32_t rawValue);
    /** A number of the remapped scale as the raw value it stands for, truncated. */
    int32_t VremapToRawValue (double remapped) const;

    //==============================================================================
    // Accessors

    int32_t VgetDialType() const noexcept                   { return dialType; }
    void VsetDialType (int32_t type) noexcept               { dialType = type; }
    const juce::String& VgetMaxLabel() const noexcept       { return maxLabel; }
    const juce::String& VgetMinLabel() const noexcept       { return minLabel; }
    const juce::String& VgetOptionLabelText() const noexcept { return optionLabel; }
    const juce::String& VgetRadioLabel() const noexcept     { return radioLabel; }
    const juce::String& VgetKnobColor() const noexcept      { return knobColor; }
    const juce::String& VgetRailColor() const noexcept      { return railColor; }
    bool VisTextInputDisabled() const noexcept              { return noTextInput; }
    const juce::String& VgetDefinitionName() const noexcept { return definitionName; }
    void VsetDefinitionName (const juce::String& name)      { definitionName = name; }
    bool VisRemapEnabled() const noexcept                   { return remapEnabled; }
    double VgetRemapMax() const noexcept                    { return remapMax; }
    double VgetRemapMin() const noexcept                    { return remapMin; }
    int32_t VgetRemapDecimals() const noexcept              { return remapDecimals; }
    const juce::String& VgetRemapUnit() const noexcept      { return remapUnit; }

    /** The web `objType` of a dial type; empty outside 1 to 12. */
    static juce::String VgetWebObjectType (int32_t type);

private:
    /** The effective range and step of the radio row (a step of 0 or below counts 1). */
    struct RadioRange
    {
        int64_t min = 0, max = 0, step = 1, count = 0;
    };
    RadioRange vgetRadioRange() const;
    /** Whether the radio row lists the values (row 27 with the walk from the top). */
    bool vradioListsValues (const RadioRange& range, const juce::StringArray& labels) const;
    juce::String vradioValueLabel (int64_t value);
    void vfillRadioRow (VObjectPropertyTable& table, bool locked);
    bool vupdateRadioChoice (const juce::String& text);
    /** The remapped number as text without unit. */
    juce::String vremapNumberText (double remapped) const;
    /** The display value of the raw value a remapped number stands for. */
    double vremappedToDisplay (double remapped);
    /** The HTML block of the dial type; empty outside 1 to 12. */
    juce::String vgetWebHtmlBlock() const;

    int32_t dialType = verticalSlider;
    juce::String maxLabel;
    juce::String minLabel;
    juce::String optionLabel;
    juce::String radioLabel;
    juce::String knobColor;
    juce::String railColor;
    bool noTextInput = false;
    juce::String definitionName;
    bool remapEnabled = false;
    double remapMax = 0.0;
    double remapMin = 0.0;
    int32_t remapDecimals = 0;
    juce::String remapUnit;
    juce::String remapText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlDialComponent)
};
