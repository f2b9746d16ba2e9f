// What one DSP module contributes to a compile: its resource figures, its netlist
// record, its parameter entries, its preset values and its saved figures.
#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPComponentEditingAttributes.h"
#include "compiler/modules/VDSPValue.h"
#include "core/VXmlReader.h"
#include "model/object/VObjectPropertyTable.h"
#include "VCompilableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace
{
constexpr int32_t roomCombinerType = 125;
constexpr int32_t firType = 65;
constexpr int32_t paramsType = 60120;   ///< parameters of every scope and flag
constexpr int32_t meterType = 60121;    ///< one meter parameter per channel
constexpr int32_t recordType = 60122;   ///< two audio inputs, one logic output per channel
constexpr int32_t triggerType = 60123;  ///< the CPU module's trigger parameters 7 and 8

/** The 16-bit words of a core's records (after the 24-byte header). */
std::vector<uint16_t> recordWords (VDSPPeloraNetlist& netlist, uint32_t core, uint32_t blockSize)
{
    uint32_t size = 0;
    const auto* bytes = netlist.VgetNetlistBuffer (size);
    std::vector<uint16_t> words;
    for (uint32_t p = 24; p < netlist.VgetNetlistPos (core); p += 2)
        words.push_back ((uint16_t) ((bytes[core * blockSize + p] << 8) | bytes[core * blockSize + p + 1]));
    return words;
}

uint16_t bigEndian16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }

// Searches a byte range of known length, so the data needs no terminating zero and may hold zero
// bytes in between. A null pointer counts as "not contained", which keeps the search from running
// on it.
bool containsText (const uint8_t* data, uint32_t size, const std::string& text)
{
    return data != nullptr && std::search (data, data + size, text.begin(), text.end()) != data + size;
}
} // namespace

// Fixture whose definitions are the input of the tests: each entry gives a type number its pins,
// parameters or cost tables, and a module built with that type number takes its shape from them.
// The usual path is makeModule, then values or buffers set on the module, then a write into a
// fresh netlist or preset, whose raw bytes or text are compared.
class VDSPCompilableComponentTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // Adjacent literals join into one XML body, so the cost elements belong to the third
        // argument together with the IO element. A comma opens the fourth argument, which holds
        // attributes of the definition itself, as with IS_MULTI_FREQUENCY for the FIR below.
        define (roomCombinerType, "RoomComb", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\"/>"
                "<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"7\" MEM_BASE=\"1 2 3 4 5 6 7\"/>"
                "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"7\" MEM_1_CH=\"1 1 1 1 1 1 3\" MEM_ADD_CH=\"2 2 2 2 2 2 2\"/>");
        define (firType, "FIR", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_MARWEN_MIPS CH_ONLY=\"TRUE\" MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MEM_1_CH=\"0 0 0 0 0 0 10\" MEM_ADD_CH=\"0 0 0 0 0 0 5\"/>",
                "IS_MULTI_FREQUENCY=\"TRUE\"");
        // Parameters 1, 2 and 3 differ only in their duplicate policy, 4 to 7 only in one extra
        // flag on a per-channel parameter. Each default is 11 times the ID, except for the meter.
        // A test can therefore tie an entry in the output to one policy or flag by its parameter
        // number alone.
        define (paramsType, "Params", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Chan\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"11\"/>"
                "<DSP_PARAMETER ID=\"2\" NAME=\"Mod\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"22\"/>"
                "<DSP_PARAMETER ID=\"3\" NAME=\"First\" MODTYPE=\"3\" DUPLICATE_POLICY=\"AUX_CHNL0\" DEFAULT=\"33\"/>"
                "<DSP_PARAMETER ID=\"4\" NAME=\"Mic\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"44\" MIC_PRE_PARAM=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"5\" NAME=\"Usb\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"55\" USB_CTL_PARAM=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"6\" NAME=\"Keep\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"66\" NO_PRESET=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"7\" NAME=\"Meter\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" NON_CURRENT_VALUE_PARAM=\"TRUE\"/>");
        define (meterType, "Meters", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Level\" MODTYPE=\"5\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>");
        define (recordType, "Record", "<IO G_1_T_0_IN=\"2\" G_1_T_1_OUT=\"1\"/>", "");
        define (triggerType, "CPU", "<IO G_1_T_1_IN=\"1\"/>"
                "<DSP_PARAMETER ID=\"7\" NAME=\"Mode\" MODTYPE=\"7\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>"
                "<DSP_PARAMETER ID=\"8\" NAME=\"Target\" MODTYPE=\"7\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>");
    }

    template <class Module = VDSPCompilableComponent>
    static std::unique_ptr<Module> makeModule (int32_t type, int dspType, int numIn, int numOut, int bands = 0)
    {
        auto module = std::make_unique<Module>();
        // The type number has to be set before initialisation, because it ties the module to its
        // definition. A module initialised without one fails in VcompileInitialization, as the
        // orphan module further down shows.
        module->VsetObjectTypeID (type);
        module->VobjectInitialize();
        module->VsetDSPType (dspType);
        module->VsetInputGroupCount (numIn);
        module->VsetOutputGroupCount (numOut);
        // The pins are built from the group counts, so both counts must be set by now. With two
        // audio inputs per group, for example, one input group gives an input list of two.
        module->VreConstructIOPointsFromDefinition();
        // Zero means "leave the band count as initialisation made it", so only tests that depend
        // on bands pass a number.
        if (bands > 0)
            module->VsetBandCount (bands);
        // Comes last because the list holds values per channel, and the channels follow from the
        // group counts set above.
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        return module;
    }

    static uint32_t mipsOf (VDSPCompilableComponent& module, int rate = 0)
    {
        const uint32_t budgets[7] {};
        module.VcalculateModuleResource (0, budgets, rate);
        return module.VgetMIPS();
    }
};

//==============================================================================
TEST_F (VDSPCompilableComponentTest, HardCodedCostTablesOfTheRoomCombinerAndTheFIR)
{
    auto second = makeModule (roomCombinerType, 0, 4, 8);
    EXPECT_EQ (mipsOf (*second), 172200u);
    auto first = makeModule (roomCombinerType, 1, 4, 8);
    EXPECT_EQ (mipsOf (*first), 170400u);
    VDSPCompilableComponent::MemoryFigures memory {};
    uint32_t mips = 0;
    // Reads what the last calculation left behind, so mipsOf has to run first. For memory[1] the
    // definition gives 1 for the first channel and 2 for each further one: 1 + 31 * 2 = 63, raised
    // to 64. The 32 channels are 4 inputs times 8 outputs.
    first->VgetModuleResources (mips, memory);
    EXPECT_EQ (memory[0], 8378u);          // the room-combiner data memory table
    EXPECT_EQ (memory[1], 31u * 2 + 1 + 1); // linear and raised to an even figure
    EXPECT_FALSE (first->VhasInvalidResourceLayout());

    auto fir = makeModule (firType, 1, 2, 1, 4);
    EXPECT_EQ (mipsOf (*fir), 33732u);
    // Step 2 is a factor of four: 33732 * 4 = 134928.
    EXPECT_EQ (mipsOf (*fir, 2), 134928u);
    // The last calculation ran at rate step 2, and these figures belong to it. memory[6] starts
    // from 10 for the first channel plus 5 for the second, 15 in all, times 4 for the rate.
    // memory[0] and memory[2] are plain per-channel figures times two channels and do not follow
    // the rate.
    fir->VgetModuleResources (mips, memory);
    EXPECT_EQ (memory[0], 531u * 2);       // per channel, the line's table
    EXPECT_EQ (memory[2], 518u * 2);
    EXPECT_EQ (memory[6], 15u * 4);        // external memory scales with the rate
}

TEST_F (VDSPCompilableComponentTest, SizesBeyondTheTablesKeepTheFigureAndReportAnInvalidLayout)
{
    auto room = makeModule (roomCombinerType, 1, 4, 8);
    // Step 1 doubles the 170400 of the same 4 by 8 module to 340800. This is the figure that has
    // to survive the oversized layout below.
    EXPECT_EQ (mipsOf (*room, 1), 340800u);
    room->VsetInputGroupCount (33);
    room->VsetOutputGroupCount (1);
    EXPECT_EQ (mipsOf (*room, 1), 340800u); // neither recomputed nor doubled again
    EXPECT_TRUE (room->VhasInvalidResourceLayout());
    EXPECT_TRUE (log->contains ("VDSPCompilableComponent::VcalculateModuleResource: Room combiner exceed number of channels :!33"));

    // Thirteen bands are one more than the highest count accepted here. No valid calculation came
    // before, so the figure that is kept is zero.
    auto fir = makeModule (firType, 1, 1, 1, 13);
    EXPECT_EQ (mipsOf (*fir), 0u);
    EXPECT_TRUE (fir->VhasInvalidResourceLayout());
    EXPECT_TRUE (log->contains ("FIR exceed number of Frequency Band :!13"));
    // Going back to a size inside the table must also clear the invalid mark. The flag describes
    // the latest calculation and does not stick to the module.
    fir->VsetBandCount (12);
    EXPECT_EQ (mipsOf (*fir), 131554u);
    EXPECT_FALSE (fir->VhasInvalidResourceLayout());
}

TEST_F (VDSPCompilableComponentTest, SharesAreSavedInGeneralNotationAndReadBack)
{
    auto module = makeModule (testGainType, 0, 1, 1);
    module->VsetCoreNumber (1);
    // The Memory text holds eight numbers separated by spaces, a tab and a line break. Only seven
    // shares exist, so share 6 is the 4 and the trailing 5 is dropped.
    juce::String xml = "<COMPONENT CORE=\"1\" MIPS=\"12.3456789\" Memory=\"0.00001 50\t2.5\n1 2 3 4 5\"/>";
    auto element = VUtility::VparseXml (xml);
    ASSERT_TRUE (module->VloadXMLAttribute (*element));
    EXPECT_DOUBLE_EQ (module->VgetMemoryShare (6), 4.0);

    const auto text = save (*module);
    // Saving rounds to six significant digits, so 12.3456789 becomes 12.3457 and 0.00001 becomes
    // 1e-05. The space after the last share is part of the expected text.
    EXPECT_TRUE (text.contains (" CORE=\"1\" MIPS=\"12.3457\" Memory=\"1e-05 50 2.5 1 2 3 4 \"")) << text;

    VObjectPropertyTable table;
    ASSERT_TRUE (module->VfillObjectProperties (table, true, true));
    // The property counts cores from one while the module counts from zero, so core 1 is shown as
    // 2.
    EXPECT_EQ ((int) table.VgetEntry (VDSPCompilableComponent::coreProperty).VgetValue(), 2);
    EXPECT_TRUE (table.VgetEntry (VDSPCompilableComponent::mipsShareProperty).VisReadOnly());

    auto target = makeModule (testGainType, 0, 1, 1);
    // Cloning copies the value itself and not its saved text, so the target keeps all the digits
    // that saving would round away.
    module->VobjectClone (target.get(), true);
    EXPECT_EQ (target->VgetCoreNumber(), 1);
    EXPECT_DOUBLE_EQ (target->VgetMIPSShare(), 12.3456789);
}

TEST_F (VDSPCompilableComponentTest, MemorySharesReadAsTheirTokensParsedOneByOne)
{
    // The reference: every run between separators made into a text and read as a number.
    auto expected = [] (const juce::String& text, std::array<double, 7> shares)
    {
        juce::StringArray parts;
        parts.addTokens (text, " \t\r\n", "");
        // Two separators in a row produce an empty token. Left in, it would read as zero and push
        // the later numbers one share along.
        parts.removeEmptyStrings();
        for (int i = 0; i < juce::jmin (7, parts.size()); ++i)
            shares[(size_t) i] = parts[i].getDoubleValue();
        return shares;
    };
    // A single token of 85 characters worth 1.25e-81. A reader that cuts long tokens short would
    // lose the final 125 and return zero, which the exact comparison below would notice.
    const juce::String longRun = "0." + juce::String::repeatedString ("0", 80) + "125";
    // The texts aim at the edges of tokenising and number reading. "1e 5" is two tokens and must
    // not become 1e5. The form feed and the no-break space are not among the four separators, so
    // they stay inside their tokens. Others hold overflowing exponents, signs, trailing letters
    // and tokens that are no numbers. The split literal before the last "3" keeps that digit out
    // of the preceding hex escape.
    const juce::String texts[] = {
        "", "   ", "0.5", "1 2", "\t1\t\t2\r\n3\n", "1e 5", "1e-3 -0.5 +3 .25 abc 7 x9",
        "1 2 3 4 5 6 7 8 9", longRun + " 2 " + longRun, "1\f2 3", juce::String::fromUTF8 ("\xc3\xa9 2 \xc2\xa0" "3"),
        "1.5e308 1e999 -1e999 0x10 12abc", "0 0.5 0 00 -0 0x 0", "0\t0",
    };
    for (const auto& text : texts)
    {
        auto module = makeModule (testGainType, 0, 1, 1);
        // Every share starts at 1, so a share that the text does not supply is told apart from one
        // that was read as zero.
        auto ones = VUtility::VparseXml (juce::String ("<COMPONENT Memory=\"1 1 1 1 1 1 1\"/>"));
        ASSERT_TRUE (module->VloadXMLAttribute (*ones));
        // The element is built directly instead of being parsed from XML text, so tabs, line
        // breaks and the form feed reach the reader exactly as listed.
        juce::XmlElement element ("COMPONENT");
        element.setAttribute ("Memory", text);
        ASSERT_TRUE (module->VloadXMLAttribute (element));
        const auto want = expected (text, { 1, 1, 1, 1, 1, 1, 1 });
        // Compared without tolerance, since both sides are to read the same characters into the
        // same double.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (module->VgetMemoryShare (i), want[(size_t) i]) << "\"" << text << "\" share " << i;
    }
}

//==============================================================================
TEST_F (VDSPCompilableComponentTest, NetlistRecordCarriesHeaderBuffersLogicMarkAndPadding)
{
    auto module = makeModule (recordType, 0, 1, 1);
    module->VsetBandCount (3);
    ASSERT_EQ (module->VgetInputListSize(), 2);
    module->VgetCompilableInput (0)->VsetIOBuffer (0x0012);
    module->VgetCompilableInput (1)->VsetIOBuffer (0x1005);
    module->VgetCompilableOutput (0)->VsetIOBuffer (0x1006);

    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    // The result is the end position in the core's block, header included: 24 bytes of header,
    // then seven words of 14 bytes padded to 16.
    EXPECT_EQ (module->VwriteNetlistData (netlist.get(), false, {}, {}), 24u + 16u);
    // The order is type, input count, output count, bands, input buffers, output buffers. The
    // logic output carries the mark 0x8000 on top of its buffer, so 0x1006 is written as 0x9006.
    const std::vector<uint16_t> plain { (uint16_t) 60122, 2, 1, 3, 0x0012, 0x1005, 0x9006, 0 }; // 7 words, one pad
    EXPECT_EQ (recordWords (*netlist, 0, 4096), plain);

    // Across cores the buffers from 0x1000 are re-mapped (0 without an entry).
    VDSPBorelineNetlist::Ptr second (new VDSPBorelineNetlist());
    ASSERT_TRUE (second->VinitializeNetlistHeader (1, 1));
    const VDSPCompilableComponent::RemapTable audio { { 0x1005, 0x0201 } }, logic {};
    module->VwriteNetlistData (second.get(), true, audio, logic);
    // 0x0012 lies below 0x1000 and passes unchanged, and 0x1005 is replaced by 0x0201 from the
    // audio table. The logic table is empty, so 0x1006 becomes 0, and the logic mark is still
    // added, which leaves 0x8000.
    const std::vector<uint16_t> mapped { (uint16_t) 60122, 2, 1, 3, 0x0012, 0x0201, 0x8000, 0 };
    EXPECT_EQ (recordWords (*second, 0, 4096), mapped);

    EXPECT_EQ (module->VwriteNetlistData (nullptr, false, {}, {}), 0u);
    EXPECT_TRUE (log->contains ("VDSPCompilableComponent::VwriteNetlistData: null netlist parameter"));
}

TEST_F (VDSPCompilableComponentTest, ParameterScopesChannelBoundsAndAuxZeroOfTheFirstChannel)
{
    auto module = makeModule (paramsType, 0, 4, 3);
    // With limits of 2 and 0, the microphone parameter is cut to channels 0 and 1 of the four,
    // while the USB parameter still keeps an entry for channel 0. The plain per-channel parameter
    // is not cut.
    module->VsetChannelLimits (2, 0);
    module->VsetObjectID (9);
    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get()));

    struct Entry { int channel, aux, parameter; };
    std::vector<Entry> entries;
    uint32_t size = 0;
    // The parameter entries lie in parallel sections of big-endian words. Entry i has its object
    // ID at 0x1000, its channel at 0x3000, its aux channel at 0x5000 and its parameter number at
    // 0x7000, each plus 2 * i. The offsets apply to a netlist opened for one core.
    const auto* bytes = netlist->VgetNetlistBuffer (size);
    for (uint32_t i = 0; i < parameters; ++i)
    {
        EXPECT_EQ (bigEndian16 (bytes + 0x1000 + 2 * i), 9);
        entries.push_back ({ bigEndian16 (bytes + 0x3000 + 2 * i), bigEndian16 (bytes + 0x5000 + 2 * i),
                             bigEndian16 (bytes + 0x7000 + 2 * i) });
    }
    std::vector<std::pair<int, int>> auxFirst, channel, mic, usb, module2;
    for (const auto& e : entries)
    {
        if (e.parameter == 3) auxFirst.push_back ({ e.channel, e.aux });
        if (e.parameter == 1) channel.push_back ({ e.channel, e.aux });
        if (e.parameter == 4) mic.push_back ({ e.channel, e.aux });
        if (e.parameter == 5) usb.push_back ({ e.channel, e.aux });
        if (e.parameter == 2) module2.push_back ({ e.channel, e.aux });
        EXPECT_NE (e.parameter, 7); // not a current value
    }
    // The AUX_CHNL0 policy stays on channel 0 and repeats over the aux channels, here 0 to 2
    // because the module has three output groups.
    EXPECT_EQ (auxFirst, (std::vector<std::pair<int, int>> { { 0, 0 }, { 0, 1 }, { 0, 2 } }));
    EXPECT_EQ (channel, (std::vector<std::pair<int, int>> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }));
    EXPECT_EQ (mic, (std::vector<std::pair<int, int>> { { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ (usb, (std::vector<std::pair<int, int>> { { 0, 0 } }));
    // A parameter of module scope has one entry, however many channels there are. It carries 0xFF
    // in place of a channel number.
    EXPECT_EQ (module2, (std::vector<std::pair<int, int>> { { 0xFF, 0 } }));
    EXPECT_EQ (bytes[0xE000], 'P'); // the module name section
    EXPECT_EQ (bigEndian16 (bytes + 0xF400), 9); // perm ID
}

TEST_F (VDSPCompilableComponentTest, MeterLimitPerProductLine)
{
    const struct { int dspType; uint32_t lastPassing; } lines[] = { { 0, 1025 }, { 1, 2049 } };
    for (const auto& line : lines)
    {
        auto module = makeModule (meterType, line.dspType, 1, 1);
        VDSPPeloraNetlist::Ptr netlist;
        if (line.dspType == 0)
            netlist = new VDSPBorelineNetlist();
        else
            netlist = new VDSPMarwenNetlist();
        ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
        // The counter is passed by reference and carries on from module to module. For the
        // Boreline line it enters at 1024, the module's single meter still passes, and the second
        // call then has to fail.
        uint32_t parameters = 0, meters = line.lastPassing - 1; // the next meter is the last that passes
        ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get())) << line.dspType;
        // Resetting the parameter count leaves the meter count as the only limit that the second
        // call can run into.
        parameters = 0;
        EXPECT_FALSE (module->VwriteNetlistParam (parameters, meters, netlist.get())) << line.dspType;
    }
}

TEST_F (VDSPCompilableComponentTest, FirstLineParametersAreSegmentsOfTheirPaths)
{
    auto module = makeModule (testGainType, 1, 1, 1);
    module->VsetObjectID (4);
    // The key is made of module type, channel, aux channel and parameter number. The same four
    // numbers come back in the path below, after the name and the object ID: /DSP/TestGain/4, then
    // 3/0/0/1, then the value 17.
    ASSERT_TRUE (module->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 17));
    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get()));
    uint32_t length = 0;
    const auto* text = netlist->VgetParameterText (length);
    const juce::String written (juce::CharPointer_UTF8 ((const char*) text), (size_t) length);
    EXPECT_TRUE (written.startsWith ("/DSP/TestGain/4/3/0/0/1:17;")) << written;
    // Channel 255 is the module-scope marker 0xFF written in decimal.
    EXPECT_TRUE (written.contains ("/DSP/TestGain/4/3/255/0/2:0")) << written;

    // A first-line module never writes into a second-line netlist.
    VDSPBorelineNetlist::Ptr other (new VDSPBorelineNetlist());
    ASSERT_TRUE (other->VinitializeNetlistHeader (1, 1));
    parameters = meters = 0;
    EXPECT_FALSE (module->VwriteNetlistParam (parameters, meters, other.get()));
    EXPECT_TRUE (log->contains ("Cannot determine what netlist to write to"));
}

//==============================================================================
TEST_F (VDSPCompilableComponentTest, SecondLinePresetValuesStayPairedWithTheNetlistEntries)
{
    auto module = makeModule (paramsType, 0, 4, 1);
    module->VsetChannelLimits (2, 0);
    // Preset 3 holds the NO_PRESET value and channel 3's value.
    ASSERT_TRUE (module->VsetPresetValueByAddress (3, 3, 0, 0, 6, 600));
    // The arguments are preset, module type, channel, aux channel, parameter and value. Channel 3
    // lies outside the microphone limit of 2, but parameter 1 is not bound by that limit, so its
    // value must still arrive.
    ASSERT_TRUE (module->VsetPresetValueByAddress (3, 3, 3, 0, 1, 301));

    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get()));

    VDSPBorelinePreset::Ptr presets (new VDSPBorelinePreset());
    presets->VinitializePresets (1);
    ASSERT_TRUE (presets->VenablePreset (3, "P", true));
    ASSERT_TRUE (module->VwritePresetData (3, presets.get()));

    uint32_t size = 0;
    const auto* bytes = netlist->VgetNetlistBuffer (size);
    int found = 0;
    // Preset values on this line have no address of their own. Value i belongs to netlist entry i,
    // so the netlist writer and the preset writer must visit the same parameters in the same
    // order. An entry without a stored value still uses up an index, marked as disabled; skipping
    // it would shift every later value onto the wrong parameter.
    for (int i = 0; i < (int) parameters; ++i)
    {
        int32_t value = 0;
        const bool present = presets->VgetPresetDataValue (3, i, value);
        const int channel = bigEndian16 (bytes + 0x3000 + 2 * i), parameter = bigEndian16 (bytes + 0x7000 + 2 * i);
        if (parameter == 1 && channel == 3)
        {
            EXPECT_TRUE (present);
            EXPECT_EQ (value, 301);
            ++found;
        }
        else
        {
            EXPECT_FALSE (present) << "entry " << i << " parameter " << parameter; // NO_PRESET stays disabled
        }
    }
    EXPECT_EQ (found, 1);
    // Exactly one value index per netlist entry: the next value lands after them.
    ASSERT_TRUE (presets->VwriteNextPresetValue (3, 999));
    // Indices start at zero, so after one index per entry the next free one equals the parameter
    // count. Finding 999 there proves that none was skipped or written twice.
    int32_t value = 0;
    EXPECT_TRUE (presets->VgetPresetDataValue (3, (int) parameters, value));
    EXPECT_EQ (value, 999);

    // A missing preset writes only disabled indices on the second line.
    ASSERT_TRUE (presets->VenablePreset (4, "Q", true));
    EXPECT_TRUE (module->VwritePresetData (4, presets.get()));
}

TEST_F (VDSPCompilableComponentTest, FirstLinePresetsWriteOnlyStoredValuesOutsideNoPreset)
{
    auto module = makeModule (paramsType, 1, 2, 1);
    // On this line each value carries its full path, so no placeholder is needed for parameters
    // without a stored value.
    ASSERT_TRUE (module->VsetPresetValueByAddress (5, 3, 1, 0, 4, 41));   // MIC_PRE: not bounded here
    ASSERT_TRUE (module->VsetPresetValueByAddress (5, 3, 0, 0, 6, 600));  // NO_PRESET: skipped
    VDSPMarwenPreset::Ptr presets (new VDSPMarwenPreset());
    presets->VinitializePresets (1);
    ASSERT_TRUE (presets->VenablePreset (5, "P", true));
    ASSERT_TRUE (module->VwritePresetData (5, presets.get()));
    uint32_t size = 0;
    const auto* data = presets->VgetFilledPresetBuffer (5, size);
    ASSERT_NE (data, nullptr);
    // The module was given no object ID, which is why the path has 0 after the name. The rest is
    // module type 3, channel 1, aux channel 0, parameter 4 and the value 41.
    EXPECT_TRUE (containsText (data, size, "/DSP/Params/0/3/1/0/4:41"));
    EXPECT_FALSE (containsText (data, size, "/6:"));

    EXPECT_TRUE (module->VwritePresetData (6, presets.get())); // no such preset: nothing written
    EXPECT_FALSE (module->VwritePresetData (5, nullptr));
}

TEST_F (VDSPCompilableComponentTest, ActionTriggersOfModeOneFillTheirRecords)
{
    auto cpu = makeModule<VDSPActionTriggerCompilableComponent> (triggerType, 1, 3, 0);
    // Channel 1 gets mode 1 and a target, channel 2 gets mode 2, and channel 0 keeps its defaults.
    // Only the mode 1 channel is expected to change its record.
    ASSERT_TRUE (cpu->VsetCurrentValue (VDSPValue::VmakeKey (7, 1, 0, 7), 1));
    ASSERT_TRUE (cpu->VsetCurrentValue (VDSPValue::VmakeKey (7, 1, 0, 8), 0x1234));
    ASSERT_TRUE (cpu->VsetCurrentValue (VDSPValue::VmakeKey (7, 2, 0, 7), 2));
    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    ASSERT_TRUE (cpu->VwriteActionTriggerParameters (netlist.get()));
    uint32_t size = 0;
    const auto* bytes = netlist->VgetNetlistBuffer (size);
    // The trigger table starts 0x2000 bytes after the 8192-byte block of the single core. Records
    // are 256 bytes apart, so channel 1 is at table + 256 and channel 2 at table + 512.
    const uint32_t table = 8192 + 0x2000;
    EXPECT_EQ (bytes[table + 256], 1);
    // The target sits at an odd offset directly behind the first byte, so it has to be read byte
    // by byte. The byte after it still holds 0xFF, which shows that the write covers three bytes.
    EXPECT_EQ (bigEndian16 (bytes + table + 257), 0x1234);
    EXPECT_EQ (bytes[table + 259], 0xFF);
    EXPECT_EQ (bytes[table + 512], 0xFF); // mode 2 leaves the record as it was

    VDSPBorelineNetlist::Ptr other (new VDSPBorelineNetlist());
    EXPECT_FALSE (cpu->VwriteActionTriggerParameters (other.get()));
}

TEST_F (VDSPCompilableComponentTest, CompileInitializationCountsModulesAndPoints)
{
    auto module = makeModule (testMixerType, 0, 3, 2);
    // Both counters start above zero to show that the call adds to them and does not overwrite
    // them. The module adds one to the first, and its 3 inputs, 2 outputs and one more to the
    // second, giving 16.
    uint16_t modules = 1, pins = 10;
    ASSERT_TRUE (module->VcompileInitialization (modules, pins));
    EXPECT_EQ (modules, 2);
    EXPECT_EQ (pins, 10 + 3 + 2 + 1);
    // A hop count of -1 means that none has been worked out yet.
    EXPECT_EQ (module->VgetHopCount(), -1);

    // The arrays are indexed by core number and added to, so they must start at zero. A core
    // number beyond their end has to be refused before it is used as an index.
    VDSPCompilableComponent::CoreCounts perCoreModules {}, perCorePins {};
    module->VsetCoreNumber (1);
    module->VcountCoreResources (perCoreModules, perCorePins);
    EXPECT_EQ (perCoreModules[1], 1);
    EXPECT_EQ (perCorePins[1], 6);

    // A core number read from a file never counts outside the counters.
    module->VsetCoreNumber (5);
    EXPECT_FALSE (module->VcountCoreResources (perCoreModules, perCorePins));
    EXPECT_EQ (perCoreModules[1], 1);
    EXPECT_TRUE (log->contains ("VDSPCompilableComponent::VcountCoreResources: Invalid core number:5"));

    VDSPCompilableComponent orphan; // no definition
    orphan.VobjectInitialize();
    EXPECT_FALSE (orphan.VcompileInitialization (modules, pins));
    EXPECT_TRUE (log->contains ("VDSPCompilableComponent::VcompileInitialization: Connot obtain module definition!"));
}

TEST_F (VDSPCompilableComponentTest, ModulesMakeTheirGraphAttributesOnFirstRequest)
{
    auto module = makeModule (testGainType, 0, 1, 1);
    // VobtainEditingAttributes creates the object on the first call and returns the same one
    // afterwards. VgetEditingAttributes, used after loading below, is enough there because loading
    // has already made the object.
    auto* attributes = dynamic_cast<VDSPComponentEditingAttributes*> (module->VobtainEditingAttributes());
    ASSERT_NE (attributes, nullptr);
    EXPECT_EQ (module->VobtainEditingAttributes(), attributes);
    EXPECT_FALSE (save (*module).contains ("GRAPH"));
    // A result of false means that nothing changed. It also fits the save just above, which writes
    // no graph attributes while they are at their starting values.
    EXPECT_FALSE (attributes->VsetGraphAttributes (40.0, -40.0, 0, 0));
    EXPECT_TRUE (attributes->VsetGraphAttributes (12.5, -60.0, 1, 0));
    const auto text = save (*module);
    // The attribute names must match letter for letter, GARPH_MIN included, because the load below
    // finds the minimum in this same text. The phase flag is zero and is left out.
    EXPECT_TRUE (text.contains (" GRAPH_MAX=\"12.5\" GARPH_MIN=\"-60\" GRAPH_SHOW_MAG=\"1\"")) << text;
    EXPECT_FALSE (text.contains ("GRAPH_SHOW_PHASE"));

    auto element = VUtility::VparseXml (text);
    ASSERT_NE (element, nullptr);
    auto loaded = makeModule (testGainType, 0, 1, 1);
    ASSERT_TRUE (loaded->VloadXML (*element));
    auto* back = dynamic_cast<VDSPComponentEditingAttributes*> (loaded->VgetEditingAttributes());
    ASSERT_NE (back, nullptr);
    double maximum = 0, minimum = 0;
    int32_t magnitude = 0, phase = 0;
    back->VgetGraphAttributes (maximum, minimum, magnitude, phase);
    EXPECT_EQ (maximum, 12.5);
    EXPECT_EQ (minimum, -60.0);
    EXPECT_EQ (magnitude, 1);
    EXPECT_EQ (phase, 0);
}

TEST_F (VDSPCompilableComponentTest, OnlyBuffersLeavingTheCoreAreReMappedAndKeepTheirFirstID)
{
    VTestSchematic schematic;
    // Places a mixer with one input and two outputs on the given core. The parent is set before
    // initialisation, and the module joins the schematic only when its pins exist, so that it can
    // be linked right away.
    auto add = [&schematic] (int core)
    {
        auto* module = new VDSPCompilableComponent();
        module->VsetObjectTypeID (testMixerType);
        module->VsetParent (&schematic);
        module->VobjectInitialize();
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (2);
        module->VreConstructIOPointsFromDefinition();
        module->VsetCoreNumber (core);
        schematic.VaddChild (module);
        return module;
    };
    auto* source = add (0);
    auto* sameCore = add (0);
    auto* otherCore = add (1);
    ASSERT_TRUE (VTestSchematic::link (source, 0, sameCore, 0));
    // Output 0 stays within core 0 and output 1 crosses to core 1. Only 0x1002 therefore needs a
    // new ID in the first re-mapping.
    ASSERT_TRUE (VTestSchematic::link (source, 1, otherCore, 0));
    source->VgetCompilableOutput (0)->VsetIOBuffer (0x1001);
    source->VgetCompilableOutput (1)->VsetIOBuffer (0x1002);

    VDSPCompilableComponent::RemapTable audio, logic;
    uint16_t audioCursor = 0x0400, logicCursor = 0x0800;
    source->VreMapInterCoreIOBuffers (audio, audioCursor, logic, logicCursor);
    EXPECT_EQ (audio, (VDSPCompilableComponent::RemapTable { { 0x1002, 0x0400 } }));
    // The second pass takes in every output but must not renumber one that is already in the
    // table: 0x1002 keeps 0x0400, and 0x1001 gets the next free ID, 0x0401. The cursor has moved
    // by two in all.
    source->VreMapAllOutputIOBuffers (audio, audioCursor, logic, logicCursor);
    EXPECT_EQ (audio, (VDSPCompilableComponent::RemapTable { { 0x1001, 0x0401 }, { 0x1002, 0x0400 } }));
    EXPECT_EQ (audioCursor, 0x0402);
    EXPECT_TRUE (logic.empty());
}

TEST_F (VDSPCompilableComponentTest, PhysicalWordsOfTheSecondLineAndOfKestioModules)
{
    define (60124, "PhysOut", "<IO G_1_T_0_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
    define (60125, "KestOut", "<IO G_1_T_0_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\" IS_KESTIO_NETWORK_IO=\"TRUE\"");
    VUniqueBorelineAudioIOBufferID audio (8, 8, 0);
    VUniqueBorelineLogicIOBufferID logic (8, 8, 8);
    // Makes the two allocators the current ones for as long as the scope object lives. They are
    // declared before it and so outlive it.
    VScopedIOBufferAllocators scope (audio, logic);
    // Asks a separate allocator with the same settings for its first ID. Asking the shared one
    // would use that ID up, and the module would then receive the next.
    const auto firstAnalogOutput = VUniqueBorelineAudioIOBufferID (8, 8, 0).VgetNextAnalogOutputID();

    auto second = makeModule (60124, 0, 2, 0);
    second->VgetCompilableInput (0)->VsetIOBuffer (0x20);
    second->VgetCompilableInput (1)->VsetIOBuffer (0x21);
    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    second->VwriteNetlistData (netlist.get(), false, {}, {});
    // The module has two input pins and no output pins, yet its record counts two of each. The
    // physical output IDs fill the output places, and every input buffer is followed by its output
    // ID. Eight words fill 16 bytes, so no padding is added.
    const std::vector<uint16_t> words { (uint16_t) 60124, 2, 2, 0, 0x20, firstAnalogOutput, 0x21, (uint16_t) (firstAnalogOutput + 1) };
    EXPECT_EQ (recordWords (*netlist, 0, 4096), words);

    auto kestio = makeModule (60125, 1, 2, 0);
    VDSPMarwenNetlist::Ptr first (new VDSPMarwenNetlist());
    ASSERT_TRUE (first->VinitializeNetlistHeader (1, 1));
    kestio->VwriteNetlistData (first.get(), false, {}, {});
    const auto kestioWords = recordWords (*first, 0, 8192);
    ASSERT_EQ (kestioWords.size(), 8u);
    // Words 5 and 7 are the output places of the two pairs. The network module numbers them upward
    // from 64 and does not take IDs from the analog outputs.
    EXPECT_EQ (kestioWords[5], 64);
    EXPECT_EQ (kestioWords[7], 65);
}
