#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    The panel control that shows its parameter's value (typically a level) as a bar
    of LED segments, vertical or horizontal, with or without a peak marker (meter
    types 1 to 4). It adds to the base the number of segments, the colours of lit and
    unlit segments and the labels at both ends of the scale; files of an older form
    give the type only through their definition name (`DEF_NAME`).

    A segment count read from a file is held to 0 .. `maxLoadedLeds`, so that no file
    makes a view draw an unbounded bar; the property display may set any count.

    Web export: one `G_objectList` entry around the base's common block (the colours
    escaped for a JavaScript string) and the meter's HTML block; a type outside 1 to 4
    writes an empty `objType` and no HTML.

    Owns nothing beyond the base's; message thread only. A failed write or a base
    export that fails reports false; nothing is shown to the user.
*/
class VControlMeterComponent : public VControlBaseComponent
{
public:
    /** Meter types (`meterType`). */
    enum MeterType
    {
        verticalMeter = 1,
        horizontalMeter = 2,
        verticalPeakMeter = 3,
        horizontalPeakMeter = 4
    };

    /** Most segments a meter read from a file keeps. */
    static constexpr int32_t maxLoadedLeds = 32;
    /** Segments of a meter that does not say otherwise. */
    static constexpr int32_t defaultLedCount = 16;

    /** The web `objType` of a meter type; empty outside 1 to 4. */
    static juce::String VgetWebObjectType (int32_t type);

    VControlMeterComponent() = default;

    //==============================================================================
    // Model object

    /** The meter's defaults (a vertical meter of 16 segments), the base
        initialisation, proxies not ready, 50 x 100. */
    void VobjectInitialize() override;
    /** The base clone, then every meter field but the definition name; another class
        is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then the meter's; an old file's type comes from `DEF_NAME`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then the meter's that differ from their neutral values
        (texts escaped); `DEF_NAME` only with the definition-name context as `contextB`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Web panel export

    /** The meter's own properties and HTML block in the entry `VControlKindBody` frames. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    //==============================================================================
    // Accessors

    int32_t VgetMeterType() const noexcept                  { return meterType; }
    void VsetMeterType (int32_t type) noexcept              { meterType = type; }
    int32_t VgetNumLed() const noexcept                     { return numLed; }
    const juce::String& VgetLedColor() const noexcept       { return ledColor; }
    const juce::String& VgetLedOffColor() const noexcept    { return ledOffColor; }
    const juce::String& VgetMaxLabel() const noexcept       { return maxLabel; }
    const juce::String& VgetMinLabel() const noexcept       { return minLabel; }
    const juce::String& VgetDefinitionName() const noexcept { return defName; }
    void VsetDefinitionName (const juce::String& name)      { defName = name; }

private:
    /** The HTML block of the meter type; empty outside 1 to 4. */
    juce::String vgetWebHtmlBlock() const;

    int32_t meterType = verticalMeter;
    int32_t numLed = defaultLedCount;
    juce::String ledColor;
    juce::String ledOffColor;
    juce::String maxLabel;
    juce::String minLabel;
    juce::String defName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlMeterComponent)
};
