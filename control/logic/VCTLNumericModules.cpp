/*
 * Does the arithmetic of several schematic modules: a range converter, a comparison switch, sums
 * and products, subtraction and division against a group, and a stepping counter. Initialisation
 * first releases, then builds the value paths, restores remembered values and settings and sets
 * the pending mark. A process pass reads input buffers, reports changed values as path and text
 * pairs, writes the output buffers and ends in the base class. Parameter setters change the same
 * state between passes, so these methods take the module lock. In modules with per-channel lists,
 * the list sizes set at initialisation decide how many channels a pass covers.
 */
#include "control/logic/VCTLNumericModules.h"

namespace
{
/** Whether a (module-wide or per-channel) setting reaches a stored value: a
    per-channel one needs a channel below `channels`, a module-wide one any channel
    the module accepts. */
bool vnumericSettingReaches (bool perChannel, uint8_t channel, int channels) noexcept
{
    // Keeps a per-channel write inside the lists, which are empty until initialisation and again
    // after release, so a setting that comes at such a time is refused instead of indexing past
    // the end.
    return perChannel ? channel < channels : true;
}
} // namespace

//==============================================================================
void VCTLNumericModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // References returned by vpath point into this container, so they must not be used after a
    // release.
    paths.clear();
}

// Builds a path on first use and returns the stored string afterwards. Channel and parameter are
// packed into one key, the channel in the high byte: channel 1, parameter 2 gives 258, and channel
// 255, parameter 1 gives 65281, so no two pairs collide.
const juce::String& VCTLNumericModule::vpath (uint8_t channel, uint8_t parameter)
{
    const int key = ((int) channel << 8) | (int) parameter;
    auto found = paths.find (key);
    if (found == paths.end())
        found = paths.emplace (key, vbuildValuePath (stateModuleType, channel, 0, parameter)).first;
    return found->second;
}

// Must be called with the module lock held, because the path lookup may add to the shared
// container.
void VCTLNumericModule::vreport (uint8_t channel, uint8_t parameter, const juce::String& text,
                                 juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    vreportValue (vpath (channel, parameter), text, changedPaths, changedTexts);
}

//==============================================================================
VCTLNRCONV_CComponent::~VCTLNRCONV_CComponent() { VCTLNRCONV_CComponent::VreleaseProcessControl(); }

// Sizes both lists to the input total, one entry per converter channel. The paths are built here,
// with the results ignored, so that processing only has to look them up.
void VCTLNRCONV_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Clearing first keeps a second initialisation from appending to the old lists. The nested
    // lock is fine because a JUCE critical section can be entered again by the thread that holds
    // it. The qualified name picks this class's own version.
    VCTLNRCONV_CComponent::VreleaseProcessControl();
    const int count = VgetInputTotal();
    for (int c = 0; c < count; ++c)
    {
        vpath ((uint8_t) c, 0);
        vpath ((uint8_t) c, 1);
        lastInputs.push_back (vstate ((uint8_t) c, 0));
        lastOutputs.push_back (vstate ((uint8_t) c, 1));
    }
    // These four settings apply to all channels. Inputs up to boundA give resultA, inputs from
    // boundB give resultB, and those between are interpolated: with bounds 0 and 10 and results 20
    // and 40, an input of 2.5 gives 2.5 / 10 * 20 + 20 = 25.
    boundA = vreadNumber (settingModuleType, moduleWideChannel, 2);
    boundB = vreadNumber (settingModuleType, moduleWideChannel, 3);
    resultA = vreadNumber (settingModuleType, moduleWideChannel, 4);
    resultB = vreadNumber (settingModuleType, moduleWideChannel, 5);
    // Makes the first pass compute the outputs from valid inputs even if no input is marked as
    // updated.
    vsetPending (true);
}

void VCTLNRCONV_CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    lastOutputs.clear();
    VCTLNumericModule::VreleaseProcessControl();
}

void VCTLNRCONV_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Read once before the loop, so that every channel of this pass sees the same answer.
    const bool pending = VisProcessPending();
    for (int c = 0; c < (int) lastInputs.size(); ++c)
    {
        const int id = vgetInputBuffer (c);
        if (! buffers.VisValid (id))
            continue;
        const double x = vinput (buffers, id);
        // The input is reported on change alone, while the output below follows the updated or
        // pending mark. An input rewritten with the same value therefore gives no input report but
        // still writes and reports its output.
        if (x != lastInputs[(size_t) c])
        {
            lastInputs[(size_t) c] = x;
            vreport ((uint8_t) c, 0, VnumberText (x), changedPaths, changedTexts);
        }
        if (! buffers.VisUpdated (id) && ! pending)
            continue;
        // Tested in this order, so no division happens when A >= B.
        const double y = x <= boundA ? resultA
                       : x >= boundB ? resultB
                                     : (x - boundA) / (boundB - boundA) * (resultB - resultA) + resultA;
        buffers.VwriteValue (vgetOutputBuffer (c), y);
        lastOutputs[(size_t) c] = y;
        vreport ((uint8_t) c, 1, VnumberText (y), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

// Parameters 0 and 1 are per-channel values, 2 to 5 are the shared bounds and results. Writing
// parameter 0 only replaces what the next pass compares the input with; the buffer itself is not
// touched.
void VCTLNRCONV_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter > 5
        || ! vnumericSettingReaches (parameter <= 1, channel, (int) lastInputs.size()))
        return;
    const double value = text.getDoubleValue();
    switch (parameter)
    {
        case 0: lastInputs[channel] = value; break;
        case 1: lastOutputs[channel] = value; break;
        case 2: boundA = value; break;
        case 3: boundB = value; break;
        case 4: resultA = value; break;
        default: resultB = value; break;
    }
    // Lets changed bounds or results reach the outputs in the next pass without waiting for a new
    // input.
    vsetPending (true);
}

//==============================================================================
VCTLNIF____CComponent::~VCTLNIF____CComponent() { VCTLNIF____CComponent::VreleaseProcessControl(); }

// Output 0 carries the number of the matching channel, so there is one comparison channel fewer
// than there are outputs. The three lists grow together and must stay the same length, since
// processing indexes them all by the size of the operators.
void VCTLNIF____CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLNIF____CComponent::VreleaseProcessControl();
    vpath (moduleWideChannel, 0);
    vpath (moduleWideChannel, 1);
    const int count = vchannels();
    for (int c = 0; c < count; ++c)
    {
        vpath ((uint8_t) c, 2);
        operators.push_back (vreadInteger (settingModuleType, (uint8_t) c, 3));
        constants.push_back (vreadNumber (settingModuleType, (uint8_t) c, 4));
        states.push_back (false);
    }
    lastInput = 0.0;
    matched = 0.0;
    vsetPending (true);
}

void VCTLNIF____CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    operators.clear();
    constants.clear();
    states.clear();
    VCTLNumericModule::VreleaseProcessControl();
}

// Compares one input with each channel's constant and lets the first match win. Output 0 gets the
// channel's number counted from 1, or 0 for no match, and output c + 1 gets channel c's own
// result. While the input is not valid, no output is written.
void VCTLNIF____CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int id = vgetInputBuffer (0);
    if (buffers.VisValid (id))
    {
        const double x = vinput (buffers, id);
        // Compared in thousandths, so values that agree in three decimals are equal.
        const int32_t scaled = VtruncateToInt32 (x * 1000.0);
        if (x != lastInput)
        {
            lastInput = x;
            vreport (moduleWideChannel, 0, VnumberText (x), changedPaths, changedTexts);
        }
        if (buffers.VisUpdated (id) || VisProcessPending())
        {
            int found = 0;
            for (int c = 0; c < (int) operators.size(); ++c)
            {
                // Scaled and truncated the same way as the input, so that both sides compare as
                // whole thousandths: 1.2341 and 1.2349 both become 1234 and count as equal.
                const int32_t k = VtruncateToInt32 (constants[(size_t) c] * 1000.0);
                bool match = false;
                // Later channels are not tested once one has matched, but they still run through
                // the writes below, which sets their outputs to false. With an input of 5 and the
                // tests "> 2" and "> 3", only the first channel reads true and output 0 gets 1.
                if (found == 0)
                {
                    // An operator code outside 0 to 5 leaves the channel unmatched.
                    switch (operators[(size_t) c])
                    {
                        case 0: match = scaled == k; break;
                        case 1: match = scaled != k; break;
                        case 2: match = scaled > k; break;
                        case 3: match = scaled >= k; break;
                        case 4: match = scaled < k; break;
                        case 5: match = scaled <= k; break;
                        default: break;
                    }
                }
                if (match)
                    found = c + 1;
                states[(size_t) c] = match;
                buffers.VwriteValue (vgetOutputBuffer (c + 1), match);
                vreport ((uint8_t) c, 2, VlogicText (match), changedPaths, changedTexts);
            }
            matched = (double) found;
            buffers.VwriteValue (vgetOutputBuffer (0), matched);
            vreport (moduleWideChannel, 1, VnumberText (matched), changedPaths, changedTexts);
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLNIF____CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // The lists are one shorter than the output total: with 4 outputs they hold 3 entries, so a
    // per-channel write to channel 3 is refused here.
    if (! vchannelAccepted (channel, VgetOutputTotal()) || parameter > 4
        || ! vnumericSettingReaches (parameter >= 2, channel, (int) operators.size()))
        return;
    switch (parameter)
    {
        case 0: lastInput = text.getDoubleValue(); break;
        case 1: matched = text.getDoubleValue(); break;
        // Only the exact text "1" reads as true.
        case 2: states[channel] = text == "1"; break;
        case 3: operators[channel] = VparseInteger (text); break;
        default: constants[channel] = text.getDoubleValue(); break;
    }
    vsetPending (true);
}

//==============================================================================
void VCTLNumericAccumulator::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLNumericAccumulator::VreleaseProcessControl();
    const int count = VgetInputTotal();
    for (int i = 0; i < count; ++i)
    {
        vpath ((uint8_t) i, 0);
        // The restored value is what the first pass compares with, so an input that has not
        // changed since is not reported again.
        lastInputs.push_back (vstate ((uint8_t) i, 0));
    }
    vpath (moduleWideChannel, 1);
    lastResult = vstate (moduleWideChannel, 1);
    vsetPending (true);
}

void VCTLNumericAccumulator::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    lastResult = 0.0;
    VCTLNumericModule::VreleaseProcessControl();
}

// Folds all inputs into one value, starting from the subclass's neutral element: 0 for a sum, 1
// for a product. Inputs 2, 3 and 4 give 9 or 24. The result is written only if every input is
// valid and at least one was updated; the pending mark alone does not trigger it.
void VCTLNumericAccumulator::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                    juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    bool allPresent = true, anyUpdated = false;
    double accumulator = vstart();
    for (int i = 0; i < (int) lastInputs.size(); ++i)
    {
        const int id = vgetInputBuffer (i);
        if (! buffers.VisValid (id))
        {
            // The loop goes on so that changes of the remaining inputs are still reported,
            // although the partial result will be dropped.
            allPresent = false;
            continue;
        }
        anyUpdated = anyUpdated || buffers.VisUpdated (id);
        const double v = vinput (buffers, id);
        accumulator = vcombine (accumulator, v);
        if (v != lastInputs[(size_t) i])
        {
            lastInputs[(size_t) i] = v;
            vreport ((uint8_t) i, 0, VnumberText (v), changedPaths, changedTexts);
        }
    }
    if (allPresent && anyUpdated && ! lastInputs.empty())
    {
        buffers.VwriteValue (vgetOutputBuffer (0), accumulator);
        lastResult = accumulator;
        vreport (moduleWideChannel, 1, VnumberText (accumulator), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
void VCTLNumericGroupModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLNumericGroupModule::VreleaseProcessControl();
    vpath (moduleWideChannel, 0);
    lastFirst = vstate (moduleWideChannel, 0);
    // Input 0 stands apart from the group, so the group has one entry fewer than the inputs; the
    // lower limit keeps the count from going negative when there are none.
    const int count = juce::jmax (0, VgetInputTotal() - 1);
    for (int c = 0; c < count; ++c)
    {
        vpath ((uint8_t) c, 1);
        lastOthers.push_back (vstate ((uint8_t) c, 1));
    }
    // Results take the parameters from 2 upwards, so a module with two results uses 2 and 3.
    for (int r = 0; r < results; ++r)
        vpath (moduleWideChannel, (uint8_t) (2 + r));
    vsetPending (true);
}

void VCTLNumericGroupModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastOthers.clear();
    lastFirst = 0.0;
    VCTLNumericModule::VreleaseProcessControl();
}

// Gathers input 0 and the group, reports their changes, and leaves the calculation to
// vwriteResults, which runs under the lock taken here.
void VCTLNumericGroupModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                    juce::Array<const juce::String*>& changedPaths,
                                                    juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    bool allPresent = true, anyUpdated = false;
    double firstValue = 0.0;
    const int first = vgetInputBuffer (0);
    if (! buffers.VisValid (first))
    {
        allPresent = false;
    }
    else
    {
        anyUpdated = buffers.VisUpdated (first);
        firstValue = vinput (buffers, first);
        if (firstValue != lastFirst)
        {
            lastFirst = firstValue;
            vreport (moduleWideChannel, 0, VnumberText (firstValue), changedPaths, changedTexts);
        }
    }
    // Holds valid inputs only, so positions may shift against the channels when one is missing.
    // That does no harm, as the group is used only when all inputs are present.
    std::vector<double> group;
    group.reserve (lastOthers.size());
    for (int c = 0; c < (int) lastOthers.size(); ++c)
    {
        const int id = vgetInputBuffer (c + 1);
        if (! buffers.VisValid (id))
        {
            allPresent = false;
            continue;
        }
        anyUpdated = anyUpdated || buffers.VisUpdated (id);
        const double v = vinput (buffers, id);
        group.push_back (v);
        if (v != lastOthers[(size_t) c])
        {
            lastOthers[(size_t) c] = v;
            vreport ((uint8_t) c, 1, VnumberText (v), changedPaths, changedTexts);
        }
    }
    if (allPresent && anyUpdated)
        vwriteResults (buffers, firstValue, group, changedPaths, changedTexts);
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
void VCTLNSUB___CComponent::vwriteResults (VCTLIOBuffers& buffers, double first, const std::vector<double>& group,
                                           juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    // An empty group passes the first value through unchanged; 10 against 2 and 3 gives 5.
    double difference = first;
    for (const double v : group)
        difference -= v;
    buffers.VwriteValue (vgetOutputBuffer (0), difference);
    vreport (moduleWideChannel, 2, VnumberText (difference), changedPaths, changedTexts);
}

// Divides by the product of the whole group: 17 against 2 and 3 is divided by 6, giving quotient 2
// and remainder 5. As the quotient truncates toward zero, the remainder takes the dividend's sign:
// -7 against 2 gives -3 and -1.
void VCTLNDIV___CComponent::vwriteResults (VCTLIOBuffers& buffers, double dividend, const std::vector<double>& group,
                                           juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    double product = 1.0;
    for (const double v : group)
        product *= v;
    // Leaving before any write means neither output is touched or marked as updated; the input
    // changes have already been reported by the caller.
    if (product == 0.0)
        return;
    const int32_t quotient = VtruncateToInt32 (dividend / product);
    const double remainder = dividend - (double) quotient * product;
    buffers.VwriteValue (vgetOutputBuffer (0), (int) quotient);
    buffers.VwriteValue (vgetOutputBuffer (1), remainder);
    vreport (moduleWideChannel, 2, juce::String (quotient), changedPaths, changedTexts);
    vreport (moduleWideChannel, 3, VnumberText (remainder), changedPaths, changedTexts);
}

//==============================================================================
VCTLNINC___CComponent::~VCTLNINC___CComponent() { VCTLNINC___CComponent::VreleaseProcessControl(); }

void VCTLNINC___CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLNINC___CComponent::VreleaseProcessControl();
    for (int i = 0; i < 3; ++i)
    {
        vpath (moduleWideChannel, (uint8_t) i);
        // Restored so that the first pass sees an edge only where an input differs from its
        // remembered state.
        lastStates[i] = vreadFlag (stateModuleType, moduleWideChannel, (uint8_t) i);
    }
    vpath (moduleWideChannel, 3);
    counter = vstate (moduleWideChannel, 3);
    step = vreadNumber (settingModuleType, moduleWideChannel, 4);
    lowerLimit = vreadNumber (settingModuleType, moduleWideChannel, 5);
    upperLimit = vreadNumber (settingModuleType, moduleWideChannel, 6);
    initialValue = vreadNumber (settingModuleType, moduleWideChannel, 7);
    vsetPending (true);
}

// Forgets the input states only; the counter and settings keep their values until initialisation
// reads them again.
void VCTLNINC___CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (auto& s : lastStates)
        s = false;
    VCTLNumericModule::VreleaseProcessControl();
}

// Acts when an input goes from true to false: input 0 resets the counter, 1 adds the step and 2
// subtracts it. The rising edge is only remembered and reported.
void VCTLNINC___CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int output = vgetOutputBuffer (0);
    // While the output is not valid, the counter starts from the initial value, replacing the
    // restored one, before any input is looked at.
    if (! buffers.VisValid (output))
    {
        counter = initialValue;
        vreport (moduleWideChannel, 3, VnumberText (counter), changedPaths, changedTexts);
        buffers.VwriteValue (output, counter);
    }
    // Inputs are handled in order, so edges in the same pass build on each other. With initial
    // value 0, step 5 and limits 0 and 3, a reset and an up edge together leave 3, and a down edge
    // after them brings it back to 0.
    for (int i = 0; i < 3; ++i)
    {
        // Read whether or not the input is present: an empty value reads false.
        const bool s = vlogicOf (buffers.VgetValue (vgetInputBuffer (i)));
        if (s == lastStates[i])
            continue;
        lastStates[i] = s;
        vreport (moduleWideChannel, (uint8_t) i, VlogicText (s), changedPaths, changedTexts);
        if (s)
            continue;
        if (i == 0)
        {
            counter = initialValue;
        }
        else if (i == 1)
        {
            counter += step;
            // Counting up checks the upper limit only and counting down the lower one only. A
            // reset takes the initial value as it is, without limiting it.
            if (upperLimit < counter)
                counter = upperLimit;
        }
        else
        {
            counter -= step;
            if (lowerLimit > counter)
                counter = lowerLimit;
        }
        vreport (moduleWideChannel, 3, VnumberText (counter), changedPaths, changedTexts);
        buffers.VwriteValue (output, counter);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

// Accepts the four settings, 4 to 7; the input states and the counter, 0 to 3, cannot be set here.
// New settings leave the counter as it is and take effect when it next steps or resets.
void VCTLNINC___CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter < 4 || parameter > 7)
        return;
    const double value = text.getDoubleValue();
    switch (parameter)
    {
        case 4: step = value; break;
        case 5: lowerLimit = value; break;
        case 6: upperLimit = value; break;
        default: initialValue = value; break;
    }
    vsetPending (true);
}
