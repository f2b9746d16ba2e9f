#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    The panel control that shows one LED: lit while its parameter's raw value is at
    or above the threshold, or below it when reversed. It adds to the base the
    threshold, the lit colour and the reverse switch.

    Web export: one `G_objectList` entry around the base's common block (the colour
    escaped for a JavaScript string) and the LED's HTML block, whose value field is
    read-only when the control is not controllable.

    Owns nothing beyond the base's; message thread only. A failed write or a base
    export that fails reports false; nothing is shown to the user.
*/
class VControlLedComponent : public VControlBaseComponent
{
public:
    VControlLedComponent() = default;

    //==============================================================================
    // Model object

    /** The LED's defaults, the base initialisation, proxies not ready, 70 x 30. */
    void VobjectInitialize() override;
    /** The base clone, then every LED field; another class is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then the LED's that differ from their neutral values
        (the colour escaped). */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Web panel export

    /** The LED's own properties and HTML block in the entry `VControlKindBody` frames. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    // Accessors

    int32_t VgetThreshold() const noexcept              { return threshold; }
    const juce::String& VgetLedColor() const noexcept   { return ledColor; }
    bool VisReverse() const noexcept                    { return reverse; }

private:
    juce::String vgetWebHtmlBlock() const;

    int32_t threshold = 0;
    juce::String ledColor;
    bool reverse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlLedComponent)
};
