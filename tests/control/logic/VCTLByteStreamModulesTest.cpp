/*
 * Runs single byte-stream control modules for a few passes and compares their output cells and the
 * changes they report with expected bytes. A test builds one module with rig, whose lambda presets
 * current values, then calls set for the inputs, pass to run one cycle, and out, hexOut or valid
 * to look at the result. Order matters: an input set before a pass counts as arriving in that pass
 * and as merely held in later ones. Blocks are written and read as hex text, and a change names
 * channel, parameter and text, with channel 255 standing for the module as a whole. A test that
 * builds a second module calls fresh first.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLByteStreamModules.h"

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
// An empty text still gives a value that holds a block of zero bytes. The tests rely on that to
// tell an empty block from a value without any block.
juce::var byteStreamValue (const juce::String& hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

juce::String byteStreamHex (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    return block != nullptr ? juce::String::toHexString (block->getData(), (int) block->getSize(), 0) : "<none>";
}
} // namespace

class VCTLByteStreamModulesTest : public VCTLModuleRunTest
{
protected:
    static std::vector<int> kinds (std::vector<int> fixed, int repeated, int count)
    {
        fixed.insert (fixed.end(), (size_t) count, repeated);
        return fixed;
    }
    juce::String hexOut (int o) const { return byteStreamHex (out (o)); }
};

TEST_F (VCTLByteStreamModulesTest, ConstantsAreSentAfterInitialisationAndAfterAChange)
{
    // Channel 0 alone gets a preset. Channel 1 is left as it is and must still be sent, as an
    // empty block.
    rig<VCTLBCONST_CComponent> (800400, 2, 2, {}, { B, B }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 9, 0, 0, byteStreamValue ("0a"));
    });
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "0a"), change (9, 1, 0, "") }));
    EXPECT_EQ (hexOut (1), "");
    // Constants go out once. With nothing changed since, the next pass has nothing to report.
    EXPECT_TRUE (pass().isEmpty());
    // The text is read as hex. Changing channel 1 must leave the block of output 0 as it was.
    ASSERT_TRUE (runner->VsetParameterValue (target, 1, 0, 0, "0c0d"));
    pass();
    EXPECT_EQ (hexOut (0), "0a");
    EXPECT_EQ (hexOut (1), "0c0d");
}

TEST_F (VCTLByteStreamModulesTest, FixedExtractorCutsFromToIncluded)
{
    // Positions count from 0 and both ends belong to the field: 2 to 4 of 010203040506 cuts 03 04
    // 05. A To past the end is cut back to the last byte, so 2 to 9 gives 03040506. A From past
    // the end, a To before From, or a negative position gives an empty field, not an unwritten
    // output.
    struct Case { int from, to; const char* field; };
    const Case cases[] = {
        { 2, 4, "030405" }, { 2, 9, "03040506" }, { 6, 9, "" }, { 2, 1, "" },
        { 0, 0, "01" }, { 5, 5, "06" }, { -1, 3, "" }, { 1, -2, "" },
    };
    const int n = (int) std::size (cases);
    rig<VCTLBEXTRA_CComponent> (800401, n, n, { B }, std::vector<int> ((size_t) n, B), [&] (VCTLCompilableComponent& m) {
        for (int c = 0; c < n; ++c)
        {
            setCurrent (m, 0, c, 2, cases[c].from);
            setCurrent (m, 0, c, 3, cases[c].to);
        }
    });
    set (0, byteStreamValue ("010203040506"));
    const auto changes = pass();
    // The one input feeds every channel and is reported once under channel 255, ahead of the
    // fields in channel order. Eight cases therefore make nine changes, and changes[c + 1] belongs
    // to channel c.
    ASSERT_EQ (changes.size(), n + 1);
    EXPECT_EQ (changes[0], change (9, 255, 0, "010203040506"));
    for (int c = 0; c < n; ++c)
    {
        EXPECT_EQ (hexOut (c), cases[c].field) << c;
        EXPECT_EQ (changes[c + 1], change (9, c, 1, cases[c].field));
    }

    // A new To through the text setting re-cuts the held input in the next pass.
    ASSERT_TRUE (runner->VsetParameterValue (target, 0, 0, 3, "3"));
    pass();
    // Channel 0 keeps its From of 2, so a To of 3 leaves bytes 2 and 3.
    EXPECT_EQ (hexOut (0), "0304");
}

TEST_F (VCTLByteStreamModulesTest, VariableExtractorTakesConsecutiveFields)
{
    // A variable channel runs up to its terminator byte, or to the end of the input if that byte
    // does not occur; a fixed one takes width bytes, or what is left.
    struct Channel { bool variable; int width, terminator; };
    // The terminator is neither part of the field nor skipped. In 41 42 0d 43 44 0d the first
    // variable channel takes 41 42 and stops at 0d, so a second one with the same terminator finds
    // it at once and stays empty. A fixed channel of width 1 in between consumes the 0d and lets
    // the next variable channel read 43 44. A width of zero or less takes nothing.
    struct Case { std::vector<Channel> channels; const char* input; std::vector<const char*> fields; };
    const Case cases[] = {
        { { { true, 1, 0x0d }, { true, 1, 0x0d }, { true, 1, 0x0d } }, "41420d43440d", { "4142", "", "" } },
        { { { true, 1, 0x0d }, { false, 1, 0 }, { true, 1, 0x0d } }, "41420d43440d", { "4142", "0d", "4344" } },
        { { { false, 4, 0 }, { false, 2, 0 } }, "010203", { "010203", "" } },
        { { { true, 1, 0x00 }, { false, 0, 0 }, { false, -5, 0 } }, "0102", { "0102", "", "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fields[1]);
        fresh();
        const int n = (int) c.channels.size();
        rig<VCTLBEXVAR_CComponent> (800408, n, n, { B }, std::vector<int> ((size_t) n, B), [&] (VCTLCompilableComponent& m) {
            for (int k = 0; k < n; ++k)
            {
                setCurrent (m, 0, k, 2, c.channels[(size_t) k].variable);
                setCurrent (m, 0, k, 3, c.channels[(size_t) k].width);
                setCurrent (m, 0, k, 4, c.channels[(size_t) k].terminator);
            }
        });
        set (0, byteStreamValue (c.input));
        pass();
        for (int k = 0; k < n; ++k)
            EXPECT_EQ (hexOut (k), c.fields[(size_t) k]) << k;
    }
}

TEST_F (VCTLByteStreamModulesTest, CombinerJoinsWhenEveryInputIsPresent)
{
    rig<VCTLBCOMB__CComponent> (800402, 2, 2, { B, B }, { B });
    set (0, byteStreamValue ("0102"));
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "0102") })); // input 1 absent: nothing written
    EXPECT_FALSE (valid (0));
    set (1, byteStreamValue ("03"));
    // Parts are joined in input order, and the result is reported under channel 255 because it
    // belongs to no single input.
    EXPECT_EQ (pass(), (Changes { change (9, 1, 0, "03"), change (9, 255, 1, "010203") }));
    EXPECT_EQ (hexOut (0), "010203");

    // The joined bytes come out the same as before, so comparing them alone would not show a
    // second write. The marker does: it survives if the pass leaves the cell untouched.
    plant (0, "marker");
    set (1, byteStreamValue ("03")); // the same bytes, updated: written again
    pass();
    EXPECT_EQ (hexOut (0), "010203");

    set (0, 5.0); // a valid input without a block adds nothing
    set (1, byteStreamValue ("04"));
    pass();
    EXPECT_EQ (hexOut (0), "04");
}

TEST_F (VCTLByteStreamModulesTest, IfStatementMatchesTheFirstEqualConstant)
{
    // Constants 0 and 2 are equal on purpose. Output 0 carries the number of the first match
    // counted from 1, or 0 for no match, and the logic outputs behind it flag that one channel, so
    // output 3 has to stay false although its constant matches too.
    rig<VCTLBIF____CComponent> (800403, 3, 3, { B }, { N, L, L, L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 0, 3, byteStreamValue ("0a"));
        setCurrent (m, 0, 1, 3, byteStreamValue ("0b"));
        setCurrent (m, 0, 2, 3, byteStreamValue ("0a"));
    });
    set (0, byteStreamValue ("0a"));
    // The order is part of the check: the input first, then the flag of each channel, and the
    // match number last.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0a"), change (9, 0, 2, "1"), change (9, 1, 2, "0"),
                                  change (9, 2, 2, "0"), change (9, 255, 1, "1") }));
    EXPECT_EQ ((double) out (0), 1.0);
    EXPECT_TRUE ((bool) out (1));
    EXPECT_FALSE ((bool) out (2));
    EXPECT_FALSE ((bool) out (3));

    set (0, byteStreamValue ("0c"));
    pass();
    EXPECT_EQ ((double) out (0), 0.0);
    EXPECT_FALSE ((bool) out (1));

    set (0, byteStreamValue ("0c")); // the input is reported in every pass it takes part in
    EXPECT_TRUE (pass().contains (change (9, 255, 0, "0c")));
}

TEST_F (VCTLByteStreamModulesTest, EmptyBlocksAreKeptComparedAndPassedOnLikeAnyOther)
{
    // JUCE's block assignment and comparison hand memcpy and memcmp the null data of an
    // empty block; the modules copy and compare blocks without that.
    rig<VCTLBIF____CComponent> (800403, 2, 2, { B }, { N, L, L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 0, 3, byteStreamValue ("0a"));
        setCurrent (m, 0, 1, 3, byteStreamValue (""));
    });
    // An empty input equals the empty constant of channel 1, which gives match number 2 and not
    // the 0 of "no match".
    set (0, byteStreamValue (""));
    EXPECT_TRUE (pass().contains (change (9, 255, 0, "")));
    EXPECT_EQ ((double) out (0), 2.0);
    EXPECT_FALSE ((bool) out (1));
    EXPECT_TRUE ((bool) out (2));

    fresh();
    rig<VCTLBDELAY_CComponent> (800404, 1, 1, { B }, { B }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 200);
    });
    const int64_t t = 1700000000000;
    set (0, byteStreamValue (""));
    pass (t);
    // This second empty block is due at t + 210, so the pass at t + 200 may release just the first
    // one.
    set (0, byteStreamValue (""));
    pass (t + 10);
    EXPECT_EQ (pass (t + 200), (Changes { change (9, 0, 1, "") }));
    EXPECT_TRUE (valid (0));
    EXPECT_EQ (hexOut (0), "");

    fresh();
    rig<VCTLBBUFFERCComponent> (800405, 1, 1, { L, B }, { B }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 3, true);
    });
    set (0, true);
    set (1, byteStreamValue (""));
    EXPECT_TRUE (pass().contains (change (9, 0, 2, "")));
    EXPECT_TRUE (valid (0));
    EXPECT_EQ (hexOut (0), "");
}

TEST_F (VCTLByteStreamModulesTest, DelayLineReleasesEachEntryWhenDue)
{
    rig<VCTLBDELAY_CComponent> (800404, 2, 2, { B, B }, { B, B }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 200);
    });
    const int64_t t = 1700000000000;
    pass (t);
    set (0, byteStreamValue ("aa"));
    set (1, byteStreamValue ("bb"));
    EXPECT_EQ (pass (t), (Changes { change (9, 0, 0, "aa"), change (9, 1, 0, "bb") }));
    EXPECT_FALSE (valid (0));
    // An entry is due exactly when its delay has run out: not yet at 199, but at 200. Entries of
    // different channels can leave in the same pass.
    EXPECT_TRUE (pass (t + 199).isEmpty());
    EXPECT_EQ (pass (t + 200), (Changes { change (9, 0, 1, "aa"), change (9, 1, 1, "bb") }));
    EXPECT_EQ (hexOut (0), "aa");
    EXPECT_EQ (hexOut (1), "bb");

    // Two updates of one channel in consecutive passes leave in two passes.
    set (0, byteStreamValue ("01"));
    pass (t + 1000);
    set (0, byteStreamValue ("02"));
    pass (t + 1010);
    // Both entries are long overdue by now, from t + 1200 and t + 1210. A channel still releases
    // one entry per pass, oldest first, so the second needs another pass at the same time.
    EXPECT_EQ (pass (t + 5000), (Changes { change (9, 0, 1, "01") }));
    EXPECT_EQ (pass (t + 5000), (Changes { change (9, 0, 1, "02") }));
    // Once the last entry has left, the module must stop asking to be processed.
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));

    // A new delay leaves the scheduled entries alone.
    set (0, byteStreamValue ("03"));
    pass (t + 6000);
    // The entry was scheduled at t + 6000 with the old delay of 200 and stays due at t + 6200.
    // Counting it anew with 5000 would hold it until t + 11000.
    ASSERT_TRUE (runner->VsetParameterValue (target, 255, 0, 2, "5000"));
    EXPECT_TRUE (pass (t + 6200).contains (change (9, 0, 1, "03")));
}

TEST_F (VCTLByteStreamModulesTest, HolderPassesInputsByTriggerMode)
{
    // With parameter 3 true, a held enable that is true lets a new block through. With it false,
    // the enable itself has to arrive in the pass.
    for (const bool level : { false, true })
    {
        SCOPED_TRACE (level);
        fresh();
        rig<VCTLBBUFFERCComponent> (800405, 1, 1, { L, B }, { B }, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 3, level);
        });
        set (1, byteStreamValue ("01"));
        pass(); // the enable is absent: counts false
        EXPECT_FALSE (valid (0));
        set (0, true);
        EXPECT_TRUE (pass().contains (change (9, 0, 2, "01")));
        EXPECT_EQ (hexOut (0), "01");
        set (1, byteStreamValue ("02"));
        pass(); // the enable did not arrive in this pass
        EXPECT_EQ (hexOut (0), level ? "02" : "01");
        set (0, true); // arrives again, still true: passes in either mode
        pass();
        EXPECT_EQ (hexOut (0), "02");
        // A false enable blocks the new block in both modes, and the output keeps 02.
        set (0, false);
        set (1, byteStreamValue ("03"));
        pass();
        EXPECT_EQ (hexOut (0), "02");
    }
}

TEST_F (VCTLByteStreamModulesTest, QueueReleasesOneBlockPerPassInInputOrder)
{
    rig<VCTLBQUEUE_CComponent> (800409, 3, 3, { B, B, B }, { B });
    set (0, byteStreamValue ("01"));
    set (1, byteStreamValue ("02"));
    set (2, byteStreamValue ("03"));
    EXPECT_TRUE (pass().contains (change (9, 255, 1, "01")));
    EXPECT_EQ (hexOut (0), "01");
    // The first pass took in the three blocks together. These passes bring no new input and just
    // empty the queue, so the released block is their one change.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "02") }));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "03") }));
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
}

TEST_F (VCTLByteStreamModulesTest, InputSelectorPassesTheSelectedInput)
{
    // Input 0 is the selection and counts the block inputs from 1, so a selection of 2 passes
    // input 2.
    rig<VCTLBINSEL_CComponent> (800406, 3, 3, { N, B, B, B }, { B });
    set (1, byteStreamValue ("aa"));
    set (2, byteStreamValue ("bb"));
    set (3, byteStreamValue ("cc"));
    pass(); // no selection yet: nothing written, and the mark set at the start stays
    EXPECT_FALSE (valid (0));
    EXPECT_TRUE (target->VisProcessPending());
    set (0, 2.0);
    EXPECT_TRUE (pass().contains (change (9, 255, 2, "bb")));
    EXPECT_EQ (hexOut (0), "bb");
    EXPECT_FALSE (target->VisProcessPending());

    // With three block inputs, 0, 4 and -1 select nothing. The marker shows that the output cell
    // is left alone and not cleared.
    for (const double selection : { 0.0, 4.0, -1.0 })
    {
        SCOPED_TRACE (selection);
        plant (0, "marker");
        set (0, selection);
        set (1, byteStreamValue ("dd"));
        const auto changes = pass();
        EXPECT_EQ (out (0).toString(), "marker");
        // The selection is reported as an unsigned 32-bit number, so -1 reads 4294967295. The text
        // is reported even though no input is selected.
        EXPECT_TRUE (changes.contains (change (9, 255, 0, selection < 0 ? "4294967295" : juce::String ((int) selection))));
    }

    // The block dd arrived while nothing valid was selected. Selecting input 1 now passes that
    // held block without a new update of it.
    set (0, 1.0);
    pass();
    EXPECT_EQ (hexOut (0), "dd");
}

TEST_F (VCTLByteStreamModulesTest, OutputSelectorWritesOnlyTheSelectedOutput)
{
    rig<VCTLBOUTSELCComponent> (800407, 3, 3, { N, B }, { B, B, B });
    // The selection drops its fraction: 1.9 becomes 1, which is output 0. Rounding would have
    // written output 1, which has to stay invalid.
    set (0, 1.9);
    set (1, byteStreamValue ("aa"));
    EXPECT_TRUE (pass().contains (change (9, 0, 2, "aa")));
    EXPECT_EQ (hexOut (0), "aa");
    EXPECT_FALSE (valid (1));

    set (0, 4.0); // past the outputs: nothing
    set (1, byteStreamValue ("bb"));
    pass();
    EXPECT_EQ (hexOut (0), "aa");
    EXPECT_FALSE (valid (2));

    // The block bb was held while the selection pointed past the outputs, and now goes to output
    // 2. Output 0 keeps the older aa.
    set (0, 3.0); // a selection change copies the input to the new output only
    pass();
    EXPECT_EQ (hexOut (2), "bb");
    EXPECT_EQ (hexOut (0), "aa");
}

TEST_F (VCTLByteStreamModulesTest, SettingsByTextAcceptOnlyListedParametersAndChannels)
{
    auto* module = rig<VCTLBEXTRA_CComponent> (800401, 2, 2, { B }, { B, B });
    pass();
    // The cases below read the pending mark as the sign that a setting was accepted, so it has to
    // be clear before the first one. The pass at the end of each case clears it again for the
    // next.
    ASSERT_FALSE (module->VisProcessPending());
    struct Case { uint8_t channel, parameter; bool accepted; };
    const Case cases[] = {
        { 255, 2, false }, // From is per channel
        { 2, 2, false },   // a channel equal to the count
        { 0, 1, false },   // not a setting of this module
        { 1, 3, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + "/" + juce::String (c.parameter));
        module->VsetParameterValue (c.channel, 0, c.parameter, "3");
        EXPECT_EQ (module->VisProcessPending(), c.accepted);
        pass();
    }

    // Modules without settings of their own only mark themselves pending.
    fresh();
    auto* queue = rig<VCTLBQUEUE_CComponent> (800409, 1, 1, { B }, { B });
    pass();
    ASSERT_FALSE (queue->VisProcessPending());
    queue->VsetParameterValue (255, 0, 7, "x");
    EXPECT_TRUE (queue->VisProcessPending());
}

TEST_F (VCTLByteStreamModulesTest, TerminateByteTextsFollowTheRuleAndItsExceptions)
{
    // Parameter 4 of kind 800408 is the terminator byte of the variable extractor.
    auto* definition = dynamic_cast<VDSPModuleDefinition*> (
        manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionByID (800408));
    ASSERT_NE (definition, nullptr);
    auto* parameter = definition->VgetParameterDefinition (4);
    ASSERT_NE (parameter, nullptr);
    // These texts are spelled out in full. Some, like the one for 10, replace the bare hex that
    // the rule below would give; others, like 0x41, follow the rule and pin its exact form.
    const std::map<int, juce::String> named = { { 0, "0x00 (null)" }, { 10, "0x0a (<LF>)" }, { 13, "0x0d (<CR>)" },
                                                { 32, "0x20 ( )" }, { 0x41, "0x41 (A)" }, { 0x3c, "0x3c (<)" } };
    for (int v = 0; v < 256; ++v)
    {
        // Control codes, the double quote, the characters from & to ) and everything from 0x7f up
        // show just the hex number. The others add the character, so 0x42 reads "0x42 (B)" and
        // 0x05 stays "0x05".
        const bool bare = v < 32 || v == 0x22 || (v >= 0x26 && v <= 0x29) || v >= 0x7f;
        juce::String expected = "0x" + juce::String::toHexString (v).paddedLeft ('0', 2);
        if (named.count (v) != 0)
            expected = named.at (v);
        else if (! bare)
            expected << " (" << juce::String::charToString ((juce::juce_wchar) v) << ")";
        EXPECT_EQ (parameter->VgetMappedString (v), expected) << v;
    }
}

TEST_F (VCTLByteStreamModulesTest, AnOutputSharingTheInputCellLeavesTheOtherFieldsWhole)
{
    // Buffer IDs come from files: one that names the input's cell for an output
    // replaces the block while the pass still cuts fields from it.
    rig<VCTLBEXTRA_CComponent> (800401, 2, 2, { B }, { B, B }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 0, 2, 0);
        setCurrent (m, 0, 0, 3, 0);
        setCurrent (m, 0, 1, 2, 1);
        setCurrent (m, 0, 1, 3, 3);
    });
    // Must come before the pass, which then writes output 0 into the very cell it reads from.
    target->VsetOutputBufferID (0, target->VgetInputBufferID (0));
    set (0, byteStreamValue ("0102030405060708090a0b0c0d0e0f10"));
    pass();
    // Channel 0 leaves the single byte 01 in the shared cell. Had channel 1 been cut from that,
    // bytes 1 to 3 would be missing; 020304 shows it was cut from the original input.
    EXPECT_EQ (hexOut (0), "01");
    EXPECT_EQ (hexOut (1), "020304");
}
