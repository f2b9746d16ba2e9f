/*
 * Tests how a module's current values travel through parameter files: exported to disk, imported
 * into another module, and read as defaults from a built-in resource. An import passes through
 * several gates: the file must be readable and of the right type, its element must match the
 * module's definition name and group counts, and it must contain the preset that holds the current
 * values. Failures have to leave both the module's list and an existing target file untouched. The
 * helpers assemble file text by hand so that a test can break one gate at a time. A disabled test
 * at the end writes a seed for fuzzing.
 */
#include "VCompilableTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/modules/VDSPParameterFile.h"
#include "fuzz/VFuzzTarget.h"
#include "texts/VTextTables.h"

namespace
{
// The arguments are modtype, channel, aux and parameter ID, the same four that gainPreset writes
// as MT, C, A and P. The two keys differ in the channel alone, so gain1 needs a module with at
// least two channels.
const uint32_t gain0 = VDSPValue::VmakeKey (3, 0, 0, 1);
const uint32_t gain1 = VDSPValue::VmakeKey (3, 1, 0, 1);

/** A parameter file around the given `DSP_PARAMETER` elements, of the given type. */
juce::String parameterFile (const juce::String& body, int xmlType = 12)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PELORA><PELORA_HEADER XML_TYPE=\"" + juce::String (xmlType)
         + "\"/>" + body + "</PELORA>";
}

// The name is inserted as it is, without escaping, so it must not contain markup characters.
juce::String parameterElement (const juce::String& name, int numIn, int numOut, int aux, const juce::String& presets)
{
    return "<DSP_PARAMETER DSP_DEF_NAME=\"" + name + "\" NUM_IN_GROUP=\"" + juce::String (numIn) + "\" NUM_OUT_GROUP=\""
         + juce::String (numOut) + "\" NUM_AUX=\"" + juce::String (aux) + "\">" + presets + "</DSP_PARAMETER>";
}

// Preset ID 1000 marks the current-value list. With another ID the same element is an ordinary
// preset, which an import passes over. The single value belongs to the key gain0.
juce::String gainPreset (int id, int gain)
{
    return "<PRESET DEF_ID=\"230000\" ID=\"" + juce::String (id) + "\"><DSP_V MT=\"3\" C=\"0\" A=\"0\" P=\"1\" V=\""
         + juce::String (gain) + "\"></DSP_V></PRESET>";
}

// Internal errors read as message 71, the code and a line break. Here DSP0009 comes from a failed
// export and DSP0010 from an import that found no list.
juce::String internalError (const char* code)
{
    return VUtility::VgetMessageText (71) + code + "\n";
}
} // namespace

class VDSPParameterFileTest : public VCompilableTest
{
protected:
    /** A folder of its own in the test's fresh configuration root. */
    juce::File folder() const { return configRoot().getChildFile ("files"); }

    void SetUp() override
    {
        // The base set-up comes first, because the folder lies inside the configuration root of
        // this test.
        VCompilableTest::SetUp();
        folder().createDirectory();
    }

    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto file = folder().getChildFile (name);
        EXPECT_TRUE (VTestFiles::VwriteText (file, text));
        return file;
    }
};

TEST_F (VDSPParameterFileTest, ExportedFileCarriesAllValuesIntoAModuleOfTheSameShape)
{
    VTestSchematic schematic;
    auto* from = schematic.VaddModule (testGainType, "From", 2, 0);
    auto* to = schematic.VaddModule (testGainType, "To", 2, 0);
    ASSERT_TRUE (from->VsetCurrentValue (gain1, 17));
    // The text holds a quote and an angle bracket, so it returns intact only if the export escapes
    // it.
    ASSERT_TRUE (from->VsetModuleWideValue (9, juce::String ("a\"<b")));   // a key the other module lacks

    const auto target = folder().getChildFile ("gain.dspxml");
    juce::String error;
    ASSERT_TRUE (from->VexportCurrentValueToFile (target, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file stays
    EXPECT_EQ (VUtility::VreadXMLFileHeader (target), 12);
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.contains ("\n<DSP_PARAMETER DSP_DEF_NAME=\"TestGain\" NUM_IN_GROUP=\"2\" NUM_OUT_GROUP=\"0\" NUM_AUX=\"0\">"
                                "\n<PRESET DEF_ID=\"230000\" ID=\"1000\">"));
    EXPECT_TRUE (text.contains ("\n</PRESET>\n</DSP_PARAMETER>\n"));

    // The import puts a new list in place of the old one, so a list pointer taken earlier must be
    // fetched again. This one is compared but not read afterwards.
    auto* before = to->VgetCurrentValueList();
    ASSERT_TRUE (to->VimportCurrentValueFromFile (target, error)) << error;
    EXPECT_NE (to->VgetCurrentValueList(), before);
    EXPECT_EQ (intValue (*to, gain1), 17);
    juce::var v;
    // The module-wide value 9 is stored under a key with modtype 0, channel 0xFF, aux 0 and ID 9.
    ASSERT_TRUE (to->VgetCurrentValue (0x00FF0009, v));
    EXPECT_EQ (v.toString(), "a\"<b");
    // Equal keys show that the target took over the whole list, including key 9, which it did not
    // have before.
    EXPECT_EQ (to->VgetCurrentValueList()->VgetKeys(), from->VgetCurrentValueList()->VgetKeys());
}

TEST_F (VDSPParameterFileTest, DefinitionNameWithMarkupCharactersStillMakesAReadableFile)
{
    // Replaces the definition for this test. Once the entities are decoded, the name is: Gain
    // "A&B<
    define (testGainType, "Gain &quot;A&amp;B&lt;", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>");
    VTestSchematic schematic;
    auto* from = schematic.VaddModule (testGainType, "From");
    auto* to = schematic.VaddModule (testGainType, "To");
    ASSERT_TRUE (from->VsetCurrentValue (gain0, 23));

    const auto file = folder().getChildFile ("named.dspxml");
    juce::String error;
    ASSERT_TRUE (from->VexportCurrentValueToFile (file, error));
    // The export has to escape the decoded name again, while the import compares it in decoded
    // form. Without the escaping the attribute would end at the first quote and the file could not
    // be parsed.
    EXPECT_TRUE (file.loadFileAsString().contains ("DSP_DEF_NAME=\"Gain &quot;A&amp;B&lt;\""));
    ASSERT_TRUE (to->VimportCurrentValueFromFile (file, error)) << error;
    EXPECT_EQ (intValue (*to, gain0), 23);
}

TEST_F (VDSPParameterFileTest, RefusedFilesLeaveTheCurrentValuesAsTheyWere)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 1, 0);
    ASSERT_TRUE (m->VsetCurrentValue (gain0, 42));

    // A module with NUM_IN 0 has the same list layout (zeros count as 1), but not the same shape.
    auto* noInputs = schematic.VaddModule (testGainType, "N", 0, 0);
    // Equal layouts alone would let the file through, so this makes sure that the refusal below
    // comes from comparing the group counts themselves.
    ASSERT_EQ (noInputs->VgetListLayout(), m->VgetListLayout());
    const auto otherShape = folder().getChildFile ("other.dspxml");
    juce::String error;
    ASSERT_TRUE (noInputs->VexportCurrentValueToFile (otherShape, error));

    struct Case { const char* name; juce::File file; juce::String expected; };
    // Message 291 answers a wrong type or unparsable text, and 292 a definition name or group
    // count that differs. DSP0010 covers files without a usable list, and a missing file belongs
    // there too. In the case with two elements the first one decides: its NUM_AUX is 1 and the
    // module's is 0, so the matching second element does not help.
    const Case cases[] = {
        { "schematic type", write ("a.dspxml", parameterFile (parameterElement ("TestGain", 1, 0, 0, gainPreset (1000, 1)), 1)),
          VUtility::VgetMessageText (291) },
        { "not XML", write ("b.dspxml", "not a file"), VUtility::VgetMessageText (291) },
        { "other NUM_IN", otherShape, VUtility::VgetMessageText (292) },
        { "other definition", write ("c.dspxml", parameterFile (parameterElement ("TestMixer", 1, 0, 0, gainPreset (1000, 1)))),
          VUtility::VgetMessageText (292) },
        { "only the second element matches",
          write ("d.dspxml", parameterFile (parameterElement ("TestGain", 1, 0, 1, gainPreset (1000, 1))
                                            + parameterElement ("TestGain", 1, 0, 0, gainPreset (1000, 1)))),
          VUtility::VgetMessageText (292) },
        { "no list", write ("e.dspxml", parameterFile (parameterElement ("TestGain", 1, 0, 0, gainPreset (3, 1)))),
          internalError ("DSP0010") },
        { "no element", write ("f.dspxml", parameterFile ("")), internalError ("DSP0010") },
        { "missing file", folder().getChildFile ("missing.dspxml"), internalError ("DSP0010") },
    };

    // The pointer shows that the list was not replaced, and the saved text that it was not altered
    // in place.
    auto* list = m->VgetCurrentValueList();
    const auto saved = save (*list);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text;
        EXPECT_FALSE (m->VimportCurrentValueFromFile (c.file, text));
        EXPECT_EQ (text, c.expected);
        EXPECT_EQ (m->VgetCurrentValueList(), list);
        EXPECT_EQ (save (*list), saved);
    }

    // The list of a later matching element is taken after presets that are not the list.
    const auto good = write ("g.dspxml", parameterFile (parameterElement ("TestGain", 1, 0, 0, gainPreset (3, 1) + gainPreset (1000, 8))));
    EXPECT_TRUE (m->VimportCurrentValueFromFile (good, error));
    EXPECT_EQ (intValue (*m, gain0), 8);
}

TEST_F (VDSPParameterFileTest, FailedExportLeavesTheTargetAsItWas)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 1, 0);
    const auto existing = write ("kept.dspxml", "old");

    juce::String error;
    // Without a list there is nothing to export, and the call must fail before it touches the
    // existing file.
    m->VdeleteCurrentValueList();
    EXPECT_FALSE (m->VexportCurrentValueToFile (existing, error));
    EXPECT_EQ (error, internalError ("DSP0009"));
    EXPECT_EQ (existing.loadFileAsString(), "old");

    // The list is made again so that the missing folder is the one reason left for the second
    // failure.
    m->vreGenerateCurrentValueList (true, false, 0, 0);
    error.clear();
    EXPECT_FALSE (m->VexportCurrentValueToFile (folder().getChildFile ("no folder/x.dspxml"), error));
    EXPECT_EQ (error, internalError ("DSP0009"));
    // Counting folders as well shows that the export neither created the missing folder nor left a
    // temporary file. What remains is kept.dspxml.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (VDSPParameterFileTest, DefinedParametersComeFromTheBuiltInResource)
{
    // DEFINED_PARAM makes the module take its starting values from a resource named after the
    // definition, with the default 5 as fallback.
    define (testGainType, "TestGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>",
            "DEFINED_PARAM=\"TRUE\"");
    ASSERT_EQ (VCompilableComponent::VgetParameterResourceName ("TestGain"), "TestGain_Param_xml");
    // The resource's envelope header is not read.
    VTestCompilable::resources()["TestGain_Param_xml"] =
        "<PELORA>" + parameterElement ("TestGain", 1, 0, 0, gainPreset (1000, 61)) + "</PELORA>";

    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 1, 0);
    EXPECT_EQ (intValue (*m, gain0), 61);
    m->VsetCurrentValue (gain0, 1);
    // A reset goes back to the resource's 61, not to the definition's 5.
    m->VresetCurrentValues();
    EXPECT_EQ (intValue (*m, gain0), 61);

    // A resource that is missing, unparsable or of another shape leaves the defaults.
    const juce::String broken[] = { {}, "<PELORA><DSP_PARAMETER", "<PELORA>" + parameterElement ("TestGain", 2, 0, 0, gainPreset (1000, 61)) + "</PELORA>" };
    for (const auto& resource : broken)
    {
        SCOPED_TRACE (resource);
        // The empty entry means that no resource exists, so the map is cleared instead of storing
        // an empty text.
        if (resource.isEmpty())
            VTestCompilable::resources().clear();
        else
            VTestCompilable::resources()["TestGain_Param_xml"] = resource;
        auto* other = schematic.VaddModule (testGainType, "O", 1, 0);
        EXPECT_EQ (intValue (*other, gain0), 5);
        other->VsetCurrentValue (gain0, 1);
        other->VresetCurrentValues();
        EXPECT_EQ (intValue (*other, gain0), 5);
    }
    // Building the module and resetting it both read the resource, so the unparsable text alone
    // accounts for two log lines.
    EXPECT_GE (log->count ("VCompilableComponent::VimportCurrentValueFromResource: Cannot Parse XML from resource:TestGain_Param_xml *** Error : "), 2);
}

//==============================================================================
// The seed corpus of the `dsp_parameter_file` fuzz target: a file exported from a
// two-channel "TestGain" module, committed under tests/fuzz/corpus/dsp_parameter_file/.
// The writer is disabled; run it with --gtest_also_run_disabled_tests after changing
// the seed.
namespace
{
// Points into the source tree, unlike folder(), because the seed is committed with the code.
juce::File corpusFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/dsp_parameter_file");
}
} // namespace

TEST_F (VDSPParameterFileTest, DISABLED_WritesTheFuzzSeed)
{
    VTestSchematic schematic;
    // Two input groups are needed for gain1. The string value adds escaped characters to the seed.
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    m->VsetCurrentValue (gain1, 3);
    m->VsetModuleWideValue (2, juce::String ("text & \"quotes\""));
    ASSERT_TRUE (corpusFolder().createDirectory());
    juce::String error;
    ASSERT_TRUE (m->VexportCurrentValueToFile (corpusFolder().getChildFile ("exported.dspxml"), error)) << error;
}
