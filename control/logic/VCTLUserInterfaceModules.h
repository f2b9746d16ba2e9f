#pragma once

#include "control/logic/VCTLValueModule.h"

/**
    The user-interface modules of the control schematic: a toggle button (UIBTN), a
    momentary button (UIMBTN), a slider (UISLID) and a radio button (UIRBTN, a
    slider by another definition). Each keeps the state a control panel shows and
    changes while the schematic runs ("Current State", or the slider's position
    0..1000 in "Current Value"); a panel change arrives as `VsetParameterValue` and
    the next pass turns it into an output value. A value on the input (UIBTN,
    UISLID, UIRBTN) drives the output and the shown state, or with "Pass through" 1
    ("Input update UI only") the shown state alone.

    Every parameter is module-wide: `VsetParameterValue` ignores a channel other
    than 255 and a parameter the module does not list; flags are set by the text
    "1", numbers by `getDoubleValue`, the button type and the position by their
    leading decimal integer (the position is not limited to 0..1000). State changes
    leave as reports; the modules never write the current-value list. All run-time
    state lives under the module lock.
*/

/** UIBTN and the sliders: processed in every pass. */
class VCTLUIInputModule : public VCTLValueModule
{
public:
    bool VisProcessRequired (const VCTLIOBuffers&) override { return true; }
protected:
    /** Input 0 when it is connected and holds a value (its updated byte is not
        asked); null otherwise. */
    const juce::var* vuiInput (const VCTLIOBuffers& buffers) const;
};

/** UIBTN: "In State" 0, "Out State" 1, "Button Type" 2 (kept, not used), "Current
    State" 3, "Pass through" 4. Processed in every pass; a valid input is reported
    in every pass and, passed through, written in every pass. */
class VCTLUIBTN__CComponent : public VCTLUIInputModule
{
public:
    void VinitializeProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    bool inState = false, outState = false, currentState = false, uiOnly = false;
    int32_t buttonType = 0;
    juce::String inPath, outPath, currentPath;
};

/** UIMBTN: "Out State" 0, "Current State" 1; no input. A pass (pending after a
    panel change) writes "Current State" when it differs from "Out State". */
class VCTLUIMBTN_CComponent : public VCTLValueModule
{
public:
    void VinitializeProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    bool outState = false, currentState = false;
    juce::String outPath, currentPath;
};

/**
    UISLID and UIRBTN: "In Value" 0, "Out Value" 1, P2 "Range High Value" 2 (the
    value at position 0), P3 "Range Low Value" 3 (the value at position 1000),
    position 4 ("Current Value"), "Pass through" 5. The value of a position p is
    P2 + p (P3 - P2) / 1000; the position of a value runs linearly from P2 to P3 and
    stops at 0 and 1000 (either way round; with P2 = P3 it is 0 up to P2 and 1000
    above). Processed in every pass.

    The output follows a moved position only while it does not already stand at
    that position: an input whose value lies between two positions (or outside the
    range) stays the output, instead of alternating with its position's value from
    pass to pass.
*/
class VCTLUISliderModule : public VCTLUIInputModule
{
public:
    void VinitializeProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

    /** The value at a position, and the position of a value (see the class comment). */
    double VgetPositionValue (int32_t position) const;
    int32_t VgetValuePosition (double value) const;

private:
    double inValue = 0.0, outValue = 0.0, high = 0.0, low = 0.0;
    int32_t position = 0;
    bool uiOnly = false;
    juce::String inPath, outPath, positionPath;
};

class VCTLUISLID_CComponent : public VCTLUISliderModule
{
};

class VCTLUIRBTN_CComponent : public VCTLUISliderModule
{
};
