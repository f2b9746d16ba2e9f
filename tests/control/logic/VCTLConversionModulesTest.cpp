/*
 * Checks the modules that convert between logic, number and byte-stream values, one module at a
 * time. The converter helper builds a module whose channels each have one input and one output,
 * with module settings preset under channel 255 from parameter 2 up; set, pass and then out, valid
 * or the returned changes follow in that order. In those changes parameter 0 is a channel's input
 * and parameter 1 its output. A module remembers its last input per channel, so an input equal to
 * the remembered one goes unreported while the output is still reported. Table tests call fresh
 * for each row, so no remembered input carries over.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLConversionModules.h"

#include <limits>

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
/** A byte-stream value from hex text ("0a0b"). */
juce::var conversionBytes (const juce::String& hex)
{
    // An empty text gives an empty block, not a void value; several tests below depend on the
    // difference.
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

/** The hex text of a byte-stream value; "<none>" when it holds no block. */
juce::String conversionHex (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    return block != nullptr ? juce::String::toHexString (block->getData(), (int) block->getSize(), 0) : "<none>";
}
} // namespace

class VCTLConversionModulesTest : public VCTLModuleRunTest
{
protected:
    /** A converter of `type` with `channels` channels of the given point kinds. */
    template <class Module>
    Module* converter (int32_t type, int inKind, int outKind, std::function<void (VCTLCompilableComponent&)> preset = {},
                       int channels = 1)
    {
        return rig<Module> (type, channels, channels, std::vector<int> ((size_t) channels, inKind),
                            std::vector<int> ((size_t) channels, outKind), preset);
    }

    // Goes through the runner, which addresses the module by target. Channel 255 stands for the
    // module as a whole.
    bool setting (uint8_t channel, uint8_t parameter, const juce::String& text)
    {
        return runner->VsetParameterValue (target, channel, 0, parameter, text);
    }
};

TEST_F (VCTLConversionModulesTest, LogicToNumberReportsAChangedInputAndEveryOutput)
{
    // Parameter 2 is the number sent for true and parameter 3 the one for false.
    converter<VCTLLTON___CComponent> (800501, L, N, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 5.0);
        setCurrent (m, 0, 255, 3, -1.0);
    });
    EXPECT_TRUE (pass().isEmpty()); // input absent
    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1"), change (9, 0, 1, "5") }));
    EXPECT_EQ ((double) out (0), 5.0);

    // A setting change makes the next pass convert again: the same input is not
    // reported a second time, the output is.
    ASSERT_TRUE (setting (255, 2, "5"));
    EXPECT_EQ (pass(), (Changes { change (9, 0, 1, "5") }));

    set (0, false);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "0"), change (9, 0, 1, "-1") }));
    EXPECT_EQ ((double) out (0), -1.0);
    // The value stays a double although -1 is a whole number.
    EXPECT_TRUE (out (0).isDouble());
}

TEST_F (VCTLConversionModulesTest, LogicToNumberRestoresItsLastInputFromTheCurrentValues)
{
    // Presets the remembered input of channel 0 as true, besides the number for true.
    converter<VCTLLTON___CComponent> (800501, L, N, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 9, 0, 0, true);
        setCurrent (m, 0, 255, 2, 2.5);
    });
    // The input equals the restored one, so just the output is reported. Without the restored
    // value the input would appear as a change too.
    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 1, "2.5") }));
}

TEST_F (VCTLConversionModulesTest, LogicToBytesCopiesTheChosenBlockAndReportsTheFirstInput)
{
    // Parameter 2 is the block sent for true.
    converter<VCTLLTOB___CComponent> (800502, L, B, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, conversionBytes ("0a0b"));
    });
    set (0, false); // the first input is reported though it equals the default
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "0"), change (9, 0, 1, "") }));
    EXPECT_EQ (conversionHex (out (0)), ""); // an empty block, not a void value
    set (0, true);
    pass();
    EXPECT_EQ (conversionHex (out (0)), "0a0b");
    ASSERT_TRUE (setting (255, 2, "ff-01")); // separators are skipped
    pass();
    EXPECT_EQ (conversionHex (out (0)), "ff01");
}

TEST_F (VCTLConversionModulesTest, NumberToLogicComparesInThousandths)
{
    // Both sides are multiplied by 1000 and lose their fraction towards zero before they are
    // compared. An input of 1.0009 becomes 1000 and equals a constant of 1.0, 0.9999 becomes 999
    // and does not, and -0.0009 becomes 0. This is why operator 2 is false for 1.0009 but true for
    // 1.5. The operator numbers 6 and -1 name no comparison and give false.
    struct Case { int op; double constant, input; bool result; };
    const Case cases[] = {
        { 0, 1.0, 1.0009, true }, { 0, 1.0, 0.9999, false }, { 0, 0.0, -0.0009, true },
        { 1, 1.0, 1.0009, false }, { 2, 1.0, 1.5, true }, { 2, 1.0, 1.0009, false }, { 3, 1.0, 1.0, true },
        { 4, 1.0, 0.5, true }, { 5, 1.0, 1.0005, true }, { 6, 1.0, 1.0, false }, { -1, 1.0, 1.0, false },
        { 2, 0.0, 1e300, true }, // the thousandfold saturates instead of overflowing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.op) + " " + juce::String (c.input, 6));
        fresh();
        converter<VCTLNTOL___CComponent> (800503, N, L, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 2, c.op);
            setCurrent (m, 0, 255, 3, c.constant);
        });
        set (0, c.input);
        pass();
        EXPECT_EQ ((bool) out (0), c.result);
    }

    fresh();
    converter<VCTLNTOL___CComponent> (800503, N, L);
    set (0, 2.5);
    // The input is reported with three decimals, the same precision the comparison uses.
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "2.500"), change (9, 0, 1, "0") }));
}

TEST_F (VCTLConversionModulesTest, NumberToBytesPacksEachDataType)
{
    // Types 0, 1 and 2 are signed integers of one, two and four bytes, 3 is a float and 4 a
    // double. Integers drop the fraction: 258.9 becomes 258, or 0x0102, stored low byte first as
    // 02 01, and swap turns the bytes round to 01 02. A number beyond the integer range stops at
    // the limit, and not-a-number becomes 0.
    struct Case { int type, swap; double input; const char* bytes; };
    const Case cases[] = {
        { 1, 0, 258.9, "0201" }, { 1, 1, 258.9, "0102" }, { 0, 0, -1.0, "ff" },
        { 3, 0, 1.0, "0000803f" }, { 3, 1, 1.0, "3f800000" }, { 2, 0, 1.0, "01000000" },
        { 2, 1, -2.0, "fffffffe" }, { 4, 0, 1.0, "000000000000f03f" }, { 4, 1, -2.0, "c000000000000000" },
        { 2, 0, 1e12, "ffffff7f" },                                   // saturates at the int32 limit
        { 0, 0, std::numeric_limits<double>::quiet_NaN(), "00" },
        { 3, 0, 1e300, "0000807f" },                                  // beyond the float range: infinity
        { 5, 0, 1.0, "<none>" }, { -1, 0, 1.0, "<none>" },            // no such type: nothing written
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.swap) + " " + c.bytes);
        fresh();
        converter<VCTLNTOB___CComponent> (800504, N, B, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 2, c.type);
            setCurrent (m, 0, 255, 3, c.swap);
        });
        set (0, c.input);
        const auto changes = pass();
        // For an unknown type the output cell must stay without a block, which is not the same as
        // receiving an empty one.
        EXPECT_EQ (conversionHex (out (0)), c.bytes);
        EXPECT_EQ (changes.size(), juce::String (c.bytes) == "<none>" ? 1 : 2); // the input is reported anyway
    }
}

TEST_F (VCTLConversionModulesTest, NumberToTextFormatsWidthDecimalsAndJustification)
{
    // The text 3.14 has four characters, so a width of 8 adds four blanks, in front or, with left
    // set, behind. Decimals are limited to 0 to 10 and the width to 0 to 20: 50 and 99 give twelve
    // characters after eight blanks. With no decimals 2.5 becomes "2", since the exact half goes
    // to the even digit.
    struct Case { int decimals, width; bool left; double input; const char* text; };
    const Case cases[] = {
        { 2, 8, false, 3.14159, "    3.14" }, { 2, 8, true, 3.14159, "3.14    " }, { 0, 0, false, 7.25, "7" },
        { 3, 0, false, -1.5, "-1.500" }, { 1, 2, false, 123.456, "123.5" }, // a width is a minimum
        { 50, 99, false, 1.0, "        1.0000000000" },                     // clamped to 10 and 20
        { -3, -4, false, 2.5, "2" },                                       // clamped to 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        fresh();
        converter<VCTLNTOBS__CComponent> (800505, N, B, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 2, c.decimals);
            setCurrent (m, 0, 255, 3, c.width);
            setCurrent (m, 0, 255, 4, c.left);
        });
        set (0, c.input);
        pass();
        const auto* block = out (0).getBinaryData();
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->toString(), juce::String (c.text));
    }
    // The minus sign asks for left justification, and a width of 0 is left out of the format
    // altogether.
    EXPECT_EQ (VCTLNTOBS__CComponent::VbuildFormat (2, 8, true), "%-8.2f");
    EXPECT_EQ (VCTLNTOBS__CComponent::VbuildFormat (3, 0, false), "%.3f");
}

TEST_F (VCTLConversionModulesTest, BytesToLogicMatchesTheWholeConstant)
{
    // Length counts as well as content: 0102 does not match 010203 although it begins the same
    // way, and an empty constant matches an empty input and nothing longer.
    struct Case { const char* constant; const char* input; bool result; };
    const Case cases[] = { { "0102", "0102", true }, { "0102", "010203", false }, { "", "", true }, { "", "00", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.constant) + "/" + c.input);
        fresh();
        converter<VCTLBTOL___CComponent> (800506, B, L, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 2, conversionBytes (c.constant));
        });
        set (0, conversionBytes (c.input));
        pass();
        // An unwritten cell would also read as false, so the rows that expect false need proof
        // that the output was written.
        ASSERT_TRUE (valid (0));
        EXPECT_EQ ((bool) out (0), c.result);
    }
}

TEST_F (VCTLConversionModulesTest, BytesToNumberReadsEachDataType)
{
    // The type numbers are those of the number-to-bytes test. The bytes 01 00 00 00 read as 1 low
    // byte first and as 16777216 when swapped. Bytes beyond the size of the type are ignored, so
    // 7f99 read as one byte gives 127, while a block too short for its type leaves the output
    // unwritten.
    struct Case { int type, swap; const char* bytes; double value; bool written; };
    const Case cases[] = {
        { 2, 0, "01000000", 1.0, true }, { 2, 1, "01000000", 16777216.0, true }, { 1, 0, "ffff", -1.0, true },
        { 0, 0, "80", -128.0, true }, { 0, 0, "7f99", 127.0, true }, { 3, 0, "0000803f", 1.0, true },
        { 3, 1, "3f800000", 1.0, true }, { 4, 1, "3ff0000000000000", 1.0, true }, { 2, 1, "80000000", -2147483648.0, true },
        { 2, 0, "0102", 0.0, false }, // shorter than the type: no output
        { 7, 0, "01", 0.0, false },   // no such type: no output
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.swap) + " " + c.bytes);
        fresh();
        converter<VCTLBTON___CComponent> (800507, B, N, [&] (VCTLCompilableComponent& m) {
            // Mind the order: here parameter 2 is the swap and parameter 3 the type, the reverse
            // of the number-to-bytes module.
            setCurrent (m, 0, 255, 2, c.swap);
            setCurrent (m, 0, 255, 3, c.type);
        });
        set (0, conversionBytes (c.bytes));
        pass();
        ASSERT_EQ (valid (0), c.written);
        if (c.written)
        {
            EXPECT_EQ ((double) out (0), c.value);
        }
    }
}

TEST_F (VCTLConversionModulesTest, AnEmptyBlockSkipsOnlyItsOwnChannel)
{
    // Type 0 needs one byte, so the empty block on channel 0 is too short. The two channels after
    // it must still be converted in the same pass, with fe read as the signed value -2.
    converter<VCTLBTON___CComponent> (800507, B, N, [] (VCTLCompilableComponent& m) { setCurrent (m, 0, 255, 3, 0); }, 3);
    set (0, conversionBytes (""));
    set (1, conversionBytes ("05"));
    set (2, conversionBytes ("fe"));
    const auto changes = pass();
    EXPECT_FALSE (valid (0));
    ASSERT_TRUE (valid (1));
    ASSERT_TRUE (valid (2));
    EXPECT_EQ ((double) out (1), 5.0);
    EXPECT_EQ ((double) out (2), -2.0);
    // An empty first block equals the initial last input: nothing is said about it.
    EXPECT_EQ (changes, (Changes { change (9, 1, 0, "05"), change (9, 1, 1, "5"), change (9, 2, 0, "fe"), change (9, 2, 1, "-2") }));
}

TEST_F (VCTLConversionModulesTest, TextBytesToNumberReadUpToTheFirstZero)
{
    // Reading skips leading blanks and ends at the first character that can't belong to the
    // number: " -7x" gives -7 and 42abc gives 42. Text that starts with no number gives 0.
    struct Case { int type; juce::String hex; double value; };
    const Case cases[] = {
        { 2, juce::String::toHexString ("42abc", 5, 0), 42.0 },
        { 2, "3132003939", 12.0 },                                  // "12", a zero byte, "99"
        { 3, juce::String::toHexString ("0.1", 3, 0), (double) 0.1f },
        { 4, juce::String::toHexString ("0.1", 3, 0), 0.1 },
        { 0, juce::String::toHexString (" -7x", 4, 0), -7.0 },
        { 1, juce::String::toHexString ("abc", 3, 0), 0.0 },
        { 2, juce::String::toHexString ("99999999999", 11, 0), 2147483647.0 }, // saturates
        { 4, "ff3135", 0.0 },                                       // a high byte is a character, not a digit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hex);
        fresh();
        converter<VCTLBSTON__CComponent> (800508, B, N, [&] (VCTLCompilableComponent& m) { setCurrent (m, 0, 255, 2, c.type); });
        set (0, conversionBytes (c.hex));
        pass();
        // Text without a number still writes its 0, unlike the binary conversion above, which
        // leaves the output alone when it can't read a value.
        ASSERT_TRUE (valid (0));
        EXPECT_EQ ((double) out (0), c.value);
    }
    // The float nearest to 0.1 lies about 1.5e-9 above it. That is why the type 3 row expects
    // (double) 0.1f and the type 4 row plain 0.1, though both read the same text.
    EXPECT_NEAR ((double) 0.1f, 0.100000001490116, 1e-15);
}

TEST_F (VCTLConversionModulesTest, SettingsByTextAcceptOnlyListedParametersAndChannels)
{
    auto* module = converter<VCTLLTON___CComponent> (800501, L, N, {}, 2);
    set (0, true);
    set (1, true);
    pass();
    // The loop takes a set pending mark as proof that a setting was accepted, so it has to start
    // clear. The pass at the end of each round clears it again.
    ASSERT_FALSE (module->VisProcessPending());

    struct Case { uint8_t channel, parameter; bool accepted; };
    const Case cases[] = {
        { 2, 2, false },   // a channel equal to the count
        { 255, 4, false }, // a parameter the module does not list
        { 255, 0, false }, // a per-channel value without a channel
        { 1, 2, true },    // a module setting ignores the channel
        { 255, 3, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + "/" + juce::String (c.parameter));
        // Calls the module directly instead of going through the runner, so the mark shows what
        // the module itself accepted.
        module->VsetParameterValue (c.channel, 0, c.parameter, "9");
        EXPECT_EQ (module->VisProcessPending(), c.accepted);
        pass();
    }
    EXPECT_EQ ((double) out (0), 9.0); // "On" took 9 through channel 1

    // A stored last input is what the next pass compares against.
    module->VsetParameterValue (0, 0, 0, "0");
    // False equals the last input stored just above, so the expected changes hold outputs and no
    // input.
    set (0, false);
    // (the mark it set converts channel 1 again; Off is 9 as well)
    EXPECT_EQ (pass(), (Changes { change (9, 0, 1, "9"), change (9, 1, 1, "9") }));

    // Before initialisation there is no channel state: a per-channel value is ignored.
    VCTLLTON___CComponent idle;
    idle.VsetParameterValue (0, 0, 0, "1");
    EXPECT_FALSE (idle.VisProcessPending());
    juce::Array<const juce::String*> paths;
    juce::StringArray texts;
    // With no channels set up, processing has nothing to go through and must return without
    // reporting a path.
    idle.VprocessControlModule (runner->VgetBuffers(), 0, paths, texts);
    EXPECT_TRUE (paths.isEmpty());
}

TEST_F (VCTLConversionModulesTest, AnInputOfAnotherKindSkipsAByteChannel)
{
    converter<VCTLBTOL___CComponent> (800506, B, L, {}, 2);
    // A number holds no block, so channel 0 is passed over: its input is not reported and its
    // output stays unwritten. Channel 1 is still handled.
    set (0, 5.0);
    set (1, conversionBytes (""));
    const auto changes = pass();
    EXPECT_FALSE (valid (0));
    ASSERT_TRUE (valid (1));
    // No constant was preset, and the empty input matches the empty default.
    EXPECT_TRUE ((bool) out (1));
    // An empty block equals the initial last input of channel 1, so its output is the sole change.
    EXPECT_EQ (changes, (Changes { change (9, 1, 1, "1") }));
}
