/*
 * Runs the gates, the inverter and the timed or stored-state modules of the control logic.
 * Initialisation restores stored inputs, outputs and settings, builds the report paths and marks
 * the module as pending; after that, passes read the input cells, report changes and write the
 * outputs. The timed modules turn edges into times in milliseconds and act on them in a later
 * pass, so an output changes no sooner than the first pass after its time has come. Settings
 * changed from outside mark the module as pending again. State is touched under the module lock,
 * and a pass ends in the inherited one.
 */
#include "control/logic/VCTLLogicModules.h"

namespace
{
/** Takes every entry due at or before `now` from an ordered queue; each one later
    than `latest` becomes the latest and sets the output to `value`. */
bool vtakeDueLogicEdges (std::deque<int64_t>& queue, int64_t now, int64_t& latest, bool value, bool& output)
{
    bool fired = false;
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (*it <= now)
        {
            // A caller with two queues passes the same `latest` to both calls, so the later edge
            // wins. With a rising entry at 1100 and a falling one at 1150, a pass at 1200 ends
            // with off. At equal times the queue taken first wins, as the comparison is strict.
            if (*it > latest)
            {
                latest = *it;
                output = value;
                fired = true;
            }
            // An entry that is due but not later than `latest` is dropped without effect.
            it = queue.erase (it);
        }
        else
        {
            // The scan goes on past an entry that is not due, because a delay shortened between
            // two edges can put an earlier time behind a later one.
            ++it;
        }
    }
    return fired;
}
} // namespace

//==============================================================================
VCTLLogicGateComponent::~VCTLLogicGateComponent()
{
    // The qualified name binds the call to this class at compile time.
    VCTLLogicGateComponent::VreleaseProcessControl();
}

void VCTLLogicGateComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Initialisation appends to the lists, so a second run without this release would double them.
    // The lock is taken again inside, which a JUCE critical section allows on the same thread.
    VCTLLogicGateComponent::VreleaseProcessControl();
    const int count = VgetInputTotal();
    for (int n = 0; n < count; ++n)
    {
        lastInputs.push_back (vreadFlag (stateModuleType, (uint8_t) n, 0));
        inputPaths.add (vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0));
    }
    // The gate has one output, stored under the module-wide channel, while every input is stored
    // under its own channel number.
    lastOutput = vreadFlag (stateModuleType, moduleWideChannel, 1);
    outputPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 1);
    vsetPending (true);
}

void VCTLLogicGateComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    inputPaths.clear();
    lastOutput = false;
    outputPath = {};
}

void VCTLLogicGateComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                    juce::Array<const juce::String*>& changedPaths,
                                                    juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // The smaller of the two counts keeps the index inside lastInputs when the number of inputs
    // has changed since initialisation.
    const int count = juce::jmin (VgetInputTotal(), (int) lastInputs.size());
    if (count > 0)
    {
        // The start value and the combining step are what set one kind of gate apart from another;
        // the rest of the pass is common to them.
        bool allValid = true, anyUpdated = false, accumulator = vstartValue();
        for (int n = 0; n < count; ++n)
        {
            const int id = vgetInputBuffer (n);
            if (! buffers.VisValid (id))
            {
                // The loop goes on instead of stopping, so that changes on the remaining inputs
                // are still remembered and reported, although the output cannot be formed in this
                // pass.
                allValid = false;
                continue;
            }
            anyUpdated = anyUpdated || buffers.VisUpdated (id);
            const bool value = vlogicOf (buffers.VgetValue (id));
            accumulator = vcombine (accumulator, value);
            if (value != lastInputs[(size_t) n])
            {
                lastInputs[(size_t) n] = value;
                vreportValue (inputPaths.getReference (n), VlogicText (value), changedPaths, changedTexts);
            }
        }
        // An output needs a valid value on every input and an update on at least one. Inputs that
        // were not updated take part with the value their cells still hold.
        if (allValid && anyUpdated)
        {
            // Written even when the result equals the last one, so the modules behind the gate see
            // an update whenever an input was updated.
            buffers.VwriteValue (vgetOutputBuffer (0), accumulator);
            lastOutput = accumulator;
            vreportValue (outputPath, VlogicText (accumulator), changedPaths, changedTexts);
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
VCTLNOT____CComponent::~VCTLNOT____CComponent()
{
    VCTLNOT____CComponent::VreleaseProcessControl();
}

void VCTLNOT____CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLNOT____CComponent::VreleaseProcessControl();
    const int count = VgetInputTotal();
    for (int n = 0; n < count; ++n)
    {
        lastInputs.push_back (vreadFlag (stateModuleType, (uint8_t) n, 0));
        lastOutputs.push_back (vreadFlag (stateModuleType, (uint8_t) n, 1));
        inputPaths.add (vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0));
        outputPaths.add (vbuildValuePath (stateModuleType, (uint8_t) n, 0, 1));
    }
    vsetPending (true);
}

void VCTLNOT____CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    lastOutputs.clear();
    inputPaths.clear();
    outputPaths.clear();
}

void VCTLNOT____CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // The lists were sized at initialisation, so the count matches them even if the number of
    // inputs has changed since.
    const int count = (int) lastInputs.size();
    for (int n = 0; n < count; ++n)
    {
        const int id = vgetInputBuffer (n);
        // The channels are independent: an input without an update skips its own output and holds
        // up no other one.
        if (! buffers.VisFresh (id))
            continue;
        const bool value = vlogicOf (buffers.VgetValue (id));
        if (value != lastInputs[(size_t) n])
        {
            lastInputs[(size_t) n] = value;
            vreportValue (inputPaths.getReference (n), VlogicText (value), changedPaths, changedTexts);
        }
        // Stands outside the comparison above, so an updated input of equal value still passes an
        // update on.
        buffers.VwriteValue (vgetOutputBuffer (n), ! value);
        lastOutputs[(size_t) n] = ! value;
        vreportValue (outputPaths.getReference (n), VlogicText (! value), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
void VCTLLDELAY_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLLDELAY_CComponent::VreleaseProcessControl();
    vrestoreChannels();
    onDelay = vreadInteger (settingModuleType, moduleWideChannel, 2);
    offDelay = vreadInteger (settingModuleType, moduleWideChannel, 3);
    vsetPending (true);
}

void VCTLLDELAY_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int64_t now = VgetNowMilliseconds();
    // Read before the loop and before the inherited pass, which clears the mark. While it is set,
    // a channel queues an edge from its present value even if its input was not updated.
    const bool pending = VisProcessPending();
    int queued = 0;
    for (int n = 0; n < (int) channels.size(); ++n)
    {
        auto& channel = channels[(size_t) n];
        bool value = false;
        if (vreadChannel (buffers, n, value, changedPaths, changedTexts)
            && (buffers.VisUpdated (vgetInputBuffer (n)) || pending))
        {
            // The time is fixed when the edge is queued; a delay changed later affects new edges
            // only. With an on delay of 100, an input that is on at 1000 queues 1100.
            if (value)
                channel.rising.push_back (now + onDelay);
            else
                channel.falling.push_back (now + offDelay);
        }
        // Starts anew for each channel, so that times of one channel do not suppress edges of
        // another.
        int64_t latest = 0;
        bool fired = vtakeDueLogicEdges (channel.rising, now, latest, true, channel.output);
        // The call stands on the left of the || so that it runs even when a rising edge has fired;
        // the other way round, due falling edges would stay in the queue.
        fired = vtakeDueLogicEdges (channel.falling, now, latest, false, channel.output) || fired;
        if (fired)
            vwriteChannel (buffers, n, changedPaths, changedTexts);
        queued += (int) (channel.rising.size() + channel.falling.size());
    }
    vsetWaiting (queued);
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLLDELAY_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const bool perChannel = parameter <= 1;
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter > 3)
        return;
    // Parameters 0 and 1 index the channel list directly, so the module-wide number and numbers
    // past its end are refused. The two delays apply to the whole module and skip this test.
    if (perChannel && (channel == moduleWideChannel || channel >= (int) channels.size()))
        return;
    switch (parameter)
    {
        case 0: channels[channel].lastInput = text == "1"; break;
        case 1: channels[channel].output = text == "1"; break;
        case 2: onDelay = VparseInteger (text); break;
        default: offDelay = VparseInteger (text); break;
    }
    vsetPending (true);
}

//==============================================================================
VCTLLTIMER_CComponent::~VCTLLTIMER_CComponent()
{
    VCTLLTIMER_CComponent::VreleaseProcessControl();
}

void VCTLLTIMER_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLLTIMER_CComponent::VreleaseProcessControl();
    outputPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 0);
    outputState = vreadIntegerFlag (stateModuleType, moduleWideChannel, 0);
    started = vreadIntegerFlag (settingModuleType, moduleWideChannel, 1);
    period = vreadInteger (settingModuleType, moduleWideChannel, 2);
    // A pulse or a running period is not carried over a new initialisation: the timer begins with
    // the output phase low and no deadline set.
    pulseHigh = false;
    deadline = 0;
    vsetPending (true);
}

void VCTLLTIMER_CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    outputPath = {};
    outputState = false;
    started = false;
    period = 0;
    pulseHigh = false;
    deadline = 0;
}

bool VCTLLTIMER_CComponent::VisProcessRequired (const VCTLIOBuffers& buffers)
{
    // Time passes without any input changing, so a running timer asks for every pass. A pulse
    // still high counts too, even after a stop, because a further pass has to end it. These
    // members are read here without the module lock.
    return started.load() || pulseHigh.load() || deadline.load() != 0
        || VCTLCompilableComponent::VisProcessRequired (buffers);
}

void VCTLLTIMER_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int64_t now = VgetNowMilliseconds();
    // A pulse lasts from one pass to the next, not for a set time. Ending it comes before the
    // start test, so the next period can begin in this same pass.
    if (pulseHigh)
    {
        pulseHigh = false;
        deadline = 0;
        outputState = false;
        buffers.VwriteValue (vgetOutputBuffer (0), false);
        vreportValue (outputPath, "0", changedPaths, changedTexts);
    }
    if (started)
    {
        // A deadline of 0 means that no period is running. With a period of 100, a pass at 1000
        // sets 1100, and the pulse comes in the first pass later than 1100. The following period
        // counts from the pass that ends the pulse, so the spacing of pulses is longer than the
        // period.
        if (deadline == 0)
        {
            // A period of zero or less sets no deadline, and the timer stays silent while started.
            if (period > 0)
                deadline = now + period;
        }
        else if (now > deadline)
        {
            pulseHigh = true;
            deadline = 0;
            outputState = true;
            buffers.VwriteValue (vgetOutputBuffer (0), true);
            vreportValue (outputPath, "1", changedPaths, changedTexts);
        }
    }
    else
    {
        // Stopping drops the running period; a new start counts a full one.
        deadline = 0;
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLLTIMER_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter > 2)
        return;
    switch (parameter)
    {
        case 0: outputState = text == "1"; break;
        case 1: started = text == "1"; break;
        // Parameter 2, as higher numbers were refused above. A deadline already set is kept, so
        // the new period takes effect from the next one.
        default: period = VparseInteger (text); break;
    }
    vsetPending (true);
}

//==============================================================================
VCTLLTRIG__CComponent::~VCTLLTRIG__CComponent()
{
    VCTLLTRIG__CComponent::VreleaseProcessControl();
}

void VCTLLTRIG__CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLLTRIG__CComponent::VreleaseProcessControl();
    const int count = VgetInputTotal();
    for (int n = 0; n < count; ++n)
    {
        lastInputs.push_back (vreadFlag (stateModuleType, (uint8_t) n, 0));
        inputPaths.add (vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0));
    }
    output = vreadFlag (stateModuleType, moduleWideChannel, 1);
    outputPath = vbuildValuePath (stateModuleType, moduleWideChannel, 0, 1);
    width = vreadInteger (settingModuleType, moduleWideChannel, 2);
    vsetPending (true);
}

void VCTLLTRIG__CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    inputPaths.clear();
    output = false;
    outputPath = {};
    onQueue.clear();
    offQueue.clear();
    vsetWaiting (0);
    lastOff = 0;
}

void VCTLLTRIG__CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int64_t now = VgetNowMilliseconds();
    for (int n = 0; n < (int) lastInputs.size(); ++n)
    {
        const int id = vgetInputBuffer (n);
        if (! buffers.VisValid (id))
            continue;
        const bool value = vlogicOf (buffers.VgetValue (id));
        if (value == lastInputs[(size_t) n])
            continue;
        // Remembered before the falling edge is sorted out, since the next rise is found only by
        // comparing with it.
        lastInputs[(size_t) n] = value;
        vreportValue (inputPaths.getReference (n), VlogicText (value), changedPaths, changedTexts);
        // Only a rising edge starts a pulse; a falling one ends here.
        if (! value)
            continue;
        // Pulses are lined up with a gap of one width between them. With a width of 50, a rise at
        // 1000 queues on at 1000 and off at 1050; another rise at 1010 finds 1050 as the last off
        // and queues on at 1100 and off at 1150.
        if (! offQueue.empty())
        {
            const int64_t last = offQueue.back();
            onQueue.push_back (last + width);
            // The doubling is done in 64 bits.
            offQueue.push_back (last + 2 * (int64_t) width);
        }
        else if (now < lastOff + width)
        {
            // No pulse is waiting, but the last one ended less than a width ago. With a width of
            // 50 and an end at 1050, a rise at 1070 waits until 1100.
            onQueue.push_back (lastOff + width);
            offQueue.push_back (lastOff + 2 * (int64_t) width);
        }
        else
        {
            onQueue.push_back (now);
            offQueue.push_back (now + width);
        }
    }

    // Due edges are first applied to a copy, so that several edges in one pass lead to at most one
    // write of the output.
    bool candidate = output, fired = false;
    int64_t latest = 0;
    for (auto it = onQueue.begin(); it != onQueue.end();)
    {
        if (*it > now)
        {
            ++it;
            continue;
        }
        candidate = true;
        // Handed to the falling queue below, where an off time that is not later than this on time
        // is dropped without switching the output.
        latest = *it;
        fired = true;
        it = onQueue.erase (it);
    }
    fired = vtakeDueLogicEdges (offQueue, now, latest, false, candidate) || fired;
    if (fired)
    {
        // Takes the scheduled time rather than the time of the pass, so a late pass does not
        // lengthen the gap before the next pulse.
        if (! candidate)
            lastOff = latest;
        // If a pass comes so late that a whole pulse lies behind it, the copy ends as off again
        // and nothing is written for that pulse.
        if (candidate != output)
        {
            output = candidate;
            buffers.VwriteValue (vgetOutputBuffer (0), output);
            vreportValue (outputPath, VlogicText (output), changedPaths, changedTexts);
        }
    }
    vsetWaiting ((int) (onQueue.size() + offQueue.size()));
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLLTRIG__CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter != 2)
        return;
    // Pulses already queued keep the times worked out with the former width.
    width = VparseInteger (text);
    vsetPending (true);
}

//==============================================================================
void VCTLLFLICK_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLLFLICK_CComponent::VreleaseProcessControl();
    vrestoreChannels();
    hold = vreadInteger (settingModuleType, moduleWideChannel, 2);
    vsetPending (true);
}

void VCTLLFLICK_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int64_t now = VgetNowMilliseconds();
    int running = 0;
    for (int n = 0; n < (int) channels.size(); ++n)
    {
        auto& channel = channels[(size_t) n];
        bool value = false;
        if (vreadChannel (buffers, n, value, changedPaths, changedTexts)
            && ((channel.deadline != 0 && value != channel.candidate) || (channel.deadline == 0 && value != channel.output)))
        {
            // A new value becomes the output only after it has held for the hold time. While a
            // deadline runs, the input is compared with the candidate, otherwise with the output,
            // so a steady input does not push its own deadline back.
            channel.candidate = value;
            // With a hold of 50 and the output off, an input on at 1000 sets 1050. If it goes off
            // at 1020, the candidate becomes off and the deadline moves to 1070.
            channel.deadline = now + hold;
        }
        // The test follows the start of the deadline in the same pass, so a hold of 0 passes a
        // change on at once.
        if (channel.deadline != 0 && now >= channel.deadline)
        {
            channel.output = channel.candidate;
            channel.deadline = 0;
            // Also runs when the candidate has returned to the present output, so a bounce ends
            // with that value written once more.
            vwriteChannel (buffers, n, changedPaths, changedTexts);
        }
        // Counts the channels whose deadline still runs after this pass.
        if (channel.deadline != 0)
            ++running;
    }
    vsetWaiting (running);
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLLFLICK_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter != 2)
        return;
    // A deadline that already runs keeps its time; the next change uses the new hold.
    hold = VparseInteger (text);
    vsetPending (true);
}

//==============================================================================
VCTLLFLIPF_CComponent::~VCTLLFLIPF_CComponent()
{
    VCTLLFLIPF_CComponent::VreleaseProcessControl();
}

void VCTLLFLIPF_CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLLFLIPF_CComponent::VreleaseProcessControl();
    for (int i = 0; i < 3; ++i)
    {
        inputPaths[i] = vbuildValuePath (stateModuleType, moduleWideChannel, 0, (uint8_t) i);
        lastInputs[i] = vreadFlag (stateModuleType, moduleWideChannel, (uint8_t) i);
    }
    statePath = vbuildValuePath (keptStateModuleType, moduleWideChannel, 0, 4);
    // The state is read with a module type of its own, apart from the one used for the three
    // inputs.
    state = vreadFlag (keptStateModuleType, moduleWideChannel, 4);
    vsetPending (true);
}

void VCTLLFLIPF_CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (auto& value : lastInputs)
        value = false;
    state = false;
}

void VCTLLFLIPF_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (int i = 0; i < 3; ++i)
    {
        const int id = vgetInputBuffer (i);
        if (! buffers.VisFresh (id))
            continue;
        const bool value = vlogicOf (buffers.VgetValue (id));
        // Works on edges: an input that stays on acts once, and has to go off before it can act
        // again.
        if (value == lastInputs[i])
            continue;
        if (value)
        {
            // Input 0 sets, input 1 resets and input 2 toggles. They are taken in this order
            // within a pass, each on the result of the one before: set and reset rising together
            // end in off, and so do set and toggle.
            state = i == 0 ? true : (i == 1 ? false : ! state);
            vreportValue (statePath, VlogicText (state), changedPaths, changedTexts);
            // Every accepted rise writes the output, even a set while the state is already on.
            buffers.VwriteValue (vgetOutputBuffer (0), state);
        }
        // Falling edges are stored as well, although they leave the state alone, so that the next
        // rise can be told from a steady on.
        lastInputs[i] = value;
        vreportValue (inputPaths[i], VlogicText (value), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLLFLIPF_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, VgetInputTotal()) || parameter != 4)
        return;
    // Changes the stored state alone; the output cell is written with the next rising input.
    state = VparseInteger (text) == 1;
    vsetPending (true);
}
