#pragma once

#include "model/definitions/VObjectDefinition.h"

#include <unordered_map>

/**
    One controllable value of a module: its value type and default, its integer range
    and step, unit and decimal precision, an optional table of texts for its values,
    a few flags and the scope in which a module repeats it.

    Values are stored as signed 32-bit integers holding the real value times
    10^precision (precision 3: stored -45000 is -45.0). The definition ID is the
    parameter number within its module; number 0 is valid.

    Created and loaded by its module definition, read-only afterwards (any thread).
    Saving and copying carry only the base definition's fields.
*/
class VParameterDefinition : public VObjectDefinition
{
public:
    /** The unit in which a module repeats the parameter (`DUPLICATE_POLICY`). */
    enum Scope
    {
        scopeNone = 0,
        scopeModule,
        scopeChannel,
        scopeAux,
        scopeAuxOfChannel0,
        scopeChannelAndAux,
        numScopes
    };

    /** Highest value the string map can name (`STR_0` .. `STR_256`). */
    static constexpr int maxMappedValue = 256;

    VParameterDefinition();

    /** Reads the parameter; returns the base load's result (the parameter number, which
        may be 0). The parameter's own attributes are read whatever that result is. */
    int VloadXML (const juce::XmlElement* element) override;

    //==============================================================================
    /** stored / 10^precision. */
    double VgetRealValue (int stored) const;
    /** The real value rounded to the display decimals, halves away from zero. */
    double VgetRoundedRealValue (int stored) const;
    /** The string-map text of the value, else the real value in the display format. */
    juce::String VgetMappedString (int stored) const;
    /** 10^precision as an integer (1 for precision 0); a precision above 9 gives 10^9,
        the largest power of ten an int holds. */
    int VgetPrecisionScale() const;
    static constexpr int maxScalePrecision = 9;

    /** Writes "max:.., min:.., step:..,\n" and, with a string map, the texts of the
        values (or the first `labelCount` labels) for a web control panel script, each
        label escaped for a JavaScript string. False when the stream refuses a write. */
    bool VwriteWebPanelRange (juce::OutputStream& stream, int labelCount, const juce::StringArray& labels) const;

    //==============================================================================
    int VgetValueType() const noexcept { return valueType; }
    const juce::var& VgetDefaultValue() const noexcept { return defaultValue; }
    int VgetMaximum() const noexcept { return maximum; }
    int VgetMinimum() const noexcept { return minimum; }
    int VgetStep() const noexcept { return step; }
    bool VhasStringMap() const noexcept { return hasStringMap; }
    juce::uint8 VgetModuleType() const noexcept { return moduleType; }
    const juce::String& VgetUnit() const noexcept { return unit; }
    juce::uint16 VgetPrecision() const noexcept { return precision; }
    bool VisNotReadBack() const noexcept { return notReadBack; }
    const juce::String& VgetDisplayFormat() const noexcept { return displayFormat; }
    int VgetDisplayDecimals() const noexcept { return displayDecimals; }
    /** The offered choices: texts and, at the same positions, IDs (value + 1). */
    const juce::StringArray& VgetChoiceTexts() const noexcept { return choiceTexts; }
    const juce::Array<int>& VgetChoiceIDs() const noexcept { return choiceIDs; }
    /** The string-map text of a value, or null when the map has none. */
    const juce::String* VgetStringMapEntry (int value) const;
    bool VisNotCurrentValue() const noexcept { return notCurrentValue; }
    bool VisNotInPresets() const noexcept { return notInPresets; }
    int VgetScope() const noexcept { return scope; }

    /** "NONE", "MODULE", "CHANNEL", "AUX", "AUX_CHNL0", "CHANNEL_AUX" for 0..5. */
    static const juce::String& VgetScopeName (int scope);
    /** "STR_<v>" for v 0..256; empty beyond. */
    static const juce::String& VgetStringMapAttributeName (int value);
    /** The scope number of a `DUPLICATE_POLICY` text (0 for unknown texts). */
    static int VparseScope (const juce::String& text);

private:
    int valueType = 0;
    juce::var defaultValue{0};
    int maximum = 0;
    int minimum = 0;
    int step = 0;
    bool hasStringMap = false;
    juce::uint8 moduleType = 0;
    juce::String unit;
    juce::uint16 precision = 0;
    bool notReadBack = false;
    juce::String displayFormat;
    int displayDecimals = 0;
    juce::StringArray choiceTexts;
    juce::Array<int> choiceIDs;
    std::unordered_map<int, juce::String> stringMap;
    bool notCurrentValue = false;
    bool notInPresets = false;
    int scope = 0;

    void vbuildChoices (const juce::XmlElement& element);
    void vderiveDisplayFormat();
};

//==============================================================================
/** A parameter of a control-logic module; nothing added. */
class VCTLParameterDefinition : public VParameterDefinition
{
};

/**
    A parameter of a DSP module: adds the mini-panel control kind and the flags and
    kinds that the hardware, USB and third-party control exports consult.
*/
class VDSPParameterDefinition : public VParameterDefinition
{
public:
    enum MiniControlType
    {
        miniControlNone = 0,
        miniControlDial,
        miniControlButton,
        miniControlDialButton
    };

    int VloadXML (const juce::XmlElement* element) override;

    int VgetMiniControlType() const noexcept { return miniControlType; }
    bool VisMicPreampParameter() const noexcept { return micPreamp; }
    bool VisHardwareLogicOutParameter() const noexcept { return hardwareLogicOut; }
    bool VisUSBControlParameter() const noexcept { return usbControl; }
    bool VisLimited() const noexcept { return limited; }
    bool VisThirdPartyToggle() const noexcept { return thirdToggle; }
    bool VisThirdPartyIncrement() const noexcept { return thirdIncrement; }
    juce::uint8 VgetThirdPartyType() const noexcept { return thirdType; }
    juce::uint8 VgetThirdPartyStringType() const noexcept { return thirdStringType; }

private:
    int miniControlType = 0;
    bool micPreamp = false;
    bool hardwareLogicOut = false;
    bool usbControl = false;
    bool limited = false;
    bool thirdToggle = false;
    bool thirdIncrement = false;
    juce::uint8 thirdType = 0;
    juce::uint8 thirdStringType = 0;
};

/** A parameter of an AW DSP module: adds the handle by which the module addresses it. */
class VAWDSPParameterDefinition : public VParameterDefinition
{
public:
    int VloadXML (const juce::XmlElement* element) override;

    const juce::String& VgetHandle() const noexcept { return handle; }

private:
    juce::String handle;
};
