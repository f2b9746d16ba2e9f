/*
 * Runs the panel controls of a schematic: a button that can follow an input, a button without one,
 * and sliders. The panel changes a control through `VsetParameterValue`, which stores the value
 * and marks the module pending; the next pass finds that the control's state no longer matches
 * what was last sent out, and writes it. Where there is an input, such a panel change goes out
 * before the input is followed. Initialising must come first, as it restores the states and builds
 * the paths used for reports.
 */
#include "control/logic/VCTLUserInterfaceModules.h"

#include <cmath>

namespace
{
/** The last position of a slider. */
constexpr int32_t uiSliderTop = 1000;
} // namespace

//==============================================================================
const juce::var* VCTLUIInputModule::vuiInput (const VCTLIOBuffers& buffers) const
{
    // A null result means no cell or no valid value yet; IDs of 0 and below count as no cell. The
    // test is for valid, not updated, so an input that has once arrived is seen on each later pass
    // too.
    const int id = vgetInputBuffer (0);
    return id > 0 && buffers.VisValid (id) ? &buffers.VgetValue (id) : nullptr;
}

//==============================================================================
void VCTLUIBTN__CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    inState = vreadFlag (stateModuleType, moduleWideChannel, 0);
    outState = vreadFlag (stateModuleType, moduleWideChannel, 1);
    buttonType = vreadInteger (settingModuleType, moduleWideChannel, 2);
    currentState = vreadFlag (stateModuleType, moduleWideChannel, 3);
    uiOnly = vreadIntegerFlag (settingModuleType, moduleWideChannel, 4);
    inPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 0);
    outPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 1);
    currentPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 3);
    // Replaces the restored output state, so a difference left from the last run is not mistaken
    // for a panel click. The pending mark makes the first pass send the state instead.
    outState = currentState;
    vsetPending (true);
}

void VCTLUIBTN__CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int out = vgetOutputBuffer (0);
    const auto* input = vuiInput (buffers);
    const bool seen = input != nullptr, value = seen && vlogicOf (*input);
    if (seen)
    {
        inState = value;
        vreportValue (inPath, VlogicText (value), changedPaths, changedTexts);
    }

    // A click shows as a difference between the two states. Say the output is false, the input
    // false and a click sets `currentState` true: this pass writes true, and the next one follows
    // the input again and writes false.
    if (currentState != outState && ! uiOnly)
    {
        // A panel click goes out first; the input waits for the next pass.
        buffers.VwriteValue (out, currentState);
        outState = currentState;
        vreportValue (outPath, VlogicText (outState), changedPaths, changedTexts);
    }
    else if (seen)
    {
        // With `uiOnly` set the input moves only the displayed state, and the output cell is left
        // alone.
        if (! uiOnly)
        {
            buffers.VwriteValue (out, value);
            // The cell is written on each pass with a valid input, but the output state is
            // reported only when it changes.
            if (outState != value)
            {
                outState = value;
                vreportValue (outPath, VlogicText (value), changedPaths, changedTexts);
            }
        }
        currentState = value;
        vreportValue (currentPath, VlogicText (value), changedPaths, changedTexts);
    }
    else if (VisProcessPending())
    {
        // Without a valid input, this is how the restored state reaches the output after a start.
        buffers.VwriteValue (out, currentState);
        outState = currentState;
        vreportValue (outPath, VlogicText (outState), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLUIBTN__CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    if (channel != moduleWideChannel || parameter > 4)
        return;
    const juce::ScopedLock sl (VgetModuleLock());
    const bool flag = text == "1";
    switch (parameter)
    {
        // Setting 3 is what a click changes. Setting either 1 or 3 alone can make the two states
        // differ, and so cause a write in the next pass.
        case 0: inState = flag; break;
        case 1: outState = flag; break;
        case 2: buttonType = VparseInteger (text); break;
        case 3: currentState = flag; break;
        default: uiOnly = flag; break;
    }
    vsetPending (true);
}

//==============================================================================
void VCTLUIMBTN_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    outState = vreadFlag (stateModuleType, moduleWideChannel, 0);
    currentState = vreadFlag (stateModuleType, moduleWideChannel, 1);
    outPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 0);
    currentPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 1);
    // The two states are not aligned here, so a difference restored from the list is sent by the
    // first pass. If they are equal, the output stays unwritten until one of them changes.
    vsetPending (true);
}

void VCTLUIMBTN_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (currentState != outState)
    {
        buffers.VwriteValue (vgetOutputBuffer (0), currentState);
        outState = currentState;
        vreportValue (outPath, VlogicText (outState), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLUIMBTN_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    if (channel != moduleWideChannel || parameter > 1)
        return;
    const juce::ScopedLock sl (VgetModuleLock());
    (parameter == 0 ? outState : currentState) = text == "1";
    vsetPending (true);
}

//==============================================================================
double VCTLUISliderModule::VgetPositionValue (int32_t at) const
{
    // Position 0 is the `high` end and the last position the `low` end. With high 100 and low 0,
    // position 250 gives 100 + 250 * (0 - 100) / 1000 = 75.
    return high + (double) at * (low - high) / (double) uiSliderTop;
}

int32_t VCTLUISliderModule::VgetValuePosition (double value) const
{
    if (std::isnan (value) || std::isnan (high) || std::isnan (low))
        return 0;
    // Equal ends would divide by zero below, so the value can only sit at one end or the other.
    if (high == low)
        return value <= high ? 0 : uiSliderTop;
    // The ends may be set the other way round, with `high` the smaller number; the comparisons
    // then flip so that position 0 still belongs to `high`.
    const bool rising = high < low;
    if (rising ? value <= high : value >= high)
        return 0;
    if (rising ? value >= low : value <= low)
        return uiSliderTop;
    // The fraction is cut off, not rounded: with high 100 and low 0, a value of 75.05 gives 249.5
    // and so position 249.
    return juce::jlimit (0, uiSliderTop, VtruncateToInt32 ((value - high) / (low - high) * (double) uiSliderTop));
}

void VCTLUISliderModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    inValue = vreadNumber (stateModuleType, moduleWideChannel, 0);
    outValue = vreadNumber (stateModuleType, moduleWideChannel, 1);
    high = vreadNumber (settingModuleType, moduleWideChannel, 2);
    low = vreadNumber (settingModuleType, moduleWideChannel, 3);
    position = vreadInteger (stateModuleType, moduleWideChannel, 4);
    uiOnly = vreadIntegerFlag (settingModuleType, moduleWideChannel, 5);
    inPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 0);
    outPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 1);
    positionPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 4);
    vsetPending (true);
}

void VCTLUISliderModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                juce::Array<const juce::String*>& changedPaths,
                                                juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int out = vgetOutputBuffer (0);
    const auto* cell = vuiInput (buffers);
    const bool seen = cell != nullptr;
    const double input = seen ? vnumberOf (*cell) : 0.0;
    if (seen)
    {
        inValue = input;
        vreportValue (inPath, VnumberText (input), changedPaths, changedTexts);
    }

    const double shown = VgetPositionValue (position);
    // Positions are compared because an input rarely falls exactly on a step. With high 100 and
    // low 0, an input of 75.05 sets position 249, which stands for 75.1; the values differ, but
    // the positions agree, so this is not taken for a panel move.
    const bool moved = VgetValuePosition (outValue) != position;
    if (shown != outValue && moved && ! uiOnly)
    {
        // A panel move goes out first; the input waits for the next pass.
        outValue = shown;
        buffers.VwriteValue (out, shown);
        vreportValue (outPath, VnumberText (shown), changedPaths, changedTexts);
    }
    else if (seen)
    {
        const int32_t at = VgetValuePosition (input);
        if (! uiOnly)
        {
            // The output gets the input's exact value; only the displayed position is cut to a
            // step.
            buffers.VwriteValue (out, input);
            outValue = input;
            vreportValue (outPath, VnumberText (input), changedPaths, changedTexts);
        }
        position = at;
        vreportValue (positionPath, juce::String (at), changedPaths, changedTexts);
    }
    else if (VisProcessPending() && moved)
    {
        outValue = shown;
        buffers.VwriteValue (out, shown);
        vreportValue (outPath, VnumberText (shown), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLUISliderModule::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    if (channel != moduleWideChannel || parameter > 5)
        return;
    const juce::ScopedLock sl (VgetModuleLock());
    switch (parameter)
    {
        case 0: inValue = text.getDoubleValue(); break;
        case 1: outValue = text.getDoubleValue(); break;
        // New ends change what the position stands for. With low 0, position 250 and output 75,
        // raising `high` from 100 to 200 puts 75 at position 625, so the next pass sees a move and
        // writes 150.
        case 2: high = text.getDoubleValue(); break;
        case 3: low = text.getDoubleValue(); break;
        case 4: position = VparseInteger (text); break;
        default: uiOnly = text == "1"; break;
    }
    vsetPending (true);
}
