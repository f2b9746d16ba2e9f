#pragma once

#include "control/logic/VCTLValueModule.h"

#include <vector>

/**
    The conversion modules of the control schematic: channel i turns input i of one
    value kind (logic, number, byte stream) into output i of another. LTON and LTOB
    choose between two settings by a flag, NTOL compares a number with a constant in
    thousandths, NTOB and BTON pack and unpack binary numbers, NTOBS and BSTON print
    and read numbers as text, and BTOL compares a block with a constant.

    One pass (`VprocessControlModule`, under the module lock) handles every channel
    whose input is valid and either updated or the module pending: a changed input
    is reported under (9, c, 0, 0), then the converted value is written and reported
    under (9, c, 0, 1), also when it equals the previous one. A channel whose input
    cannot be read in its kind (a byte-stream input without a block) or that has no
    result (a data type outside 0..4, a block shorter than the type) is skipped and
    leaves the other channels alone.

    LTOB, NTOL, NTOB and NTOBS start with no last input, so a channel's first input
    is always reported; LTON and BTOL restore theirs from the current-value list,
    BTON and BSTON start from an empty block. All state lives under the module lock.
*/
class VCTLConversionModule : public VCTLValueModule
{
public:
    /** Releases the run-time state. */
    ~VCTLConversionModule() override;

    /** Paths and channel state built, settings read, pending mark set. */
    void VinitializeProcessControl() override;
    /** Frees paths and channel state; the module can be initialised again. */
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;
    /** 0: a channel's last input, 1: its last output (each in its kind's text
        conversion); 2 and up: the module's settings. A channel neither 255 nor below
        the count, a per-channel value with channel 255 or before initialisation, or
        a parameter the module does not list changes nothing and sets no pending mark. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

protected:
    /** How a module's settings (parameter 2 and up) are read from the current-value
        list and from a setting text. */
    struct Setting
    {
        enum class Form { number, integer, block, integerFlag, logicFlag };

        Setting (uint8_t p, double& v) noexcept : parameter (p), form (Form::number), number (&v) {}
        Setting (uint8_t p, int32_t& v) noexcept : parameter (p), form (Form::integer), integer (&v) {}
        Setting (uint8_t p, juce::MemoryBlock& v) noexcept : parameter (p), form (Form::block), block (&v) {}
        /** `integerFlag`: read as the integer 1, set by the text "1"; `logicFlag`:
            read as a logic value, set by a text whose leading integer is 1. */
        Setting (uint8_t p, bool& v, Form f) noexcept : parameter (p), form (f), flag (&v) {}

        uint8_t parameter;
        Form form;
        double* number = nullptr;
        int32_t* integer = nullptr;
        juce::MemoryBlock* block = nullptr;
        bool* flag = nullptr;
    };

    /** What a channel's last values start as: none (its first input is always
        reported), both from the current-value list, or an empty last input (an empty
        first block is not reported) with the output from the list. */
    enum class Restore { none, lastValues, lastOutput };

    /** The settings point into the module's own members. */
    VCTLConversionModule (ValueKind inputKind, ValueKind outputKind, std::initializer_list<Setting> settings,
                          Restore restore = Restore::none);

    /** Called once per pass before the channel loop. */
    virtual void vbeginPass() {}
    /** The output of one input; false writes nothing for the channel. */
    virtual bool vconvert (const juce::var& input, juce::var& output) = 0;
    /** The reported text of an input; the kind's text unless a module says otherwise. */
    virtual juce::String vinputText (const juce::var& input) const;

private:
    struct Channel
    {
        juce::String inputPath, outputPath;
        bool hasInput = false;
        juce::var lastInput, lastOutput;
    };

    bool vreadInput (const juce::var& cell, juce::var& input) const;
    bool vsameInput (const juce::var& a, const juce::var& b) const;
    void vreadSettings();
    /** False when the module does not list the parameter. */
    bool vstoreSetting (uint8_t parameter, const juce::String& text);

    const ValueKind inputKind, outputKind;
    const std::vector<Setting> settings;
    const Restore restore;
    std::vector<Channel> channels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLConversionModule)
};

/** Logic to number: "On Numeric Value" for true, "Off Numeric Value" for false. */
class VCTLLTON___CComponent : public VCTLConversionModule
{
public:
    VCTLLTON___CComponent() : VCTLConversionModule (ValueKind::logic, ValueKind::number, { { 2, onValue }, { 3, offValue } }, Restore::lastValues) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    double onValue = 0.0, offValue = 0.0;
};

/** Logic to bytes: a copy of "On Byte Data" or "Off Byte Data". */
class VCTLLTOB___CComponent : public VCTLConversionModule
{
public:
    VCTLLTOB___CComponent() : VCTLConversionModule (ValueKind::logic, ValueKind::bytes, { { 2, onData }, { 3, offData } }) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    juce::MemoryBlock onData, offData;
};

/** Number to logic: input and constant compared in thousandths (truncated toward
    zero, saturating); operators 0..5 are =, !=, >, >=, <, <=, any other gives false. */
class VCTLNTOL___CComponent : public VCTLConversionModule
{
public:
    VCTLNTOL___CComponent() : VCTLConversionModule (ValueKind::number, ValueKind::logic, { { 2, comparison }, { 3, constant } }) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
    /** The input with three decimals. */
    juce::String vinputText (const juce::var& input) const override;
private:
    int32_t comparison = 0;
    double constant = 0.0;
};

/** Number to bytes: an 8-, 16- or 32-bit integer, a float or a double, least
    significant byte first unless swapped. */
class VCTLNTOB___CComponent : public VCTLConversionModule
{
public:
    VCTLNTOB___CComponent() : VCTLConversionModule (ValueKind::number, ValueKind::bytes, { { 2, dataType }, { 3, swapOrder, Setting::Form::integerFlag } }) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    int32_t dataType = 0;
    bool swapOrder = false;
};

/** Number to text bytes through a printf format of the decimals (0..10), the
    minimum width (0..20, 0 = as wide as the number needs) and the justification. */
class VCTLNTOBS__CComponent : public VCTLConversionModule
{
public:
    VCTLNTOBS__CComponent() : VCTLConversionModule (ValueKind::number, ValueKind::bytes,
                                                         { { 2, decimals }, { 3, width }, { 4, leftJustify, Setting::Form::logicFlag } }) {}
    /** The format for the given settings, the two counts clamped to their ranges. */
    static juce::String VbuildFormat (int32_t decimals, int32_t width, bool leftJustify);
protected:
    void vbeginPass() override;
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    int32_t decimals = 0, width = 0;
    bool leftJustify = false;
    juce::String format;
};

/** Bytes to logic: true when the input equals "Byte Constant Value" exactly. */
class VCTLBTOL___CComponent : public VCTLConversionModule
{
public:
    VCTLBTOL___CComponent() : VCTLConversionModule (ValueKind::bytes, ValueKind::logic, { { 2, constant } }, Restore::lastValues) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    juce::MemoryBlock constant;
};

/** Bytes to number: the binary number at the start of the block (the counterpart
    of NTOB); an empty or too short block gives no output for its channel. */
class VCTLBTON___CComponent : public VCTLConversionModule
{
public:
    VCTLBTON___CComponent() : VCTLConversionModule (ValueKind::bytes, ValueKind::number, { { 2, swapOrder, Setting::Form::integerFlag }, { 3, dataType } },
                                                         Restore::lastOutput) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    int32_t dataType = 0;
    bool swapOrder = false;
};

/** Text bytes to number: up to the first zero byte, read as a decimal integer
    (types 0..2, saturating), a float (3) or a double (4). */
class VCTLBSTON__CComponent : public VCTLConversionModule
{
public:
    VCTLBSTON__CComponent() : VCTLConversionModule (ValueKind::bytes, ValueKind::number, { { 2, dataType } }, Restore::lastOutput) {}
protected:
    bool vconvert (const juce::var& input, juce::var& output) override;
private:
    int32_t dataType = 0;
};
