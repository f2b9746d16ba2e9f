/*
 * Runs control modules that cut, join and compare blocks of bytes, which travel between modules as
 * binary values in shared IO buffers. VinitializeProcessControl clears old state and reads the
 * settings, VprocessControlModule then works pass by pass, and VreleaseProcessControl drops the
 * state again. The two cutting modules share one process method and supply only their channel
 * settings and their way of splitting. Parameter changes may arrive between passes; they take the
 * same module lock and mark the module pending.
 */
#include "control/logic/VCTLByteStreamModules.h"

#include "core/VMemoryUtil.h"

#include <algorithm>

//==============================================================================
juce::MemoryBlock VCTLByteStreamModule::vreadBlock (uint8_t moduleType, uint8_t channel, uint8_t parameter) const
{
    juce::var value;
    // A setting that is absent and one that holds something other than a block both end as an
    // empty block.
    if (vreadSetting (moduleType, channel, 0, parameter, value))
        if (const auto* block = vblockOf (value))
            return *block;
    return {};
}

void VCTLByteStreamModule::vwriteBlock (VCTLIOBuffers& buffers, int index, const juce::MemoryBlock& block) const
{
    buffers.VwriteValue (vgetOutputBuffer (index), juce::var (block));
}

juce::MemoryBlock VCTLByteStreamModule::vblockFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    // Takes pairs of hex digits and skips other characters, so "0A FF" gives the two bytes 0x0A
    // and 0xFF.
    block.loadFromHexString (text);
    return block;
}

const juce::MemoryBlock* VCTLByteStreamModule::vinputBlock (const VCTLIOBuffers& buffers, int id)
{
    // The id is checked before the value is fetched. The result points into the buffer's own cell,
    // so it must not be used after that cell is written; the process methods copy it first when
    // they write outputs while still reading it.
    return buffers.VisValid (id) ? vblockOf (buffers.VgetValue (id)) : nullptr;
}

//==============================================================================
void VCTLByteSplitModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Needed before the settings are read: vrestoreChannels may append to its lists, so a second
    // initialisation would otherwise double the channels. The call is virtual and reaches the
    // derived module's lists. It takes the module lock again, which JUCE's re-entrant lock allows
    // on the same thread.
    VreleaseProcessControl();
    // The channel and parameter pairs are the ones vreport uses later: parameter 0 for the whole
    // input, parameter 1 for each output.
    vpath (moduleWideChannel, 0);
    const int count = VgetOutputTotal();
    for (int c = 0; c < count; ++c)
        vpath ((uint8_t) c, 1);
    vrestoreChannels (count);
    // An empty first input equals the freshly reset lastInput; pending gets it split even when its
    // buffer is not marked updated.
    vsetPending (true);
}

void VCTLByteSplitModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInput.reset();
    VCTLNumericModule::VreleaseProcessControl();
}

void VCTLByteSplitModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                 juce::Array<const juce::String*>& changedPaths,
                                                 juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int id = vgetInputBuffer (0);
    if (const auto* cell = vinputBlock (buffers, id))
    {
        const juce::MemoryBlock input (*cell); // a copy: a malformed file may give an output the same cell
        const bool fresh = buffers.VisUpdated (id) || ! VUtility::VsameBytes (input, lastInput);
        if (fresh)
        {
            VUtility::VcopyMemoryBlock (lastInput, input);
            vreport (moduleWideChannel, 0, VbytesText (lastInput), changedPaths, changedTexts);
        }
        // A pending module splits an unchanged input again, so that new settings reach the
        // outputs, but the input itself is not reported a second time.
        if (fresh || VisProcessPending())
            vsplit (buffers, input, changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLByteSplitModule::vwritePart (VCTLIOBuffers& buffers, int c, const juce::MemoryBlock& part,
                                      juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    vwriteBlock (buffers, c, part);
    vreport ((uint8_t) c, 1, VbytesText (part), changedPaths, changedTexts);
}

//==============================================================================
juce::MemoryBlock VCTLBEXTRA_CComponent::Vextract (const juce::MemoryBlock& block, int32_t from, int32_t to)
{
    // Both positions are zero-based and inclusive. For a block of 4 bytes, 1 to 2 gives end 3 and
    // two bytes; 1 to 9 is cut at the block's end and gives three; 4 to 9 has length 0 and gives
    // an empty block.
    if (from < 0 || to < 0 || to < from)
        return {};
    const auto size = (int64_t) block.getSize();
    // Computed in 64 bits, since adding 1 to the largest int32_t would overflow.
    const int64_t end = (int64_t) to < size ? (int64_t) to + 1 : size;
    const int64_t length = end - from;
    if (length < 1)
        return {};
    return juce::MemoryBlock (static_cast<const char*> (block.getData()) + from, (size_t) length);
}

void VCTLBEXTRA_CComponent::vrestoreChannels (int count)
{
    outputs.resize ((size_t) count);
    for (int c = 0; c < count; ++c)
    {
        // Both lists grow together, so one size check on froms covers tos as well.
        froms.push_back (vreadInteger (settingModuleType, (uint8_t) c, 2));
        tos.push_back (vreadInteger (settingModuleType, (uint8_t) c, 3));
    }
}

void VCTLBEXTRA_CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    outputs.clear();
    froms.clear();
    tos.clear();
    VCTLByteSplitModule::VreleaseProcessControl();
}

void VCTLBEXTRA_CComponent::vsplit (VCTLIOBuffers& buffers, const juce::MemoryBlock& input,
                                    juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    for (int c = 0; c < (int) outputs.size(); ++c)
    {
        // Each part is cut from the whole input, so ranges may overlap or leave bytes unused.
        outputs[(size_t) c] = Vextract (input, froms[(size_t) c], tos[(size_t) c]);
        vwritePart (buffers, c, outputs[(size_t) c], changedPaths, changedTexts);
    }
}

void VCTLBEXTRA_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // The size check also turns away changes that arrive before initialisation or after release,
    // when the lists are empty.
    if ((parameter != 2 && parameter != 3) || channel >= froms.size())
        return;
    (parameter == 2 ? froms : tos)[channel] = VparseInteger (text);
    vsetPending (true);
}

//==============================================================================
void VCTLBEXVAR_CComponent::vrestoreChannels (int count)
{
    channels.resize ((size_t) count);
    for (int c = 0; c < count; ++c)
    {
        auto& channel = channels[(size_t) c];
        channel.variable = vreadFlag (settingModuleType, (uint8_t) c, 2);
        channel.width = vreadInteger (settingModuleType, (uint8_t) c, 3);
        // Only the low byte is kept, so a setting of 266 becomes 10.
        channel.terminator = (uint8_t) (vreadInteger (settingModuleType, (uint8_t) c, 4) & 0xff);
    }
}

void VCTLBEXVAR_CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    channels.clear();
    VCTLByteSplitModule::VreleaseProcessControl();
}

void VCTLBEXVAR_CComponent::vsplit (VCTLIOBuffers& buffers, const juce::MemoryBlock& input,
                                    juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const auto* bytes = static_cast<const uint8_t*> (input.getData());
    const size_t size = input.getSize();
    // Fields are taken one after another, each starting where the previous one ended, so channel
    // order matters. Take the bytes 41 42 2C 43 44: a variable channel with terminator 2C gets 41
    // 42, a fixed channel of width 1 then gets the 2C, and a variable channel whose terminator
    // does not occur gets the remaining 43 44.
    size_t position = 0;
    for (int c = 0; c < (int) channels.size(); ++c)
    {
        auto& channel = channels[(size_t) c];
        // Stays so for a fixed channel of zero or negative width, which yields an empty block and
        // uses up no input.
        size_t end = position;
        if (channel.variable)
        {
            // Up to the terminator, which stays for the next field.
            end = (size_t) (std::find (bytes + position, bytes + size, channel.terminator) - bytes);
        }
        else if (channel.width > 0)
        {
            // Capped at what is left: width 10 with 3 bytes remaining takes 3. As position never
            // passes size, the subtraction cannot wrap.
            end = position + std::min ((size_t) channel.width, size - position);
        }
        channel.output = juce::MemoryBlock (bytes + position, end - position);
        position = end;
        vwritePart (buffers, c, channel.output, changedPaths, changedTexts);
    }
}

void VCTLBEXVAR_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (parameter < 2 || parameter > 4 || channel >= channels.size())
        return;
    auto& state = channels[channel];
    const int32_t value = VparseInteger (text);
    if (parameter == 2)
        state.variable = value == 1;
    else if (parameter == 3)
        state.width = value;
    else
        state.terminator = (uint8_t) (value & 0xff);
    vsetPending (true);
}

//==============================================================================
VCTLBCOMB__CComponent::~VCTLBCOMB__CComponent() { VCTLBCOMB__CComponent::VreleaseProcessControl(); }

void VCTLBCOMB__CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLBCOMB__CComponent::VreleaseProcessControl();
    const int count = VgetInputTotal();
    // This size sets how many inputs each pass visits; with no entries the module writes no
    // output.
    lastInputs.resize ((size_t) count);
    for (int c = 0; c < count; ++c)
        vpath ((uint8_t) c, 0);
    vpath (moduleWideChannel, 1);
    vsetPending (true);
}

void VCTLBCOMB__CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInputs.clear();
    lastOutput.reset();
    VCTLNumericModule::VreleaseProcessControl();
}

void VCTLBCOMB__CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    juce::MemoryBlock result;
    bool allValid = true, changed = false;
    for (int c = 0; c < (int) lastInputs.size(); ++c)
    {
        const int id = vgetInputBuffer (c);
        if (! buffers.VisValid (id))
        {
            // The output is held back, but the loop goes on so that later inputs are still
            // remembered and reported.
            allValid = false;
            continue;
        }
        const auto* block = vblockOf (buffers.VgetValue (id));
        if (block == nullptr)
            continue; // adds nothing, and does not hold the output back
        if (buffers.VisUpdated (id) || ! VUtility::VsameBytes (*block, lastInputs[(size_t) c]))
        {
            VUtility::VcopyMemoryBlock (lastInputs[(size_t) c], *block);
            vreport ((uint8_t) c, 0, VbytesText (*block), changedPaths, changedTexts);
            changed = true;
        }
        // Unchanged blocks are appended too, because the output is rebuilt whole in channel order:
        // 01 02 on input 0 and 03 on input 1 give 01 02 03.
        result.append (block->getData(), block->getSize());
    }
    if (allValid && changed)
    {
        VUtility::VcopyMemoryBlock (lastOutput, result);
        vwriteBlock (buffers, 0, lastOutput);
        vreport (moduleWideChannel, 1, VbytesText (lastOutput), changedPaths, changedTexts);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
VCTLBIF____CComponent::~VCTLBIF____CComponent() { VCTLBIF____CComponent::VreleaseProcessControl(); }

void VCTLBIF____CComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLBIF____CComponent::VreleaseProcessControl();
    vpath (moduleWideChannel, 0);
    vpath (moduleWideChannel, 1);
    // Output 0 carries the number of the match, so only the outputs after it have a constant; the
    // lower limit covers a module without outputs.
    const int count = juce::jmax (0, VgetOutputTotal() - 1);
    for (int c = 0; c < count; ++c)
    {
        vpath ((uint8_t) c, 2);
        states.push_back (false);
        constants.push_back (vreadBlock (settingModuleType, (uint8_t) c, 3));
    }
    vsetPending (true);
}

void VCTLBIF____CComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    lastInput.reset();
    matched = 0.0;
    states.clear();
    constants.clear();
    VCTLNumericModule::VreleaseProcessControl();
}

void VCTLBIF____CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    const int id = vgetInputBuffer (0);
    if (const auto* cell = vinputBlock (buffers, id))
    {
        const juce::MemoryBlock input (*cell); // a copy: a malformed file may give an output the same cell
        const auto* block = &input;
        VUtility::VcopyMemoryBlock (lastInput, *block);
        vreport (moduleWideChannel, 0, VbytesText (lastInput), changedPaths, changedTexts);
        if (buffers.VisUpdated (id) || VisProcessPending())
        {
            int found = 0;
            // The loop runs on after a match so that the later outputs are written false. With
            // constants AA, BB, BB and input BB, the states become false, true, false and output 0
            // gets 2; without a match it gets 0.
            for (int c = 0; c < (int) constants.size(); ++c)
            {
                // Only the first equal constant matches.
                const bool match = found == 0 && VUtility::VsameBytes (*block, constants[(size_t) c]);
                if (match)
                    found = c + 1;
                states[(size_t) c] = match;
                vreport ((uint8_t) c, 2, VlogicText (match), changedPaths, changedTexts);
                // Shifted by one, as output 0 is kept for the match number.
                buffers.VwriteValue (vgetOutputBuffer (c + 1), match);
            }
            matched = (double) found;
            buffers.VwriteValue (vgetOutputBuffer (0), matched);
            vreport (moduleWideChannel, 1, VnumberText (matched), changedPaths, changedTexts);
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLBIF____CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Parameters 0 and 1 belong to the whole module, so they pass here without an entry in the
    // per-channel lists.
    if (! vchannelAccepted (channel, VgetOutputTotal() - 1) || parameter > 3)
        return;
    if (parameter >= 2 && channel >= constants.size())
        return; // a per-channel value needs a channel
    // Only a constant lasts as a setting: the next pending pass with an input block computes the
    // last input, the match number and the states anew.
    switch (parameter)
    {
        case 0: lastInput = vblockFromText (text); break;
        case 1: matched = text.getDoubleValue(); break;
        case 2: states[channel] = text == "1"; break;
        default: constants[channel] = vblockFromText (text); break;
    }
    vsetPending (true);
}
