#pragma once

#include "control/logic/VCTLCompilableUserDefinedComponent.h"

#include <string>
#include <vector>

/**
    The Lua script module (800800, "ULUA___C"): whenever one of its inputs is
    updated, the script runs in the shared Lua state (`VCTLLuaRuntime`) with one
    argument, the table of every input's last value, and returns the table of output
    values and a debug text.

    Pin keys: inputs are numbered from 1 over the logic, then numeric, then
    byte-stream inputs, each key the number and "_Logic", "_Numeric" or "_Binary"
    ("1_Logic", "2_Numeric", "3_Binary"); outputs likewise from 1. Values: a boolean,
    a number, or a string of the bytes. An output is written when the script's table
    holds a value of its kind under its key that differs from the last one written
    (or the output is not valid yet); other values leave it as it is.

    Settings and states: "Script Body" (0, 255, 0, 0; each backslash followed by "r"
    becomes a carriage return), "Script Error" (9, 255, 0, 1) and "Debug Log"
    (9, 255, 0, 2), reported when they change. A script that does not load, fails,
    runs out of time or memory, or returns anything but a table and a string or
    number fails the run with its message as the debug text; the next run with an
    updated input tries again.

    Run time under the module lock (and the shared state's lock), as the base says.
*/
class VCTLULUA___CComponent : public VCTLCompilableUserDefinedComponent
{
public:
    static constexpr uint8_t scriptParameter = 0, errorParameter = 1, debugParameter = 2;

    VCTLULUA___CComponent();
    ~VCTLULUA___CComponent() override;

    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;
    /** Channel 255, parameter 0: the new script, used from the next run. Others are ignored. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

    /** The run-time state, for the owner's display and tests. */
    const juce::StringArray& VgetInputKeys() const noexcept  { return inputKeys; }
    const juce::StringArray& VgetOutputKeys() const noexcept { return outputKeys; }
    const juce::String& VgetDebugText() const noexcept       { return debugText; }
    bool VhasScriptError() const noexcept                    { return scriptError; }

    /** The text with every backslash followed by "r" made a carriage return. */
    static juce::String VexpandCarriageReturns (const juce::String& text);

private:
    /** One pin's last value (its kind picks the field). */
    struct PinValue
    {
        int32_t kind = logicPointKind;
        bool flag = false;
        double number = 0.0;
        std::string bytes;
    };

    /** Runs the script on the last inputs; false with the message to report. */
    bool vrunScript (juce::String& message, std::vector<PinValue>& results, std::vector<bool>& present);
    void vfail (const juce::String& message, juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);

    static void vbuildPins (const int32_t counts[3], juce::StringArray& keys, std::vector<PinValue>& values);

    juce::StringArray inputKeys, outputKeys;
    std::vector<PinValue> lastInputs, lastOutputs;
    juce::String script, debugText;
    bool scriptError = false;
    juce::String errorPath, debugPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLULUA___CComponent)
};
