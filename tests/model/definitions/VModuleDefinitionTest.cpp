/*
 * Checks how module, control, container and AW DSP definitions come out of small XML snippets. A
 * snippet is parsed with VparseTestXml and then either loaded directly through VloadXML and read
 * back through getters, or offered to a library's vloadComponentDefinition, which returns false
 * when the ID is missing. Where a duplicate or a refusal is expected, a log capture is opened
 * before the load and the exact message is checked. The expected values pin parsing rules: flags
 * need upper-case "TRUE", tags match in either case, and parameter numbers are held in a signed
 * byte.
 */
#include "VDefinitionTestSupport.h"

#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraries.h"

namespace
{
// Gives back a module even if parsing returned null or the ID check failed, because the check is a
// non-fatal EXPECT. Callers can therefore dereference the result at once, but a snippet must carry
// ID 10 unless expectedID says otherwise.
std::unique_ptr<VDSPModuleDefinition> loadModule (const juce::String& xml, int expectedID = 10)
{
    auto element = VparseTestXml (xml);
    auto module = std::make_unique<VDSPModuleDefinition>();
    if (element != nullptr)
    {
        EXPECT_EQ (module->VloadXML (element.get()), expectedID) << xml;
    }
    return module;
}
} // namespace

using VModuleDefinitionTest = VDefinitionTest;

TEST_F (VModuleDefinitionTest, ProcessorAndSamplingRateTests)
{
    struct Case
    {
        const char* supported;
        const char* excluded;
        const char* processor;
        bool result;
    };
    // A non-empty supported list decides alone, so "B" passes although it is also excluded. The
    // excluded list counts when the supported one is empty. An empty processor name is refused
    // even with both lists empty, where "C" passes.
    const Case cases[] = {
        {"(A)(B)", "(B)", "B", true}, // the supported list wins
        {"(A)(B)", "(B)", "C", false},
        {"", "(B)", "B", false},
        {"", "(B)", "C", true},
        {"", "", "C", true},
        {"", "", "", false},
        {"(A)(B)", "", "", false},
        {"(AB)", "", "A", false}, // whole names in parentheses only
        {"(a)", "", "A", false},  // case-sensitive
    };
    for (auto& c : cases)
    {
        // Both attributes are written for each case, so "" tests an empty attribute rather than an
        // absent one.
        auto module = loadModule (juce::String ("<DEFINITION ID=\"10\" SUPPORTED_PROCESSOR=\"") + c.supported + "\" EXCLUDED_PROCESSOR=\"" + c.excluded + "\"/>");
        EXPECT_EQ (module->VisProcessorSupported (c.processor), c.result) << c.supported << " / " << c.excluded << " / " << c.processor;
    }

    // Unlike processor names, the rate is not matched as a whole: the single value "12" rules out
    // settings 1, 2 and 12, which fits a search for the setting's digits inside the text. 0 does
    // not occur in it and stays supported.
    auto twelve = loadModule ("<DEFINITION ID=\"10\" EXCLUDED_SAMPLING_RATE=\"12\"/>");
    for (int setting : {1, 2, 12})
        EXPECT_FALSE (twelve->VisSamplingRateSupported (setting)) << setting;
    EXPECT_TRUE (twelve->VisSamplingRateSupported (0));
    EXPECT_TRUE (loadModule ("<DEFINITION ID=\"10\"/>")->VisSamplingRateSupported (2));
}

TEST_F (VModuleDefinitionTest, NumberListsKeepEmptyTokensAndAnyLength)
{
    EXPECT_EQ (loadModule ("<DEFINITION ID=\"10\" EXCLUSIVE_MOD_ID=\"53 151\"/>")->VgetExclusiveModuleIDs(), (juce::Array<int>{53, 151}));
    // Each single space separates, so "53  151 " splits into "53", "", "151" and "", and the empty
    // tokens read as 0. Skipping them would shift the positions of later values.
    EXPECT_EQ (loadModule ("<DEFINITION ID=\"10\" EXCLUSIVE_MOD_ID=\"53  151 \"/>")->VgetExclusiveModuleIDs(), (juce::Array<int>{53, 0, 151, 0}));
    // An absent attribute gives an empty list, not a list holding one 0.
    EXPECT_TRUE (loadModule ("<DEFINITION ID=\"10\"/>")->VgetExclusiveModuleIDs().isEmpty());

    // An 8-bit token counter would wrap here and never end.
    juce::StringArray many;
    for (int i = 0; i < 300; ++i)
        many.add (juce::String (i + 1));
    auto module = loadModule ("<DEFINITION ID=\"10\" EXCLUSIVE_MOD_ID=\"" + many.joinIntoString (" ") + "\"/>");
    ASSERT_EQ (module->VgetExclusiveModuleIDs().size(), 300);
    // The values run from 1 to 300, so a last value of 300 shows that the tail was read and the
    // order kept.
    EXPECT_EQ (module->VgetExclusiveModuleIDs().getLast(), 300);
}

TEST_F (VModuleDefinitionTest, ResourceRecordsFrequenciesAndDelaysAreRead)
{
    // The second record's tag is in lower case and must still be found, while the lower-case
    // "true" values are there to be ignored.
    auto module = loadModule (R"(<DEFINITION ID="10" IS_SIGNAL_SOURCE="TRUE" IS_USE_AUX="true" IS_MULTI_FREQUENCY="TRUE">
        <DSP_MARWEN_MIPS MIPS_BASE="120" MIPS_1_CH="30" MIPS_ADD_CH="25" MEM_BASE="6 0 1022" PER_CORE_LIMIT="2"
                         SINGLE_MIPS="TRUE" SINGLE_MIPS_GROUP="10" MEM_ADD_CH="1 2 3 4 5 6 7 8 9"/>
        <dsp_boreline_mips MIPS_BASE="80" CH_ONLY="TRUE" MEM_1_CH="9"/>
        <DSP_FREQUENCY FRQ_2="TRUE" FRQ_4="TRUE" FRQ_8="true" FRQ_33="TRUE"/>
        <DSP_DELAY DELAY_1="TRUE" DELAY_8="TRUE"/>
    </DEFINITION>)");

    const auto& first = module->VgetResourceData (VDSPModuleDefinition::marwenLine);
    EXPECT_EQ (first.mipsBase, 120);
    EXPECT_EQ (first.mipsFirstChannel, 30);
    EXPECT_EQ (first.mipsAddChannel, 25);
    EXPECT_EQ (first.perCoreLimit, 2);
    EXPECT_TRUE (first.singleMips);
    EXPECT_EQ (first.singleMipsGroup, 10);
    // Memory lists fill seven slots: the three given values are followed by zeros here, and below
    // the 8 and 9 of a nine-value list are dropped.
    EXPECT_EQ (first.memoryBase, (std::array<int, 7>{6, 0, 1022, 0, 0, 0, 0}));
    EXPECT_EQ (first.memoryAddChannel, (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));

    const auto& second = module->VgetResourceData (VDSPModuleDefinition::borelineLine);
    EXPECT_EQ (second.mipsBase, 80);
    EXPECT_TRUE (second.channelOnly);
    EXPECT_EQ (second.memoryFirstChannel[0], 9);

    EXPECT_TRUE (module->VisSignalSource());
    EXPECT_FALSE (module->VusesAux());
    EXPECT_TRUE (module->VisMultiFrequency());
    // FRQ_8 drops out because its value is "true" in lower case. FRQ_33 is "TRUE" and still
    // absent, so an attribute's number must also be one the loader accepts.
    EXPECT_EQ (module->VgetFrequencyChoices(), (juce::Array<int>{2, 4}));
    EXPECT_EQ (module->VgetFrequencyTexts(), (juce::StringArray{"2", "4"}));
    EXPECT_EQ (module->VgetDelayChoices(), (juce::Array<int>{1, 8}));
}

TEST_F (VModuleDefinitionTest, ParametersAreKeptByEightBitNumberAndDuplicatesAreDropped)
{
    VLogCapture log (4);
    auto module = loadModule (R"(<DEFINITION ID="10">
        <DSP_PARAMETER ID="3" NAME="Gain"/>
        <DSP_PARAMETER ID="3" NAME="Second Gain"/>
        <DSP_PARAMETER ID="200" NAME="Too Large"/>
        <DSP_PARAMETER NAME="No Number"/>
        <CTL_PARAMETER ID="3" NAME="Control Gain"/>
        <CTL_PARAMETER ID="5" NAME="State"/>
    </DEFINITION>)");

    // Numbers appear in load order. A missing ID reads as 0 and is kept, while 200 becomes 200 -
    // 256 = -56 in a signed byte and is not kept.
    EXPECT_EQ (module->VgetParameterNumbers(), (juce::Array<juce::int8>{3, 0, 5}));
    ASSERT_NE (module->VgetParameterDefinition (3), nullptr);
    EXPECT_EQ (module->VgetParameterDefinition (3)->VgetName(), "Gain");
    // DSP and CTL parameters share one numbering, and the tag picks the class. That is why CTL
    // number 3 loses to the DSP parameter loaded before it.
    EXPECT_NE (dynamic_cast<VDSPParameterDefinition*> (module->VgetParameterDefinition (0)), nullptr);
    EXPECT_NE (dynamic_cast<VCTLParameterDefinition*> (module->VgetParameterDefinition (5)), nullptr);
    EXPECT_EQ (module->VgetParameterDefinition (200), nullptr);
    EXPECT_EQ (module->VgetParameterDefinition (-56), nullptr);
    // The two entries come from "Second Gain" and "Control Gain". The refused -56 is logged with
    // the same wording.
    EXPECT_EQ (log.count ("VDSPModuleDefinition->VloadXML: Duplicate parameter ID :3"), 2);
    EXPECT_EQ (log.count ("VDSPModuleDefinition->VloadXML: Duplicate parameter ID :-56"), 1);
}

TEST_F (VModuleDefinitionTest, LibrariesRefuseModulesWithoutID)
{
    VLogCapture log (4);
    VDSPDefinitionLibrary dsp;
    VCTLDefinitionLibrary ctl;
    // The parameter inside has an ID, which must not stand in for the module's own missing one.
    auto bad = VparseTestXml ("<DEFINITION NAME=\"X\"><DSP_PARAMETER ID=\"1\"/></DEFINITION>");
    EXPECT_FALSE (dsp.vloadComponentDefinition (*bad));
    EXPECT_FALSE (ctl.vloadComponentDefinition (*bad));
    EXPECT_TRUE (log.contains ("VDSPDefinitionLibrary->vloadComponentDefinition: Invalid definition detected!! Skipping definition!"));
    EXPECT_TRUE (log.contains ("VCTLDefinitionLibrary->vloadComponentDefinition: Invalid definition detected!! Skipping definition!"));
    EXPECT_EQ (dsp.VgetNumDefinitions(), 0);

    auto good = VparseTestXml ("<DEFINITION ID=\"7\" NAME=\"X\"/>");
    EXPECT_TRUE (dsp.vloadComponentDefinition (*good));
    // Lookup returns the base type, so the cast proves that this library created a DSP module
    // definition.
    EXPECT_NE (dynamic_cast<VDSPModuleDefinition*> (dsp.VgetDefinitionByName ("X")), nullptr);
}

TEST_F (VModuleDefinitionTest, ControlAndContainerDefinitions)
{
    VControlDefinitionLibrary controls;
    auto dial = VparseTestXml ("<DEFINITION ID=\"112000\" NAME=\"DIAL\" TEMPLATE=\"DialTemplate\" MARWEN_ONLY=\"TRUE\"/>");
    auto button = VparseTestXml ("<DEFINITION ID=\"112005\" NAME=\"BUTTON\" MARWEN_ONLY=\"true\"/>");
    ASSERT_TRUE (controls.vloadComponentDefinition (*dial));
    ASSERT_TRUE (controls.vloadComponentDefinition (*button));
    auto* d = dynamic_cast<VControlDefinition*> (controls.VgetDefinitionByID (112000));
    auto* b = dynamic_cast<VControlDefinition*> (controls.VgetDefinitionByID (112005));
    // These stop the test on a failed lookup or cast, since both pointers are dereferenced below.
    ASSERT_NE (d, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (d->VgetTemplate(), "DialTemplate");
    EXPECT_TRUE (d->VisMarwenOnly());
    EXPECT_TRUE (b->VgetTemplate().isEmpty());
    EXPECT_FALSE (b->VisMarwenOnly());

    VLogCapture log (4);
    VContainerDefinitionLibrary containers;
    auto noID = VparseTestXml ("<DEFINITION NAME=\"PROJECT\"/>");
    EXPECT_FALSE (containers.vloadComponentDefinition (*noID));
    EXPECT_TRUE (log.contains ("VContainerDefinitionLibrary->vloadComponentDefinition: Invalid definition detected!! Skipping definition!"));
}

TEST_F (VModuleDefinitionTest, AWParametersAreFoundByNumberAndByHandle)
{
    VLogCapture log (4);
    auto element = VparseTestXml (R"(<DEFINITION ID="2155" NAME="AW_GAIN" CHANNEL_PARAM="ch">
        <AW_DSP_PARAMETER ID="0" NAME="Gain A" HANDLE="gain" OFFSET="4"/>
        <aw_dsp_parameter ID="1" NAME="Gain B" HANDLE="gain"/>
        <AW_DSP_PARAMETER ID="1" NAME="Repeat" HANDLE="other"/>
        <AW_DSP_PARAMETER ID="2" NAME="Channels" HANDLE="ch"/>
    </DEFINITION>)");
    VAWDSPModuleDefinition module;
    EXPECT_EQ (module.VloadXML (element.get()), 2155);
    EXPECT_EQ (module.VgetChannelParameter(), "ch");
    EXPECT_EQ (module.VgetParameterNumbers(), (juce::Array<juce::int8>{0, 1, 2}));
    ASSERT_NE (module.VgetParameterByHandle ("gain"), nullptr);
    // Two parameters may share a handle: both stay reachable by number, but "gain" keeps leading
    // to the first one loaded, number 0.
    EXPECT_EQ (module.VgetParameterByHandle ("gain")->VgetDefinitionID(), 0);
    EXPECT_EQ (module.VgetParameterDefinition (1)->VgetName(), "Gain B");
    // The repeated number 1 was dropped together with its handle, so "other" is as unknown as
    // "missing".
    EXPECT_EQ (module.VgetParameterByHandle ("other"), nullptr);
    EXPECT_EQ (module.VgetParameterByHandle ("missing"), nullptr);
    // CHANNEL_PARAM holds a handle, not a number; looking up "ch" leads to parameter 2.
    EXPECT_EQ (module.VgetParameterByHandle ("ch"), module.VgetParameterDefinition (2));
    EXPECT_EQ (log.count ("VAWDSPModuleDefinition->VloadXML: Duplicate parameter ID :1"), 1);
    // The hash is JUCE's signed 64-bit string hash reinterpreted as unsigned, so a negative hash
    // keeps its bit pattern.
    EXPECT_EQ (VAWDSPModuleDefinition::VgetHandleHash ("gain"), (juce::uint64)juce::String ("gain").hashCode64());

    VAWDSPDefinitionLibrary library;
    auto noID = VparseTestXml ("<DEFINITION NAME=\"AW_X\"><AW_DSP_PARAMETER ID=\"0\" HANDLE=\"h\"/></DEFINITION>");
    EXPECT_FALSE (library.vloadComponentDefinition (*noID));
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
    EXPECT_TRUE (log.contains ("VAWDSPDefinitionLibrary->vloadComponentDefinition: Invalid definition detected!! Skipping definition!"));
}
