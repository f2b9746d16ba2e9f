#pragma once

#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDynamicLabelElement.h"

/**
    A text label of a panel page, 60 x 20 when new: the text it shows and the
    template that the page turns into that text for each channel or band when it
    repeats the label ("Output #o", "#GEQFrequency").

    Files of older versions carry the text as `NAME` only. In a web panel both texts
    are one line, escaped for the JavaScript string they stand in. Owns its texts;
    message thread only.
*/
class VDrawingLabelComponent : public VDrawingComponent,
                               public VDynamicLabelElement
{
public:
    /** The 31 third-octave band labels, "20" to "20K". */
    static const juce::StringArray& VgetGEQBandLabels();

    VDrawingLabelComponent() = default;
    ~VDrawingLabelComponent() override = default;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** A rounded box filled in the component colour, its outline and the text. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    /** Sets the shown text from the dynamic text for one cell of the label's group.
        "#i" and "#o" take the whole name from their list when it has a non-empty
        entry at the index, else the first whole-word placeholder becomes the index
        + 1; "#f" becomes the output index + 1; the last that applies decides. A
        placeholder found only inside a word leaves the dynamic text as it stands.
        "#GEQFrequency" alone takes the band label of the cell. Tells the views when
        any applied; the modified flag is not touched. */
    void VexpandDynamicLabelText (int32_t count, int32_t inputIndex, int32_t outputIndex,
                                  const juce::StringArray* inputNames, const juce::StringArray* outputNames) override;

    const juce::String& VgetLabelText() const noexcept      { return labelText; }
    const juce::String& VgetDynamicLabelText() const noexcept { return dynamicLabelText; }
    void VsetLabelText (const juce::String& text)           { labelText = text; }
    void VsetDynamicLabelText (const juce::String& text)    { dynamicLabelText = text; }

private:
    juce::String labelText;
    juce::String dynamicLabelText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingLabelComponent)
};
