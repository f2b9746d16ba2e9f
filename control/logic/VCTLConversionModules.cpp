/*
 * Runs one shared channel loop that reads a cell in the input kind, passes it to the subclass's
 * conversion and writes the result in the output kind. Initialisation builds the channel state and
 * reads the settings; after a release the loop has no channels to walk until the next
 * initialisation. Settings are reached through a table of parameter numbers and member pointers,
 * filled from stored values or from a text. Initialisation and accepted parameter changes set the
 * pending mark, which makes a pass convert valid inputs that were not updated. The module lock
 * keeps these steps from overlapping.
 */
#include "control/logic/VCTLConversionModules.h"

#include "core/VMemoryUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
/** The byte widths of the binary data types 0..4; 0 outside them. */
size_t vconversionTypeWidth (int32_t dataType) noexcept
{
    // The range is tested before the table is indexed, and the width 0 doubles as the "no such
    // type" answer that NTOB and BTON check for.
    static const size_t widths[] = { 1, 2, 4, 4, 8 };
    return dataType >= 0 && dataType < 5 ? widths[dataType] : 0;
}

/** Between the host's byte order and least significant first (its own inverse). */
void vconversionHostToLittleEndian (uint8_t* bytes, size_t count) noexcept
{
    if (juce::ByteOrder::isBigEndian())
        std::reverse (bytes, bytes + count);
}
} // namespace

//==============================================================================
VCTLConversionModule::VCTLConversionModule (ValueKind in, ValueKind out, std::initializer_list<Setting> list,
                                            Restore restoreFrom)
    : inputKind (in), outputKind (out), settings (list), restore (restoreFrom)
{
}

VCTLConversionModule::~VCTLConversionModule()
{
    // The derived parts are already destroyed here, so the qualified call names the version that
    // can still run.
    VCTLConversionModule::VreleaseProcessControl();
}

void VCTLConversionModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Releasing first lets a repeated initialisation start from fresh channels. It takes the same
    // lock again, which a JUCE critical section allows the thread that holds it.
    VCTLConversionModule::VreleaseProcessControl();
    // A channel needs both an input and an output, so 4 inputs and 3 outputs give 3 channels and
    // the fourth input is not converted.
    const int count = juce::jmin (VgetInputTotal(), VgetOutputTotal());
    channels.resize ((size_t) count);
    for (int c = 0; c < count; ++c)
    {
        auto& channel = channels[(size_t) c];
        channel.inputPath = vbuildValuePath (stateModuleType, (uint8_t) c, 0, 0);
        channel.outputPath = vbuildValuePath (stateModuleType, (uint8_t) c, 0, 1);
        // With a restored state the first input is compared with the restored one and reported
        // only if it differs.
        channel.hasInput = restore != Restore::none;
        if (restore == Restore::lastValues)
            channel.lastInput = vreadSettingOfKind (inputKind, stateModuleType, (uint8_t) c, 0, false);
        else if (restore == Restore::lastOutput)
            channel.lastInput = juce::MemoryBlock();
        if (restore != Restore::none)
            channel.lastOutput = vreadSettingOfKind (outputKind, stateModuleType, (uint8_t) c, 1, true);
    }
    vreadSettings();
    // The mark lets valid inputs be converted with the settings just read, even if their buffers
    // are not updated again.
    vsetPending (true);
}

void VCTLConversionModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    channels.clear();
}

bool VCTLConversionModule::vreadInput (const juce::var& cell, juce::var& input) const
{
    return vreadValueOfKind (inputKind, cell, input);
}

bool VCTLConversionModule::vsameInput (const juce::var& a, const juce::var& b) const
{
    return vsameValueOfKind (inputKind, a, b);
}

juce::String VCTLConversionModule::vinputText (const juce::var& input) const
{
    return vtextOf (inputKind, input);
}

void VCTLConversionModule::vreadSettings()
{
    for (const auto& setting : settings)
    {
        const uint8_t p = setting.parameter;
        // The form decides which pointer is followed. Each constructor sets just one and leaves
        // the others null, so a table entry built with a bool must use one of the two flag forms.
        switch (setting.form)
        {
            case Setting::Form::number:      *setting.number = vreadNumber (settingModuleType, moduleWideChannel, p); break;
            case Setting::Form::integer:     *setting.integer = vreadInteger (settingModuleType, moduleWideChannel, p); break;
            case Setting::Form::integerFlag: *setting.flag = vreadIntegerFlag (settingModuleType, moduleWideChannel, p); break;
            case Setting::Form::logicFlag:   *setting.flag = vreadFlag (settingModuleType, moduleWideChannel, p); break;
            case Setting::Form::block:
                // An empty setting empties the block: a plain copy of it is undefined.
                VUtility::VcopyMemoryBlock (*setting.block, *vblockOf (vreadSettingOfKind (ValueKind::bytes, settingModuleType,
                                                                                        moduleWideChannel, p, false)));
                break;
        }
    }
}

bool VCTLConversionModule::vstoreSetting (uint8_t parameter, const juce::String& text)
{
    for (const auto& setting : settings)
    {
        if (setting.parameter != parameter)
            continue;
        switch (setting.form)
        {
            case Setting::Form::number:      *setting.number = text.getDoubleValue(); break;
            case Setting::Form::integer:     *setting.integer = VparseInteger (text); break;
            // Only the exact text "1" sets this flag; "01" clears it, whereas the logic form below
            // parses the number and accepts "01".
            case Setting::Form::integerFlag: *setting.flag = text == "1"; break;
            case Setting::Form::logicFlag:   *setting.flag = VparseInteger (text) == 1; break;
            case Setting::Form::block:
                setting.block->reset();
                // The loader ignores characters that are not hex digits, so "01 FF" gives the two
                // bytes 1 and 255, and an empty text gives an empty block.
                setting.block->loadFromHexString (text);
                break;
        }
        return true;
    }
    return false;
}

void VCTLConversionModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                  juce::Array<const juce::String*>& changedPaths,
                                                  juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Read once, so that all channels of this pass get the same answer.
    const bool pending = VisProcessPending();
    vbeginPass();
    for (int c = 0; c < (int) channels.size(); ++c)
    {
        auto& channel = channels[(size_t) c];
        const int id = vgetInputBuffer (c);
        // The pending mark replaces a missing update but not a missing value: an invalid buffer is
        // skipped in either case.
        if (! buffers.VisValid (id) || ! (buffers.VisUpdated (id) || pending))
            continue;
        juce::var input;
        if (! vreadInput (buffers.VgetValue (id), input))
            continue;
        // Only the report depends on a change; the conversion below runs regardless. The input is
        // remembered before converting, so one that yields no output is still reported once and
        // not again while it stays the same.
        if (! channel.hasInput || ! vsameInput (input, channel.lastInput))
        {
            channel.hasInput = true;
            channel.lastInput = input;
            vreportValue (channel.inputPath, vinputText (input), changedPaths, changedTexts);
        }
        // A channel without a result (an empty block among them) is skipped alone:
        // the channels after it are still converted in this pass.
        juce::var output;
        if (! vconvert (input, output))
            continue;
        channel.lastOutput = output;
        buffers.VwriteValue (vgetOutputBuffer (c), output);
        vreportValue (channel.outputPath, vtextOf (outputKind, output), changedPaths, changedTexts);
    }
    // The base step runs last and also when there are no channels, with lists that already hold
    // this module's changes.
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLConversionModule::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (! vchannelAccepted (channel, juce::jmin (VgetInputTotal(), VgetOutputTotal())))
        return;
    if (parameter <= 1)
    {
        if (channel >= channels.size())
            return; // module-wide channel, or not initialised: no channel state
        auto& state = channels[channel];
        if (parameter == 0)
        {
            // A number input set to 5 here counts as already seen: an arriving 5 is converted but
            // not reported again.
            state.lastInput = vvalueFromText (inputKind, text);
            state.hasInput = true;
        }
        else
        {
            state.lastOutput = vvalueFromText (outputKind, text);
        }
    }
    else if (! vstoreSetting (parameter, text))
    {
        return;
    }
    // Without the mark, a new setting would affect a channel only when its input is next updated.
    vsetPending (true);
}

//==============================================================================
bool VCTLLTON___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    output = vlogicOf (input) ? onValue : offValue;
    return true;
}

//==============================================================================
bool VCTLLTOB___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    // The output holds its own copy of the block, so a later change of the setting does not alter
    // a value already written.
    output = vlogicOf (input) ? onData : offData;
    return true;
}

//==============================================================================
bool VCTLNTOL___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    // Compared in thousandths, truncated: 1.0009 equals 1.0.
    const int32_t a = VtruncateToInt32 (vnumberOf (input) * 1000.0);
    // Both sides are scaled alike: 2.5004 becomes 2500 and equals a constant of 2.5. Truncation
    // toward zero also makes -0.0009 and 0.0009 both 0, hence equal.
    const int32_t k = VtruncateToInt32 (constant * 1000.0);
    bool result = false;
    switch (comparison)
    {
        case 0: result = a == k; break;
        case 1: result = a != k; break;
        case 2: result = a > k; break;
        case 3: result = a >= k; break;
        case 4: result = a < k; break;
        case 5: result = a <= k; break;
        default: break;
    }
    output = result;
    return true;
}

juce::String VCTLNTOL___CComponent::vinputText (const juce::var& input) const
{
    // This text is rounded while the comparison truncates, so 1.0009 is reported as 1.001 although
    // it compares equal to 1.0.
    return juce::String (vnumberOf (input), 3);
}

//==============================================================================
bool VCTLNTOB___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    const size_t width = vconversionTypeWidth (dataType);
    if (width == 0)
        return false;
    const double x = vnumberOf (input);
    uint8_t bytes[8] {};
    if (dataType <= 2)
    {
        // The unsigned form gives negative numbers well-defined shifts. Narrow types keep only the
        // low bytes: 300 as type 0 becomes 44, and -2 becomes the byte FE.
        const auto value = (uint32_t) VtruncateToInt32 (x);
        for (size_t n = 0; n < width; ++n)
            bytes[n] = (uint8_t) (value >> (8 * n)); // least significant first
    }
    else
    {
        if (dataType == 3)
        {
            const float f = VroundToFloat (x);
            std::memcpy (bytes, &f, width);
        }
        else
        {
            std::memcpy (bytes, &x, width);
        }
        // The copies above have the host's order. After this step the float 1.0 is 00 00 80 3F on
        // any host, and 3F 80 00 00 once swapped.
        vconversionHostToLittleEndian (bytes, width);
    }
    if (swapOrder)
        std::reverse (bytes, bytes + width);
    output = juce::MemoryBlock (bytes, width);
    return true;
}

//==============================================================================
juce::String VCTLNTOBS__CComponent::VbuildFormat (int32_t decimalCount, int32_t fieldWidth, bool left)
{
    juce::String result (left ? "%-" : "%");
    const int32_t w = juce::jlimit (0, 20, fieldWidth);
    // Two decimals, width 8 and left give "%-8.2f". A width of 0 is left out, since a 0 in that
    // place would be read as the zero-padding flag.
    if (w != 0)
        result << w;
    return result << "." << juce::jlimit (0, 10, decimalCount) << "f";
}

void VCTLNTOBS__CComponent::vbeginPass()
{
    // Built once for all channels of the pass; the lock held by the caller keeps the settings
    // unchanged until the loop ends.
    format = VbuildFormat (decimals, width, leftJustify);
}

bool VCTLNTOBS__CComponent::vconvert (const juce::var& input, juce::var& output)
{
    const double x = vnumberOf (input);
    const auto formatText = format.toRawUTF8();
    // The first call only measures: 12.5 with "%8.2f" needs 8 characters. The buffer gets one more
    // for the terminator, which the output block then leaves out.
    const int length = std::snprintf (nullptr, 0, formatText, x);
    if (length < 0)
        return false;
    juce::HeapBlock<char> text ((size_t) length + 1, true);
    std::snprintf (text.get(), (size_t) length + 1, formatText, x);
    output = juce::MemoryBlock (text.get(), (size_t) length);
    return true;
}

//==============================================================================
bool VCTLBTOL___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    const auto* block = vblockOf (input);
    // A missing block gives false instead of skipping the channel, so this conversion has a result
    // for each input.
    output = block != nullptr && VUtility::VsameBytes (*block, constant);
    return true;
}

//==============================================================================
bool VCTLBTON___CComponent::vconvert (const juce::var& input, juce::var& output)
{
    const auto* block = vblockOf (input);
    const size_t width = vconversionTypeWidth (dataType);
    if (block == nullptr || width == 0 || block->getSize() < width)
        return false; // an empty or too short block, or no such type: no output
    uint8_t bytes[8] {};
    // Longer blocks are accepted and only their leading bytes count: type 2 reads the first 4
    // bytes of a 6-byte block.
    std::memcpy (bytes, block->getData(), width);
    if (swapOrder)
        std::reverse (bytes, bytes + width); // now least significant first
    if (dataType <= 2)
    {
        uint32_t value = 0;
        for (size_t n = 0; n < width; ++n)
            value |= (uint32_t) bytes[n] << (8 * n);
        // The cast through the narrow signed type extends the sign: the byte FF as type 0 gives
        // -1, and FE FF as type 1 gives -2.
        const int32_t signedValue = dataType == 0 ? (int32_t) (int8_t) (uint8_t) value
                                  : dataType == 1 ? (int32_t) (int16_t) (uint16_t) value
                                                  : (int32_t) value;
        output = (double) signedValue;
        return true;
    }
    vconversionHostToLittleEndian (bytes, width); // into the host's order
    if (dataType == 3)
    {
        float f = 0;
        // Copying the bytes avoids the alignment and aliasing trouble of reading the array through
        // a float pointer.
        std::memcpy (&f, bytes, width);
        output = (double) f;
    }
    else
    {
        double d = 0;
        std::memcpy (&d, bytes, width);
        output = d;
    }
    return true;
}

//==============================================================================
bool VCTLBSTON__CComponent::vconvert (const juce::var& input, juce::var& output)
{
    const auto* block = vblockOf (input);
    // No width is needed, because the text length does not depend on the type. An empty block
    // therefore passes, unlike in BTON, and types 3 and 4 read it as 0.
    if (block == nullptr || dataType < 0 || dataType > 4)
        return false;
    // One character per byte (128..255 as U+0080..U+00FF), up to the first zero byte.
    juce::String text;
    const auto* bytes = static_cast<const uint8_t*> (block->getData());
    // The size is tested before the byte, so a block without a terminating zero is not read past
    // its end.
    for (size_t n = 0; n < block->getSize() && bytes[n] != 0; ++n)
        text += juce::String::charToString ((juce::juce_wchar) bytes[n]);
    // Types 0 to 2 share this path without narrowing, so the text "300" gives 300 even for type 0.
    if (dataType <= 2)
        output = (double) VparseInteger (text);
    else if (dataType == 3)
        output = (double) VroundToFloat (text.getDoubleValue());
    else
        output = text.getDoubleValue();
    return true;
}
