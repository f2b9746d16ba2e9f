/*
 * Implements the queue, constant, buffer, delay and selector modules of the control schematic once
 * for two kinds of value, numbers and byte blocks. The templates hold the pass logic and use the
 * kind's static functions to read, compare, write and restore values, while the kind's flags
 * settle the few rules that differ. Initialisation releases the old state, rebuilds it and marks
 * the module pending; a pass compares inputs with remembered values, writes outputs, adds reports
 * and ends in the base class's pass. A setting change stores the new value and marks the module
 * pending again, so the next pass acts on it. The run-time state is guarded by the module lock,
 * which is re-entrant: initialisation calls release while holding it.
 */
#include "control/logic/VCTLValueKindModules.h"

#include "core/VMemoryUtil.h"

#include <algorithm>

//==============================================================================
bool VCTLNumber::Vread (const VCTLIOBuffers& buffers, int id, Value& value)
{
    // A failed read leaves `value` as it was, so callers must test the result before using it. For
    // numbers a valid cell is enough; its content is converted whatever its type.
    if (! buffers.VisValid (id))
        return false;
    value = VCTLValueModule::vnumberOf (buffers.VgetValue (id));
    return true;
}

void VCTLNumber::Vwrite (VCTLIOBuffers& buffers, int id, const Value& value)
{
    buffers.VwriteValue (id, value);
}

VCTLNumber::Value VCTLNumber::Vrestore (const VCTLValueModule& module, uint8_t moduleType, uint8_t channel, uint8_t parameter)
{
    return module.vreadNumber (moduleType, channel, parameter);
}

bool VCTLByteStream::Vread (const VCTLIOBuffers& buffers, int id, Value& value)
{
    if (! buffers.VisValid (id))
        return false;
    // The pointer refers to the block inside the buffer's cell, hence the copy below: remembered
    // and queued values must outlive the pass. A valid cell that carries no block counts as no
    // value.
    const auto* block = VCTLValueModule::vblockOf (buffers.VgetValue (id));
    if (block == nullptr)
        return false;
    VUtility::VcopyMemoryBlock (value, *block);
    return true;
}

bool VCTLByteStream::Vsame (const Value& a, const Value& b) noexcept
{
    return VUtility::VsameBytes (a, b);
}

void VCTLByteStream::Vassign (Value& target, const Value& source)
{
    VUtility::VcopyMemoryBlock (target, source);
}

void VCTLByteStream::Vwrite (VCTLIOBuffers& buffers, int id, const Value& value)
{
    // The var holds its own copy of the bytes, so the caller may change or drop `value`
    // afterwards.
    buffers.VwriteValue (id, juce::var (value));
}

VCTLByteStream::Value VCTLByteStream::VfromText (const juce::String& text)
{
    juce::MemoryBlock block;
    // JUCE skips characters that are not hex digits and drops a last digit without a partner: "0A
    // 1f" gives the two bytes 0x0A and 0x1F, and an empty text gives an empty block.
    block.loadFromHexString (text);
    return block;
}

VCTLByteStream::Value VCTLByteStream::Vrestore (const VCTLValueModule& module, uint8_t moduleType, uint8_t channel,
                                                uint8_t parameter)
{
    juce::var value;
    // A missing setting and one that is not a block both fall through to the empty block. The
    // block is returned as a copy because `value`, which owns it, ends with this function.
    if (module.vreadSetting (moduleType, channel, 0, parameter, value))
        if (const auto* block = VCTLValueModule::vblockOf (value))
            return *block;
    return {};
}

//==============================================================================
template <class Kind>
void VCTLQueueModule<Kind>::VinitializeProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    // Release must come first because the loop below appends: without it a second initialisation
    // would double the remembered inputs. The class name in the call keeps it on this class's
    // version instead of dispatching to an override.
    VCTLQueueModule::VreleaseProcessControl();
    const int count = this->VgetInputTotal();
    for (int c = 0; c < count; ++c)
        lastInputs.push_back (this->vrestoreLast ((uint8_t) c, 0));
    lastOutput = this->vrestoreLast (VCTLValueModule::moduleWideChannel, 1);
    this->vsetPending (true);
}

template <class Kind>
void VCTLQueueModule<Kind>::VreleaseProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    lastInputs.clear();
    queue.clear();
    this->vsetWaiting (0);
    lastOutput = Value();
    Kind::Module::VreleaseProcessControl();
}

template <class Kind>
void VCTLQueueModule<Kind>::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    Value v {};
    for (int c = 0; c < (int) lastInputs.size(); ++c)
    {
        const int id = this->vgetInputBuffer (c);
        // An input queues when it arrives updated, even with an equal value, or when its value
        // differs from the remembered one. The read stands first because `v` holds this input's
        // value only after it succeeds.
        if (! Kind::Vread (buffers, id, v) || ! (buffers.VisUpdated (id) || ! Kind::Vsame (v, lastInputs[(size_t) c])))
            continue;
        Kind::Vassign (lastInputs[(size_t) c], v);
        this->vreportOf ((uint8_t) c, 0, v, changedPaths, changedTexts);
        queue.push_back (v);
    }
    // This runs after all inputs have queued, so a value that meets an empty queue leaves in the
    // same pass. With inputs 0 and 1 both updated and nothing waiting, input 0's value leaves now,
    // input 1's in the next pass, and the waiting count below is 1.
    if (! queue.empty())
    {
        // Moving spares a copy of a byte block; the emptied front entry is removed at once, before
        // anything can read it.
        lastOutput = std::move (queue.front());
        queue.pop_front();
        this->vwriteOutput (buffers, 0, lastOutput);
        this->vreportOf (VCTLValueModule::moduleWideChannel, 1, lastOutput, changedPaths, changedTexts);
    }
    this->vsetWaiting ((int) queue.size());
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}


//==============================================================================
template <class Kind>
void VCTLConstantModule<Kind>::VinitializeProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    VCTLConstantModule::VreleaseProcessControl();
    const int count = this->VgetOutputTotal();
    for (int c = 0; c < count; ++c)
    {
        this->vpath ((uint8_t) c, 0);
        // Constants are restored through the kind directly and not through `vrestoreLast`, which
        // would give byte streams an empty value: a constant has to come back for both kinds.
        constants.push_back (Kind::Vrestore (*this, VCTLValueModule::stateModuleType, (uint8_t) c, 0));
    }
    this->vsetPending (true);
}

template <class Kind>
void VCTLConstantModule<Kind>::VreleaseProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    constants.clear();
    Kind::Module::VreleaseProcessControl();
}

template <class Kind>
void VCTLConstantModule<Kind>::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                      juce::Array<const juce::String*>& changedPaths,
                                                      juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    // Read before the base class's pass at the end, which settles the pending mark.
    const bool pending = this->VisProcessPending();
    for (int c = 0; c < (int) constants.size(); ++c)
    {
        // A constant is written again only when its output's buffer holds nothing valid or the
        // module is pending. In a settled schematic the pass therefore writes and reports nothing
        // here.
        if (buffers.VisValid (this->vgetOutputBuffer (c)) && ! pending)
            continue;
        this->vwriteOutput (buffers, c, constants[(size_t) c]);
        this->vreportOf ((uint8_t) c, 0, constants[(size_t) c], changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

template <class Kind>
void VCTLConstantModule<Kind>::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    // Channel 255 is never below the count: a constant needs its channel.
    if (parameter != 0 || channel >= constants.size())
        return;
    constants[channel] = Kind::VfromText (text);
    // The pending mark belongs to the module, not to the channel, so the next pass sends all
    // constants again, including the unchanged ones.
    this->vsetPending (true);
}

//==============================================================================
template <class Kind>
void VCTLBufferModule<Kind>::VinitializeProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    VCTLBufferModule::VreleaseProcessControl();
    constexpr uint8_t moduleWide = VCTLValueModule::moduleWideChannel;
    this->vpath (moduleWide, 0);
    // The last enable is restored for both kinds, unlike the values below, so the first pass
    // reports the enable only when it differs from the kept state.
    lastEnable = Kind::keptFlagsAsIntegers ? this->vreadIntegerFlag (VCTLValueModule::stateModuleType, moduleWide, 0)
                                           : this->vreadFlag (VCTLValueModule::stateModuleType, moduleWide, 0);
    const int inputs = this->VgetInputTotal() - 1;
    // Input 0 is the enable, so data channels start at input 1. With 5 inputs and 3 outputs,
    // numbers get 4 channels and byte streams 3. The lower bound of 0 covers a module without
    // inputs, where `inputs` is -1.
    const int count = juce::jmax (0, Kind::channelsNeedOutputs ? juce::jmin (inputs, this->VgetOutputTotal()) : inputs);
    for (int c = 0; c < count; ++c)
    {
        lastInputs.push_back (this->vrestoreLast ((uint8_t) c, 1));
        lastOutputs.push_back (this->vrestoreLast ((uint8_t) c, 2));
    }
    levelMode = this->vreadIntegerFlag (VCTLValueModule::settingModuleType, moduleWide, 3);
    this->vsetPending (true);
}

template <class Kind>
void VCTLBufferModule<Kind>::VreleaseProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    lastInputs.clear();
    lastOutputs.clear();
    lastEnable = levelMode = false;
    Kind::Module::VreleaseProcessControl();
}

template <class Kind>
void VCTLBufferModule<Kind>::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                    juce::Array<const juce::String*>& changedPaths,
                                                    juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    const int enableID = this->vgetInputBuffer (0);
    // An enable that is not valid counts as false, so losing it after a true one is reported as a
    // change and stops the outputs.
    const bool enable = buffers.VisValid (enableID) && VCTLValueModule::vlogicOf (buffers.VgetValue (enableID));
    if (enable != lastEnable)
    {
        lastEnable = enable;
        this->vreport (VCTLValueModule::moduleWideChannel, 0, VCTLValueModule::VlogicText (enable), changedPaths,
                       changedTexts);
    }
    // Rising-edge mode passes in every pass the enable arrives updated and true.
    const bool pass = enable && (buffers.VisUpdated (enableID) || levelMode);
    Value v {};
    for (int c = 0; c < (int) lastInputs.size(); ++c)
    {
        // Channel c reads input c + 1 and writes output c. An input without a value is skipped,
        // and its remembered input and output stay as they are.
        if (! Kind::Vread (buffers, this->vgetInputBuffer (c + 1), v))
            continue;
        // Input changes are followed and reported even while the enable is false; only the outputs
        // wait for `pass`.
        if (! Kind::Vsame (v, lastInputs[(size_t) c]))
        {
            Kind::Vassign (lastInputs[(size_t) c], v);
            this->vreportOf ((uint8_t) c, 1, v, changedPaths, changedTexts);
        }
        if (pass)
        {
            // While passing, the output is written and reported whether or not the value changed.
            Kind::Vassign (lastOutputs[(size_t) c], v);
            this->vreportOf ((uint8_t) c, 2, v, changedPaths, changedTexts);
            this->vwriteOutput (buffers, c, v);
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

template <class Kind>
void VCTLBufferModule<Kind>::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    const int inputs = this->VgetInputTotal();
    // The channel is only checked, never used to pick a value: one mode serves the whole module.
    // With 5 inputs the limit is 5 for numbers, the enable included, and 4 for byte streams.
    if (! VCTLValueModule::vchannelAccepted (channel, Kind::channelsNeedOutputs ? inputs - 1 : inputs) || parameter != 3)
        return;
    // Only the exact text "1" turns level mode on; other texts, such as "true" or "01", turn it
    // off.
    levelMode = text == "1";
    this->vsetPending (true);
}

//==============================================================================
template <class Kind>
int VCTLDelayModule<Kind>::vchannelCount() const
{
    // Byte streams need a pair of input and output: 5 inputs and 3 outputs give 3 channels, while
    // numbers get 5.
    return Kind::channelsNeedOutputs ? juce::jmin (this->VgetInputTotal(), this->VgetOutputTotal()) : this->VgetInputTotal();
}

template <class Kind>
void VCTLDelayModule<Kind>::VinitializeProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    VCTLDelayModule::VreleaseProcessControl();
    const int count = vchannelCount();
    // Channels start from default values for both kinds and `vrestoreLast` is not used. Release
    // has emptied the list, so entries scheduled before a restart are gone.
    channels.resize ((size_t) count);
    for (int c = 0; c < count; ++c)
    {
        // The paths are built here for parameters 0 and 1, the two that the pass reports under
        // their kept paths.
        this->vpath ((uint8_t) c, 0);
        this->vpath ((uint8_t) c, 1);
    }
    delay = this->vreadInteger (VCTLValueModule::settingModuleType, VCTLValueModule::moduleWideChannel, 2);
    this->vsetPending (true);
}

template <class Kind>
void VCTLDelayModule<Kind>::VreleaseProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    channels.clear();
    this->vsetWaiting (0);
    Kind::Module::VreleaseProcessControl();
}

template <class Kind>
void VCTLDelayModule<Kind>::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths,
                                                   juce::StringArray& changedTexts)
{
    const int64_t now = this->VgetNowMilliseconds(); // once per pass, before the lock
    const juce::ScopedLock sl (this->VgetModuleLock());
    const bool pending = this->VisProcessPending();
    int waiting = 0;
    Value x {};
    for (int c = 0; c < (int) channels.size(); ++c)
    {
        auto& channel = channels[(size_t) c];
        const int id = this->vgetInputBuffer (c);
        if (Kind::Vread (buffers, id, x))
        {
            // A number channel starts with a remembered 0, so a first input of 0 would look
            // unchanged; `hasInput` makes sure it is still reported. Byte streams go by the
            // comparison alone.
            if ((Kind::reportsFirstInput && ! channel.hasInput) || ! Kind::Vsame (x, channel.lastInput))
            {
                channel.hasInput = true;
                Kind::Vassign (channel.lastInput, x);
                this->vreportOf ((uint8_t) c, 0, x, changedPaths, changedTexts);
            }
            // A changed value that does not arrive updated is reported above but not scheduled,
            // unless the module is pending. With `now` 5000 and a delay of 250 the entry is due at
            // 5250 and leaves in the first pass at or after that time. A delay of 0 makes it due
            // in this pass.
            if (buffers.VisUpdated (id) || pending)
                channel.delayed.emplace_back (now + delay, x);
        }
        // At most one entry per channel leaves per pass: the first due in list order.
        const auto due = std::find_if (channel.delayed.begin(), channel.delayed.end(),
                                       [now] (const auto& entry) { return entry.first <= now; });
        // The list is in order of arrival, not of due time, because the delay can change between
        // entries. An entry made at 5000 with delay 250 is due at 5250; one made at 5100 after the
        // delay became 50 is due at 5150 and overtakes it. This step stands outside the read
        // above, so scheduled entries still leave when the input is no longer valid.
        if (due != channel.delayed.end())
        {
            Kind::Vassign (channel.lastOutput, due->second);
            this->vwriteOutput (buffers, c, channel.lastOutput);
            this->vreportOf ((uint8_t) c, 1, channel.lastOutput, changedPaths, changedTexts);
            // Erased only now, since `due` is the source of the copy above and becomes invalid
            // here.
            channel.delayed.erase (due);
        }
        // Counted after the departure, so an entry that was due together with another but had to
        // stay is included.
        waiting += (int) channel.delayed.size();
    }
    this->vsetWaiting (waiting);
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

template <class Kind>
void VCTLDelayModule<Kind>::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    const int accepted = Kind::channelsNeedOutputs ? vchannelCount() : this->VgetInputTotal();
    if (! VCTLValueModule::vchannelAccepted (channel, accepted) || parameter != 2)
        return;
    delay = VCTLValueModule::VparseInteger (text);
    // Being pending, the next pass schedules each channel's present input once more with the new
    // delay, even if it does not arrive updated.
    this->vsetPending (true);
}

//==============================================================================
template <class Kind>
void VCTLSelectorModule<Kind>::VinitializeProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    VCTLSelectorModule::VreleaseProcessControl();
    this->vpath (VCTLValueModule::moduleWideChannel, 0);
    // For byte streams neither this nor release touches `lastSelector`. A selector that returns
    // with the same index after a restart is then no change, and the data passes only when it
    // arrives updated.
    if (Kind::restoresLastValues)
        lastSelector = this->vreadNumber (VCTLValueModule::stateModuleType, VCTLValueModule::moduleWideChannel, 0);
    vrestoreValues();
    this->vsetPending (true);
}

template <class Kind>
void VCTLSelectorModule<Kind>::VreleaseProcessControl()
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    // This is a virtual call into the derived selector, which owns the values. The derived
    // destructors therefore run release themselves: once only this base is left, the pure virtual
    // function has no override to reach.
    vclearValues();
    if (Kind::restoresLastValues)
        lastSelector = 0.0;
    Kind::Module::VreleaseProcessControl();
}

template <class Kind>
void VCTLSelectorModule<Kind>::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                      juce::Array<const juce::String*>& changedPaths,
                                                      juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (this->VgetModuleLock());
    // Without a valid selector the index stays 0, which selects nothing, and `lastSelector` is
    // kept. If the selector comes back with the same index, that is not a change.
    Selection selection;
    const int selectID = this->vgetInputBuffer (0);
    if (buffers.VisValid (selectID))
    {
        const double selector = VCTLValueModule::vnumberOf (buffers.VgetValue (selectID));
        selection.present = true;
        selection.index = VCTLValueModule::VtruncateToSelector (selector);
        // Both sides are truncated before they are compared, so moving from 2.2 to 2.8 still
        // selects 2 and is neither a change nor a report.
        if (selection.index != VCTLValueModule::VtruncateToSelector (lastSelector))
        {
            lastSelector = selector;
            selection.changed = true;
            this->vreport (VCTLValueModule::moduleWideChannel, 0, juce::String ((juce::uint64) selection.index),
                           changedPaths, changedTexts);
        }
    }
    // On false the base class's pass is left out, and with it the step that would clear the
    // pending mark, so the module goes on waiting for a selection.
    if (vselect (buffers, selection, changedPaths, changedTexts))
        VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
template <class Kind>
void VCTLInputSelector<Kind>::vrestoreValues()
{
    // Input 0 is the selector, so `lastInputs[c]` belongs to input c + 1; the bound of 0 covers a
    // module without inputs.
    const int count = juce::jmax (0, this->VgetInputTotal() - 1);
    for (int c = 0; c < count; ++c)
        lastInputs.push_back (this->vrestoreLast ((uint8_t) c, 1));
    lastOutput = this->vrestoreLast (VCTLValueModule::moduleWideChannel, 2);
}

template <class Kind>
void VCTLInputSelector<Kind>::vclearValues()
{
    lastInputs.clear();
    lastOutput = Value();
}

template <class Kind>
bool VCTLInputSelector<Kind>::vselect (VCTLIOBuffers& buffers, const Selection& selection,
                                       juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const uint32_t s = selection.index;
    const int count = (int) lastInputs.size();
    Value v {};
    // All data inputs are followed, selected or not, and before the output is chosen, so the
    // remembered value used further down is up to date.
    for (int c = 0; c < count; ++c)
    {
        if (Kind::Vread (buffers, this->vgetInputBuffer (c + 1), v) && ! Kind::Vsame (v, lastInputs[(size_t) c]))
        {
            Kind::Vassign (lastInputs[(size_t) c], v);
            this->vreportOf ((uint8_t) c, 1, v, changedPaths, changedTexts);
        }
    }
    // The 1-based index equals the input number because input 0 is the selector: index 2 reads
    // input 2, whose remembered value is `lastInputs[1]`. Index 0 or one above the count gives -1.
    const int selectedID = s >= 1 && s <= (uint32_t) count ? this->vgetInputBuffer ((int) s) : -1;
    const bool selected = selectedID >= 0 && buffers.VisValid (selectedID);
    // Byte streams stop here when the index is out of range or its input is not valid; the input
    // changes found above have already been reported.
    if (Kind::waitsForSelection && ! selected)
        return false;
    // A steady selection with no update writes nothing. The value is read straight into
    // `lastOutput`; the fallback matters for byte streams only, as a number can be read from any
    // valid input.
    if (selection.present && selected && (selection.changed || buffers.VisUpdated (selectedID)))
    {
        // A valid input without a value of the kind passes the last value it held.
        if (! Kind::Vread (buffers, selectedID, lastOutput))
            Kind::Vassign (lastOutput, lastInputs[(size_t) s - 1]);
        this->vwriteOutput (buffers, 0, lastOutput);
        this->vreportOf (VCTLValueModule::moduleWideChannel, 2, lastOutput, changedPaths, changedTexts);
    }
    return true;
}

//==============================================================================
template <class Kind>
void VCTLOutputSelector<Kind>::vrestoreValues()
{
    lastInput = this->vrestoreLast (VCTLValueModule::moduleWideChannel, 1);
    // One remembered value per output, reported as parameter 2 on the output's channel; the single
    // data input is module-wide.
    const int count = this->VgetOutputTotal();
    for (int c = 0; c < count; ++c)
        lastOutputs.push_back (this->vrestoreLast ((uint8_t) c, 2));
}

template <class Kind>
void VCTLOutputSelector<Kind>::vclearValues()
{
    lastInput = Value();
    lastOutputs.clear();
}

template <class Kind>
bool VCTLOutputSelector<Kind>::vselect (VCTLIOBuffers& buffers, const Selection& selection,
                                        juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const uint32_t s = selection.index;
    const int dataID = this->vgetInputBuffer (1);
    Value v {};
    const bool hasData = Kind::Vread (buffers, dataID, v);
    // The data input is followed even when no output is selected.
    if (hasData && ! Kind::Vsame (v, lastInput))
    {
        Kind::Vassign (lastInput, v);
        this->vreportOf (VCTLValueModule::moduleWideChannel, 1, v, changedPaths, changedTexts);
    }
    // Depends on the index alone. A byte stream selector with a good index but no data therefore
    // returns true below and does not keep waiting.
    const bool selected = s >= 1 && s <= (uint32_t) lastOutputs.size();
    if (Kind::waitsForSelection && ! selected)
        return false;
    // A changed selection sends the present data to the newly named output even if the data did
    // not arrive updated. The output named before is not written, neither cleared nor repeated.
    if (selection.present && hasData && selected && (selection.changed || buffers.VisUpdated (dataID)))
    {
        // Outputs count from 0: index 2 writes output 1 and reports on channel 1.
        const int index = (int) s - 1;
        Kind::Vassign (lastOutputs[(size_t) index], v);
        this->vwriteOutput (buffers, index, v);
        this->vreportOf ((uint8_t) index, 2, v, changedPaths, changedTexts);
    }
    return true;
}

//==============================================================================
template class VCTLQueueModule<VCTLNumber>;
// The function bodies exist only in this source file, so each template has to be instantiated here
// for each kind. A further kind or template needs its line here and the matching `extern template`
// line in the header; without the one here, its users would fail to link.
template class VCTLQueueModule<VCTLByteStream>;
template class VCTLConstantModule<VCTLNumber>;
template class VCTLConstantModule<VCTLByteStream>;
template class VCTLBufferModule<VCTLNumber>;
template class VCTLBufferModule<VCTLByteStream>;
template class VCTLDelayModule<VCTLNumber>;
template class VCTLDelayModule<VCTLByteStream>;
template class VCTLSelectorModule<VCTLNumber>;
template class VCTLSelectorModule<VCTLByteStream>;
template class VCTLInputSelector<VCTLNumber>;
template class VCTLInputSelector<VCTLByteStream>;
template class VCTLOutputSelector<VCTLNumber>;
template class VCTLOutputSelector<VCTLByteStream>;
