/*
 * Turns loosely typed settings and input cells into values with fixed rules, so that modules agree
 * on what a missing, odd or oversized value means. The readers fetch an entry through vreadSetting
 * and pass it to vlogicOf, vnumberOf, vblockOf or VparseInteger; the functions taking a ValueKind
 * pick among these by a switch. The channel module at the end builds on them: initialization
 * restores a last input and a value per channel, vtakeInput compares fresh cells with that last
 * input, and VsetParameterValue replaces the value. Initialization must come first, because the
 * other two work on the channels it creates, and the setup, release and parameter methods hold the
 * module lock.
 */
#include "control/logic/VCTLValueModule.h"

#include "core/VMemoryUtil.h"

#include <cmath>
#include <limits>

int VCTLValueModule::VgetInputTotal() const
{
    return juce::jlimit (0, maxBufferPoints, (int) VgetInputCount());
}

int VCTLValueModule::VgetOutputTotal() const
{
    return juce::jlimit (0, maxBufferPoints, (int) VgetOutputCount());
}

int32_t VCTLValueModule::VtruncateToInt32 (double value) noexcept
{
    // NaN fails every comparison below, so without this test it would reach the cast, which is
    // undefined for it.
    if (std::isnan (value))
        return 0;
    if (value >= (double) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value <= (double) std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t) value;
}

uint32_t VCTLValueModule::VtruncateToSelector (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    // Clamped into the 64-bit range first; the low 32 bits then carry the selector.
    if (value >= 9.2e18)
        return std::numeric_limits<uint32_t>::max();
    if (value <= -9.2e18)
        return 0;
    return (uint32_t) (int64_t) value;
}

float VCTLValueModule::VroundToFloat (double value) noexcept
{
    // From half a unit above the largest float on, rounding gives an infinity.
    static const double limit = std::ldexp (1.0, 128) - std::ldexp (1.0, 103);
    // Infinities and NaN skip this branch, since the cast carries them over unchanged.
    if (std::isfinite (value) && std::abs (value) >= limit)
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float) value;
}

int32_t VCTLValueModule::VparseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    // Only one sign is taken and no blank may follow it, so "- 5" finds no digit and gives 0.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    int64_t result = 0;
    while (p.isDigit())
    {
        result = result * 10 + (int64_t) (p.getAndAdvance() - '0');
        // The bound is 2147483648, one above the int32 maximum, so that "-2147483648" is read
        // whole. Stopping here also keeps the 64-bit sum from overflowing on long digit runs; the
        // final clamp turns "+2147483648" into 2147483647.
        if (result > (int64_t) std::numeric_limits<int32_t>::max() + 1)
            break;
    }
    if (negative)
        result = -result;
    return (int32_t) juce::jlimit ((int64_t) std::numeric_limits<int32_t>::min(),
                                   (int64_t) std::numeric_limits<int32_t>::max(), result);
}

bool VCTLValueModule::vreadFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const
{
    juce::var value;
    return vreadSetting (moduleType, channel, 0, parameter, value) && vlogicOf (value);
}

bool VCTLValueModule::vreadIntegerFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const
{
    // Stricter than vreadFlag for numbers and different for texts: a stored 2.0 is true there and
    // false here, and so is the text "true", while "1x" is true only here.
    return vreadInteger (moduleType, channel, parameter) == 1;
}

int32_t VCTLValueModule::vreadInteger (uint8_t moduleType, uint8_t channel, uint8_t parameter) const
{
    juce::var value;
    if (! vreadSetting (moduleType, channel, 0, parameter, value))
        return 0;
    // Texts take the integer parser rather than the double route, so "1e3" gives 1 and not 1000.
    if (value.isString())
        return VparseInteger (value.toString());
    return VtruncateToInt32 (vnumberOf (value));
}

double VCTLValueModule::vreadNumber (uint8_t moduleType, uint8_t channel, uint8_t parameter) const
{
    juce::var value;
    return vreadSetting (moduleType, channel, 0, parameter, value) ? vnumberOf (value) : 0.0;
}

bool VCTLValueModule::vlogicOf (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return false;
    // Narrower than the conversion built into juce::var, which also takes "2" or "yes" as true. A
    // number, by contrast, is true whenever it is not zero.
    if (value.isString())
        return value.toString().trim() == "1" || value.toString().trim().equalsIgnoreCase ("true");
    if (value.isBinaryData() || value.isObject() || value.isArray())
        return false;
    return (bool) value;
}

double VCTLValueModule::vnumberOf (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isBinaryData() || value.isObject() || value.isArray())
        return 0.0;
    if (value.isString())
        return value.toString().getDoubleValue();
    return (double) value;
}

bool VCTLValueModule::vreadValueOfKind (ValueKind kind, const juce::var& cell, juce::var& value)
{
    // Logic and number accept any cell, so a void one yields false or 0.0 and still counts as
    // read. Only the bytes kind can fail.
    switch (kind)
    {
        case ValueKind::logic:  value = vlogicOf (cell); return true;
        case ValueKind::number: value = vnumberOf (cell); return true;
        case ValueKind::bytes:
            if (const auto* block = vblockOf (cell))
            {
                value = *block;
                return true;
            }
            return false;
    }
    return false;
}

bool VCTLValueModule::vsameValueOfKind (ValueKind kind, const juce::var& a, const juce::var& b)
{
    switch (kind)
    {
        case ValueKind::logic:  return vlogicOf (a) == vlogicOf (b);
        case ValueKind::number: return vnumberOf (a) == vnumberOf (b); // NaN always differs
        case ValueKind::bytes:
        {
            const auto* x = vblockOf (a);
            const auto* y = vblockOf (b);
            // Two values that both lack a block count as different, so a caller should keep a
            // block, even an empty one, for comparison.
            return x != nullptr && y != nullptr && VUtility::VsameBytes (*x, *y);
        }
    }
    return false;
}

juce::String VCTLValueModule::vtextOf (ValueKind kind, const juce::var& value)
{
    switch (kind)
    {
        case ValueKind::logic:  return VlogicText (vlogicOf (value));
        case ValueKind::number: return VnumberText (vnumberOf (value));
        case ValueKind::bytes:
        {
            const auto* block = vblockOf (value);
            return block != nullptr ? VbytesText (*block) : juce::String();
        }
    }
    return {};
}

juce::var VCTLValueModule::vvalueFromText (ValueKind kind, const juce::String& text)
{
    switch (kind)
    {
        // An exact match: " 1" and "01" give false here, while vsettingFromText takes both as
        // true.
        case ValueKind::logic:  return text == "1";
        case ValueKind::number: return text.getDoubleValue();
        case ValueKind::bytes:
        {
            juce::MemoryBlock block;
            block.loadFromHexString (text);
            return block;
        }
    }
    return {};
}

juce::var VCTLValueModule::vreadSettingOfKind (ValueKind kind, uint8_t moduleType, uint8_t channel, uint8_t parameter,
                                               bool integerFlag) const
{
    switch (kind)
    {
        case ValueKind::logic:
            return integerFlag ? vreadIntegerFlag (moduleType, channel, parameter) : vreadFlag (moduleType, channel, parameter);
        case ValueKind::number:
            return vreadNumber (moduleType, channel, parameter);
        case ValueKind::bytes:
        {
            juce::var value;
            if (vreadSetting (moduleType, channel, 0, parameter, value))
                if (const auto* block = vblockOf (value))
                    return *block;
            // An empty block instead of a void value gives vsameValueOfKind something to compare
            // the next input with.
            return juce::MemoryBlock();
        }
    }
    return {};
}

juce::var VCTLValueModule::vsettingFromText (ValueKind kind, const juce::String& text)
{
    // Uses the same test as vreadIntegerFlag, so a flag text set while running and the same text
    // restored at initialization give the same value.
    if (kind == ValueKind::logic)
        return VparseInteger (text) == 1;
    return vvalueFromText (kind, text);
}

bool VCTLValueModule::VisProcessRequired (const VCTLIOBuffers& buffers)
{
    // The counter is atomic and is read here without the module lock. The base class is asked only
    // when nothing waits.
    return waiting.load() > 0 || VCTLCompilableComponent::VisProcessRequired (buffers);
}

//==============================================================================
void VCTLKindChannelModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // The lock is re-entrant, so the nested call may take it again. Naming the class keeps the
    // call from going to an override in a derived class, and clearing first makes resize build
    // fresh default channels.
    VCTLKindChannelModule::VreleaseProcessControl();
    // A channel needs both an input and an output: 3 inputs and 2 outputs give 2 channels. Both
    // totals are bounded, which keeps n within the uint8_t casts below.
    channels.resize ((size_t) juce::jmin (VgetInputTotal(), VgetOutputTotal()));
    for (size_t n = 0; n < channels.size(); ++n)
    {
        auto& channel = channels[n];
        channel.inputPath = vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0);
        channel.valuePath = vbuildValuePath (valueModuleType, (uint8_t) n, 0, 2);
        // Restoring the last input means that an unchanged input after a restart is seen as the
        // same, not as a change. It is read as a plain flag, the value below as an integer flag.
        channel.lastInput = vreadSettingOfKind (kind, stateModuleType, (uint8_t) n, 0, false);
        channel.value = vreadSettingOfKind (kind, valueModuleType, (uint8_t) n, 2, true);
    }
    vsetPending (true);
}

void VCTLKindChannelModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    channels.clear();
}

void VCTLKindChannelModule::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Before initialization and after release the channel list is empty, so every call ends here.
    // The module-wide channel 255 is refused as well, being beyond any channel built.
    if (parameter != 2 || channel >= channels.size() || (int) channel >= VgetOutputTotal())
        return;
    channels[channel].value = vsettingFromText (kind, text);
    vsetPending (true);
}

VCTLKindChannelModule::Input VCTLKindChannelModule::vtakeInput (const VCTLIOBuffers& buffers, int n,
                                                                 juce::Array<const juce::String*>& changedPaths,
                                                                 juce::StringArray& changedTexts)
{
    const int id = vgetInputBuffer (n);
    juce::var value;
    // Input::none covers both a cell that is not fresh and a fresh byte-stream cell that holds no
    // block; in either case the last input stays as it was. The caller must keep n below the
    // number of channels.
    if (! buffers.VisFresh (id) || ! vreadValueOfKind (kind, buffers.VgetValue (id), value))
        return Input::none;
    auto& channel = channels[(size_t) n];
    // A NaN never equals the last input, so each fresh NaN is stored and reported as a change.
    if (vsameValueOfKind (kind, value, channel.lastInput))
        return Input::same;
    channel.lastInput = value;
    vreportValue (channel.inputPath, vtextOf (kind, value), changedPaths, changedTexts);
    return Input::changed;
}
