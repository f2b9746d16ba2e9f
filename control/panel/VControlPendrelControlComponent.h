#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    One item of a wall controller: its number on the controller, a label of at most
    10 characters (or a label picture), what the item does (toggle, action,
    momentary, slider, selection list), the texts of its two states, the entries of a
    selection list, an advance option and the slider's time-out. Bound to parameters
    like any other control; the wall controller's panel carries these settings in its
    XML.

    A generic-protocol item names its values by its selection list (`OPT_STR`), the
    first entry standing for the minimum and each further one a step above it.

    Outside input: the label picture's bytes decode through the checked decoder, so a
    declared size the text cannot fill is refused (logged) and the item keeps the bytes
    it had. Refused label, type and list edits show the warning box and change
    nothing.

    Owns its texts, list and picture bytes; message thread only.
*/
class VControlPendrelControlComponent : public VControlBaseComponent
{
public:
    /** What the item does (`ACTION_TYPE`). */
    enum ActionType
    {
        noAction = 0,
        toggleAction = 1,
        buttonAction = 2,
        sliderAction = 3,
        selectionListAction = 4,
        momentaryAction = 5
    };

    /** Longest label the controller's display shows. */
    static constexpr int maxLabelLength = 10;
    /** Most steps a selection list may have. */
    static constexpr int64_t maxSelectionSteps = 64;
    /** Slider time-outs: the controller's own default and never. */
    static constexpr int32_t defaultSliderTimeout = 0;
    static constexpr int32_t neverSliderTimeout = -1;

    VControlPendrelControlComponent() = default;

    //==============================================================================
    // Model object

    /** Every field of the item back to its default (the picture bytes released),
        then the base initialisation. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then the item's; a selection list of the file replaces
        the one held, and an action button always sends its value. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then those of the item that differ from their defaults,
        texts (the selection list too) escaped. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Value texts (generic-protocol items; others as the base)

    juce::StringArray VgetValueLabels() override;
    juce::String VgetOptionLabel (int32_t value) override;
    juce::String VgetValueText (int32_t rawValue) override;

    //==============================================================================
    // Setters of the item's view

    void VsetPendrelLabel (const juce::String& text)    { pendrelLabel = text; }
    /** Replaces the selection list by the entries of a text, split at commas outside
        single quotes (the quotes stay in the entries). */
    void VsetPendrelOptionStrings (const juce::String& text);
    /** Names the label picture and marks the item modified. */
    void VsetPendrelImageFile (const juce::String& fileName);

    //==============================================================================
    // Accessors

    uint8_t VgetControllerID() const noexcept               { return controllerID; }
    void VsetControllerID (uint8_t id) noexcept             { controllerID = id; }
    const juce::String& VgetPendrelLabel() const noexcept   { return pendrelLabel; }
    uint8_t VgetReverse() const noexcept                    { return reverse; }
    int32_t VgetActionType() const noexcept                 { return actionType; }
    void VsetActionType (int32_t type) noexcept             { actionType = type; }
    const juce::String& VgetToggleOnText() const noexcept   { return toggleOnText; }
    const juce::String& VgetToggleOffText() const noexcept  { return toggleOffText; }
    const juce::StringArray& VgetOptions() const noexcept   { return options; }
    bool VisAdvance() const noexcept                        { return advance; }
    void VsetAdvance (bool flag) noexcept                   { advance = flag; }
    bool VisLabelImage() const noexcept                     { return labelImage; }
    void VsetLabelImage (bool flag) noexcept                { labelImage = flag; }
    const juce::String& VgetImage() const noexcept          { return image; }
    const juce::MemoryBlock& VgetImageData() const noexcept { return imageData; }
    void VsetImageData (const juce::MemoryBlock& bytes)     { imageData = bytes; }
    int32_t VgetSliderTimeout() const noexcept              { return sliderTimeout; }

private:
    /** Row 33: a label of 1 to 10 characters, else a warning. */
    bool vupdateLabel (const juce::String& text);
    /** Row 178: the row value c gives the type c - 1, "None" never. */
    bool vupdateActionType (int row);
    /** Steps between the effective minimum and maximum (a step of 0 or below counts
        as 1; an inverted range has none). */
    int64_t vgetRangeStepCount() const;
    /** The choice number (value + 1) of each value label: the definition's, or for a
        generic-protocol item the value each selection-list entry stands for. */
    juce::Array<int> vgetActionChoiceNumbers() const;

    uint8_t controllerID = 0;
    juce::String pendrelLabel;
    uint8_t reverse = 0;
    int32_t actionType = noAction;
    juce::String toggleOnText;
    juce::String toggleOffText;
    juce::StringArray options;
    bool advance = false;
    bool labelImage = false;
    juce::String image;
    juce::MemoryBlock imageData;
    int32_t sliderTimeout = defaultSliderTimeout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPendrelControlComponent)
};
