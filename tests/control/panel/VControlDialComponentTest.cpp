/*
 * Checks the panel dial control from loading through property edits to web export, against a small
 * DSP module definition built in code. The fixture registers that module in the shared definition
 * library, and its load helpers make dials through the object factory, feed them XML text and own
 * them until teardown. Tests then drive one dial through its save, clone, remap, property table or
 * export methods and compare exact texts and numbers. Helpers isolate the dial's own part of a
 * result: dialAttributes cuts away what the base class saved, dialRows lists the filled rows, and
 * exportDial gathers the script, HTML, index and page map of one export. The library, proxy pool
 * and proxy manager are process-wide singletons, so setup and teardown must leave nothing in them
 * for the next test.
 */
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "control/panel/VControlDialComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VBaseObject.h"
#include "model/object/VFailingOutputStream.h"
#include "model/object/VObjectPropertyTable.h"

#include <gtest/gtest.h>

namespace
{
// Must equal the ID in the definition XML of SetUp, which is the number that loading the
// definition returns and that loadExportable gives to a dial.
constexpr int32_t dialModuleType = 66401;
constexpr int32_t dialKindID = 112000;

/** A `DSP_CONTROL` child naming a parameter of the dial test module on device 77. */
juce::String dialChild (int parameter)
{
    // Only P differs between tests; it selects one of the eight parameters defined in SetUp, so
    // dialChild (2) binds the dial to Span with raw values 0 to 100.
    return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelDial\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\""
         + juce::String (parameter) + "\"/>";
}

/** The numbers of the rows a dial fills (10 and above). */
juce::Array<int> dialRows (VControlBaseComponent& control, VObjectPropertyTable& table, bool allowEdit = true)
{
    // Tests fill one table from several dials in turn, so it is emptied first; otherwise rows of
    // the previous dial would count as present.
    table.VclearAll();
    EXPECT_TRUE (control.VfillObjectProperties (table, allowEdit, true));
    juce::Array<int> rows;
    // Row 22 is skipped even when it is filled, so a test can't check it through the returned
    // list.
    for (int n = 10; n < VObjectPropertyTable::numProperties; ++n)
        if (table.VgetEntry (n).VisPresent() && n != 22)
            rows.add (n);
    return rows;
}

/** What one web export of a control wrote. */
struct DialExport
{
    bool result = false;
    juce::String script, html;
    int32_t index = 0;
    VWebPageMap pages;
};

// The page is passed by address and the index is both input and output: it goes in as the number
// for this entry and comes back as the next free one, 0 becoming 1. The page map starts empty on
// each call, so registrations from separate exports don't mix.
DialExport exportDial (VControlBaseComponent& control, int32_t startIndex = 0, int32_t page = 2)
{
    DialExport out;
    juce::MemoryOutputStream html, script;
    out.index = startIndex;
    out.result = control.VgenerateWebFiles (&html, &script, &out.pages, &page, &out.index);
    out.script = script.toString();
    out.html = html.toString();
    return out;
}
} // namespace

/**
    A fresh data folder, the log captured and a DSP module "PanelDial" in the library:
    1 Gain (0 to 100 in steps of 5, unit "dB"), 2 Span (0 to 100), 3 Mode (0 to 2,
    labelled "Off", "On", "Auto"), 4 Signed (-1 to 1, labels for 0 and 1), 5 Fine (0
    to 1000 with one decimal, no labels), 6 Fixed (5 to 5), 7 Wide (0 to 2147483647
    with one label), 8 Stepless (0 to 2 with step 0 and labels).
*/
class VControlDialComponentTest : public VTempDataFolder
{
protected:
    // The base class goes first because it provides the data folder. The libraries are emptied
    // before the module is added, since the manager is a singleton that may still hold definitions
    // from elsewhere. A failed ASSERT here makes GoogleTest skip the test body, while TearDown
    // still runs.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        // The odd ranges are deliberate test inputs. Signed has no label for -1, Fixed has a range
        // of width zero, Wide has far more values than a list could show, and Stepless has a step
        // of 0. Fine has PRECISION 1, so its raw 25 reads as 2.5.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66401\" NAME=\"PanelDial\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"20\" D_MIN=\"0\" D_MAX=\"100\" D_STEP=\"5\" UNIT=\"dB\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Span\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"100\" D_STEP=\"1\"/>"
            "<DSP_PARAMETER ID=\"3\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"2\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Off\" STR_1=\"On\" STR_2=\"Auto\"/>"
            "<DSP_PARAMETER ID=\"4\" NAME=\"Signed\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"-1\" D_MAX=\"1\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Zero\" STR_1=\"One\"/>"
            "<DSP_PARAMETER ID=\"5\" NAME=\"Fine\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1000\" D_STEP=\"1\" PRECISION=\"1\"/>"
            "<DSP_PARAMETER ID=\"6\" NAME=\"Fixed\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\" D_MIN=\"5\" D_MAX=\"5\" D_STEP=\"1\"/>"
            "<DSP_PARAMETER ID=\"7\" NAME=\"Wide\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"2147483647\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Zero\"/>"
            "<DSP_PARAMETER ID=\"8\" NAME=\"Stepless\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"2\" D_STEP=\"0\""
            " MAP_STR=\"TRUE\" STR_0=\"A\" STR_1=\"B\" STR_2=\"C\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), dialModuleType);
        // The library takes ownership here, so the local pointer is empty afterwards and the
        // definition lives until the libraries are cleared.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    // The order matters: dials are deleted while the proxy pool, the proxy manager and the
    // definitions still exist, then those go, and the data folder is given up last. A dial kept
    // beyond the first step could reach objects that are already gone.
    void TearDown() override
    {
        dials.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A dial made by the factory and loaded from a `COMPONENT` element. */
    VControlDialComponent* load (const juce::String& attributes, const juce::String& children = {})
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (dialKindID, nullptr, nullptr));
        auto* dial = dynamic_cast<VControlDialComponent*> (object.get());
        EXPECT_NE (dial, nullptr) << "the factory builds a dial for the palette's dial";
        if (dial == nullptr)
            return nullptr;
        // Ownership passes from the unique_ptr to the dials array, which deletes the object in
        // TearDown. Until this point an object of the wrong type is still freed by the unique_ptr.
        // The pointer returned to the test is borrowed and must not be deleted.
        object.release();
        dials.add (dial);
        // Both texts are pasted into the element as they are, so a test has to write special
        // characters as entities, such as &quot; for a quote.
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << attributes;
        EXPECT_TRUE (dial->VloadXML (*element)) << attributes;
        return dial;
    }

    /** A dial that can be exported: an object definition and an object ID. */
    VControlDialComponent* loadExportable (const juce::String& attributes, const juce::String& children = {})
    {
        // COMP_ID 5 is why exported names read V_5. The object type ID is set after loading and
        // gives the common block the object definition it insists on; a dial from plain load fails
        // to export.
        auto* dial = load ("COMP_ID=\"5\" " + attributes, children);
        dial->VsetObjectTypeID (dialModuleType);
        return dial;
    }

    /** The attributes the dial writes after the base's. */
    static juce::String dialAttributes (VControlDialComponent& dial, void* contextB = nullptr)
    {
        // Saves the dial twice, once through the override and once through the base class alone,
        // checks that the first text begins with the second and returns the rest. The result keeps
        // its leading blank, as in ' DIAL_TYPE="2"' for a new dial.
        juce::MemoryOutputStream all, base;
        EXPECT_TRUE (dial.VsaveXMLAttribute (all, nullptr, contextB));
        // The qualified name switches off virtual dispatch; without it the dial's override would
        // run again and the remainder would be empty.
        EXPECT_TRUE (dial.VControlBaseComponent::VsaveXMLAttribute (base, nullptr, contextB));
        EXPECT_TRUE (all.toString().startsWith (base.toString()));
        return all.toString().substring (base.toString().length());
    }

    std::unique_ptr<VLogCapture> log;
    // Owns each dial that load returns, so a test may load many and keep plain pointers to them
    // until it ends.
    juce::OwnedArray<VControlDialComponent> dials;
};

//==============================================================================
// Model object and XML

TEST_F (VControlDialComponentTest, NewDialIsAVerticalSliderWaitingForItsProxies)
{
    // Made straight from the factory and not through load, because loading an element without
    // DIAL_TYPE sets the type to 0 and would hide the constructed default of 2.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (dialKindID, nullptr, nullptr));
    auto* dial = dynamic_cast<VControlDialComponent*> (object.get());
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->VgetDialType(), VControlDialComponent::verticalSlider);
    EXPECT_EQ (dial->VgetWidth(), 50);
    EXPECT_EQ (dial->VgetHeight(), 100);
    EXPECT_FALSE (dial->VisProxiesReady());
    EXPECT_FALSE (dial->VisRemapEnabled());
    EXPECT_EQ (dialAttributes (*dial), " DIAL_TYPE=\"2\"");
}

// DIAL_TYPE wins when both attributes are present. The definition name is only a fallback, and a
// name that isn't recognised leaves type 0, just as an element with neither attribute does.
TEST_F (VControlDialComponentTest, OldFilesNameTheTypeThroughTheDefinitionName)
{
    struct Case { const char* attributes; int type; };
    const Case cases[] = {
        { "DEF_NAME=\"OptionDial\"", 7 },
        { "DEF_NAME=\"Dial\"", 1 },
        { "DEF_NAME=\"UpDownScaleDial\"", 6 },
        { "DEF_NAME=\"CompactDial\"", 0 }, // never saved without its type
        { "DEF_NAME=\"optiondial\"", 0 },  // names compare exactly
        { "DIAL_TYPE=\"3\" DEF_NAME=\"Dial\"", 3 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (load (c.attributes)->VgetDialType(), c.type) << c.attributes;

    // Type 0 still counts as a successful export: the script entry is written with an empty
    // objType, and only the HTML block is left out.
    auto* compact = loadExportable ("DEF_NAME=\"CompactDial\"");
    const auto exported = exportDial (*compact);
    EXPECT_TRUE (exported.result);
    EXPECT_TRUE (exported.script.startsWith ("G_objectList[0] =\n{\nobjType:\"\", objName:\"V_5\", \n")) << exported.script;
    EXPECT_EQ (exported.html, juce::String()) << "a type outside 1 to 12 writes no HTML";
}

// Flags compare exactly with upper-case TRUE, so "true" and "yes" both read as false. Saving
// writes a flag only when it is set, which is why a new dial's text holds no NO_TEXT_INPUT.
TEST_F (VControlDialComponentTest, FlagsReadOnlyTheirTrueForm)
{
    EXPECT_FALSE (load ("NO_TEXT_INPUT=\"true\"")->VisTextInputDisabled());
    EXPECT_TRUE (load ("NO_TEXT_INPUT=\"TRUE\"")->VisTextInputDisabled());
    EXPECT_FALSE (load ("CTL_REMAP=\"yes\"")->VisRemapEnabled());
    EXPECT_EQ (dialAttributes (*load ("DIAL_TYPE=\"4\" NO_TEXT_INPUT=\"TRUE\"")), " DIAL_TYPE=\"4\" NO_TEXT_INPUT=\"TRUE\"");
}

TEST_F (VControlDialComponentTest, TextsAndTheDefinitionNameAreEscapedAndReadBackUnchanged)
{
    // Parsing turns the entities into plain characters, so the dial holds a"<b in memory and has
    // to escape it again on saving.
    auto* dial = load ("DIAL_TYPE=\"9\" MAX_LABEL=\"a&quot;&lt;b\" MIN_LABEL=\"x'y\" KNOB_COLOR=\"Red\" DEF_NAME=\"Dial&amp;1\"");
    ASSERT_EQ (dial->VgetMaxLabel(), "a\"<b");
    ASSERT_EQ (dial->VgetDefinitionName(), "Dial&1");

    // Without the definition-name context the name stays out of the file.
    EXPECT_FALSE (dialAttributes (*dial).contains ("DEF_NAME"));
    // The context argument works as a switch: the same dial saves DEF_NAME with this value and
    // omits it with null. The attribute order in the expected text is part of the check.
    const auto saved = dialAttributes (*dial, VControlBaseComponent::VdefinitionNameContext());
    EXPECT_EQ (saved, " DIAL_TYPE=\"9\" MAX_LABEL=\"a&quot;&lt;b\" MIN_LABEL=\"x&apos;y\" KNOB_COLOR=\"Red\" DEF_NAME=\"Dial&amp;1\"");

    auto* again = load (saved.trim());
    EXPECT_EQ (again->VgetMaxLabel(), "a\"<b");
    EXPECT_EQ (again->VgetMinLabel(), "x'y");
    EXPECT_EQ (again->VgetKnobColor(), "Red");
    EXPECT_EQ (again->VgetDefinitionName(), "Dial&1");

    // Every write is checked: a refusal anywhere ends the save with false.
    VFailingOutputStream counting;
    // The first stream refuses nothing and just counts the writes of a complete save, so the loop
    // below keeps covering each of them when attributes are added.
    ASSERT_TRUE (dial->VsaveXMLAttribute (counting, nullptr, VControlBaseComponent::VdefinitionNameContext()));
    // Each pass accepts that many writes and refuses the next one. With 0 the very first write
    // fails, and with the count minus one just the last fails, so an unchecked write result
    // anywhere shows up as a wrong true.
    for (int accepted = 0; accepted < counting.VgetWritesAsked(); ++accepted)
    {
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (dial->VsaveXMLAttribute (failing, nullptr, VControlBaseComponent::VdefinitionNameContext())) << accepted;
    }
}

TEST_F (VControlDialComponentTest, CloneCopiesEverythingButTheDefinitionName)
{
    // The values differ from those of the freshly loaded copy, so a field the clone forgets can't
    // match by chance. The copy starts without a definition name and must still have none
    // afterwards.
    auto* dial = load ("DIAL_TYPE=\"12\" RADIO_LABEL=\"R\" OPTION_LABEL=\"O\" RAIL_COLOR=\"Blue\" NO_TEXT_INPUT=\"TRUE\" CTL_REMAP=\"TRUE\""
                       " CTL_REMAP_MAX=\"4\" CTL_REMAP_MIN=\"-4\" CTL_REMAP_DEC=\"2\" CTL_REMAP_UNIT=\"Hz\" DEF_NAME=\"OptionDial\"");
    auto* copy = load ("");
    dial->VobjectClone (copy, true);
    EXPECT_EQ (copy->VgetDialType(), 12);
    EXPECT_EQ (copy->VgetRadioLabel(), "R");
    EXPECT_EQ (copy->VgetOptionLabelText(), "O");
    EXPECT_EQ (copy->VgetRailColor(), "Blue");
    EXPECT_TRUE (copy->VisTextInputDisabled());
    EXPECT_TRUE (copy->VisRemapEnabled());
    EXPECT_EQ (copy->VgetRemapMax(), 4.0);
    EXPECT_EQ (copy->VgetRemapMin(), -4.0);
    EXPECT_EQ (copy->VgetRemapDecimals(), 2);
    EXPECT_EQ (copy->VgetRemapUnit(), "Hz");
    EXPECT_EQ (copy->VgetDefinitionName(), juce::String());

    // A plain base control is no valid target for the dial's fields. The clone has to detect this
    // from the object's type and report it in the log.
    VControlBaseComponent other;
    other.VobjectInitialize();
    dial->VobjectClone (&other, true);
    EXPECT_TRUE (log->contains ("VControlDialComponent::VobjectClone: Invalid object type!"));
}

//==============================================================================
// Remapping

TEST_F (VControlDialComponentTest, RemapSwitchedOnAloneMapsOntoZeroToOneWithoutDecimals)
{
    // Span has raw values 0 to 100, so raw 100 maps to 1 and raw 40 to 0.4, which prints as "0"
    // because there are no decimals.
    auto* dial = load ("CTL_REMAP=\"TRUE\"", dialChild (2));
    EXPECT_EQ (dial->VgetRemapMax(), 1.0);
    EXPECT_EQ (dial->VgetRemapMin(), 0.0);
    EXPECT_EQ (dial->VgetRemapDecimals(), 0);
    EXPECT_EQ (dial->VgetOptionLabel (100), "1");
    EXPECT_EQ (dial->VgetOptionLabel (40), "0");

    VObjectPropertyTable table;
    const auto rows = dialRows (*dial, table);
    // Switching the remapping on replaces these rows with 169 to 172, which hold the maximum,
    // minimum, decimals and unit of the new scale.
    for (int row : { 23, 24, 25, 90, 91 })
        EXPECT_FALSE (rows.contains (row)) << row;
    for (int row : { 169, 170, 171, 172 })
        EXPECT_TRUE (rows.contains (row)) << row;
    EXPECT_EQ (table.VgetEntry (169).VgetValue().toString(), "1");
    // The choice number is the number of decimals plus one, since choices count from 1: no
    // decimals is choice 1, and two decimals is choice 3.
    EXPECT_EQ ((int) table.VgetEntry (171).VgetValue(), 1) << "\"None\" is the first choice";
    EXPECT_FALSE (table.VgetEntry (169).VisReadOnly());
    dialRows (*dial, table, false);
    EXPECT_TRUE (table.VgetEntry (172).VisReadOnly());

    // The remap settings are written in their shortest exact form, the unit also when empty.
    EXPECT_EQ (dialAttributes (*dial), " CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1\" CTL_REMAP_MIN=\"0\" CTL_REMAP_DEC=\"0\" CTL_REMAP_UNIT=\"\"");
    // The numbers must survive a save and reload unchanged, so 0.1 stays "0.1" and not a long
    // binary expansion. The exponent form is normalised from e-7 to e-07. No DIAL_TYPE appears
    // because these dials have type 0.
    EXPECT_EQ (dialAttributes (*load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"0.1\" CTL_REMAP_MIN=\"-2.5e-7\"")),
               " CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"0.1\" CTL_REMAP_MIN=\"-2.5e-07\" CTL_REMAP_DEC=\"0\" CTL_REMAP_UNIT=\"\"");
    // Without remapping none of them is written, whatever the file held.
    EXPECT_EQ (dialAttributes (*load ("CTL_REMAP_MAX=\"7\" CTL_REMAP_UNIT=\"x\"")), juce::String());
}

TEST_F (VControlDialComponentTest, RemappedTextsAndTypedNumbersConvertThroughTheRawRange)
{
    // The scale of -10 to 10 spans 20 units over 100 raw steps, so one raw step is 0.2. Raw 75
    // gives 75 * 20 / 100 - 10 = 5, printed as "5.0" with one decimal.
    auto* dial = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"-10\" CTL_REMAP_DEC=\"1\"", dialChild (2));
    dial->VsetValueFromVar (juce::var (75));
    EXPECT_EQ (dial->VgetCurrentValueText(), "5.0");
    EXPECT_EQ (dial->VgetOptionLabel (75), "5.0");
    EXPECT_EQ (dial->VgetOptionLabel (0), "-10.0");
    EXPECT_EQ (dial->VgetRemappedText (100), "10.0");

    // A typed 5.0 is raw 75 before the base conversion, and converted once only (the
    // current value differs, so a second remapping inside the base would show).
    dial->VsetValueFromVar (juce::var (40));
    // The way back is (5 + 10) / 20 * 100 = 75. The three conversions after it must agree, since
    // each has to apply the remapping exactly once before the base class sees the number.
    EXPECT_EQ (dial->VremapToRawValue (5.0), 75);
    EXPECT_EQ (dial->VconvertToRawValue (5.0), 75);
    EXPECT_EQ (dial->VconvertToRawValueUnclamped (5.0), 75);
    EXPECT_EQ ((int) dial->VconvertToVarValue (5.0), 75);
    EXPECT_EQ (dial->VconvertToDisplayValue (5), 75.0);
    // Here (-9.99 + 10) / 20 * 100 is about 0.05, and the fraction is dropped to give raw 0.
    EXPECT_EQ (dial->VremapToRawValue (-9.99), 0) << "truncated toward zero";
    // Outside the remapped scale the raw value leaves the range: the base keeps the current value.
    EXPECT_EQ (dial->VconvertToRawValue (30.0), 40);
    // The remapped 30 is (30 + 10) / 20 * 100 = 200, above the raw maximum of 100. This variant
    // hands the number out as it is, while the one before falls back to the current 40.
    EXPECT_EQ (dial->VconvertToRawValueUnclamped (30.0), 200);

    // The unit follows the base's unit switch, without a blank.
    auto* unit = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1\" CTL_REMAP_DEC=\"2\" CTL_REMAP_UNIT=\"%\"", dialChild (2));
    EXPECT_EQ (unit->VgetOptionLabel (50), "0.50%");
    auto* noUnit = load ("SHOW_UNIT=\"FALSE\" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1\" CTL_REMAP_DEC=\"2\" CTL_REMAP_UNIT=\"%\"", dialChild (2));
    EXPECT_EQ (noUnit->VgetOptionLabel (50), "0.50");

    // Without remapping every slot is the base's.
    auto* plain = load ("", dialChild (1));
    // Gain runs in steps of 5 and carries its own unit, so the typed 45 stays raw 45 and the label
    // uses dB from the definition.
    EXPECT_EQ (plain->VgetOptionLabel (40), "40dB");
    EXPECT_EQ (plain->VconvertToRawValue (45.0), 45);
}

TEST_F (VControlDialComponentTest, EmptyRangesAndHostileRemapSettingsStayFiniteAndBounded)
{
    // A parameter whose raw range is empty shows the low end of the remapped scale.
    auto* fixed = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"3\" CTL_REMAP_MIN=\"1\"", dialChild (6));
    // The raw range is 5 to 5, so the usual division by its width would be by zero. The label
    // falls back to the remap minimum of 1, and converting any remapped number gives back the only
    // raw value, 5.
    EXPECT_EQ (fixed->VgetOptionLabel (5), "1");
    EXPECT_EQ (fixed->VremapToRawValue (2.0), 5);

    // An empty remap range (only a file gives one) turns every number into the raw minimum.
    auto* flat = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"2\" CTL_REMAP_MIN=\"2\"", dialChild (2));
    // Maximum and minimum are both 2, which leaves no scale to divide by. The property rows refuse
    // such a range, so it can come in only through loading.
    EXPECT_EQ (flat->VremapToRawValue (2.0), 0);
    EXPECT_EQ (flat->VremapToRawValue (1e300), 0);
    EXPECT_EQ (flat->VgetOptionLabel (100), "2");

    // Decimals far beyond any display are capped; a huge scale saturates the raw value.
    auto* wide = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1e300\" CTL_REMAP_MIN=\"-1e300\" CTL_REMAP_DEC=\"100000000\"", dialChild (2));
    // 1e300 alone has 301 digits before the point, so the limit of 400 proves that the requested
    // hundred million decimals were cut to maxRemapDecimals.
    const auto text = wide->VgetOptionLabel (100);
    EXPECT_TRUE (text.endsWith ("." + juce::String::repeatedString ("0", VControlDialComponent::maxRemapDecimals))) << text;
    EXPECT_LT (text.length(), 400);
    auto* steep = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1e-300\"", dialChild (2));
    // 1.0 / 1e-300 * 100 is about 1e302, far outside a 32-bit integer. The result has to be
    // limited before the cast, because casting such a double to int is undefined in C++.
    EXPECT_EQ (steep->VremapToRawValue (1.0), 2147483647);
    EXPECT_EQ (steep->VremapToRawValue (-1.0), -2147483647 - 1);
    // The width 1e308 - (-1e308) exceeds the largest double and becomes infinity. The label then
    // shows "inf", while dividing by infinity on the way back gives a fraction of 0 and so the raw
    // minimum.
    auto* overflowing = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"1e308\" CTL_REMAP_MIN=\"-1e308\"", dialChild (2));
    EXPECT_EQ (overflowing->VgetOptionLabel (75), "inf");
    EXPECT_EQ (overflowing->VremapToRawValue (5.0), 0);
    auto* negative = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_DEC=\"-3\"", dialChild (2));
    // A negative number of decimals behaves as 0, so raw 100 shows "1".
    EXPECT_EQ (negative->VgetOptionLabel (100), "1");
    auto* nan = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"nan\"", dialChild (2));
    // NaN compares false with everything, so a plain range check would let it through to the
    // integer cast. The expected result is the raw minimum, 0.
    EXPECT_EQ (nan->VremapToRawValue (0.5), 0);
    EXPECT_EQ (nan->VgetOptionLabel (50), "nan");
}

// The cases build on each other: each row states the maximum, minimum and decimals expected after
// its edit, so reordering them or inserting one changes what the later rows must say. Refused
// edits must leave all three fields and the modified mark alone.
TEST_F (VControlDialComponentTest, RemapRowsKeepTheRangeInOrder)
{
    auto* dial = load ("CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"0\"", dialChild (2));
    struct Case { int row; juce::var value; bool changes; double max, min; int decimals; };
    const Case cases[] = {
        { 169, "20", true, 20, 0, 0 },
        { 169, "20", false, 20, 0, 0 },    // unchanged
        { 169, "-1", false, 20, 0, 0 },    // below the minimum
        { 169, "0", false, 20, 0, 0 },     // an empty range
        { 169, "abc", false, 20, 0, 0 },   // not a number
        { 170, "25", false, 20, 0, 0 },    // above the maximum
        { 170, "-5.5", true, 20, -5.5, 0 },
        { 171, 3, true, 20, -5.5, 2 },
        { 171, 9, false, 20, -5.5, 2 },    // not offered
        { 171, 3, false, 20, -5.5, 2 },
    };
    for (const auto& c : cases)
    {
        // Cleared before each edit so that the mark checked below comes from this edit and not
        // from an earlier one.
        dial->VsetModified (false);
        EXPECT_EQ (dial->VupdateObjectProperty (c.row, c.value), c.changes) << c.row << " " << c.value.toString();
        EXPECT_EQ (dial->VisModified(), c.changes);
        EXPECT_EQ (dial->VgetRemapMax(), c.max);
        EXPECT_EQ (dial->VgetRemapMin(), c.min);
        EXPECT_EQ (dial->VgetRemapDecimals(), c.decimals);
    }
    EXPECT_TRUE (dial->VupdateObjectProperty (172, "dB"));
    // The unit joins the two decimals chosen in the loop, and raw 100 is the top of the scale from
    // -5.5 to 20.
    EXPECT_EQ (dial->VgetOptionLabel (100), "20.00dB");
    VObjectPropertyTable table;
    dialRows (*dial, table);
    // The row shows the minimum with the current decimals, so the stored -5.5 reads "-5.50".
    EXPECT_EQ (table.VgetEntry (170).VgetValue().toString(), "-5.50");
}

//==============================================================================
// Properties

TEST_F (VControlDialComponentTest, RowsFollowTheDialType)
{
    // These dials name no parameter, which is why type 12 shows the typed number in row 26 and not
    // the list in row 27. Type 7 gains row 92 only when marked generic or third party.
    struct Case { const char* attributes; juce::Array<int> present; juce::Array<int> absent; };
    const Case cases[] = {
        { "DIAL_TYPE=\"2\"", { 86, 90, 91, 164 }, { 92, 93, 94, 204, 26, 27, 169 } },
        { "DIAL_TYPE=\"9\"", { 86, 90, 91, 164, 93, 94 }, { 92 } },
        { "DIAL_TYPE=\"11\"", { 93, 94 }, {} },
        { "DIAL_TYPE=\"7\"", { 86, 90, 91 }, { 164, 92 } },                 // a DSP option box has no option label
        { "DIAL_TYPE=\"7\" GENERIC=\"TRUE\"", { 92 }, { 164 } },
        { "DIAL_TYPE=\"7\" THIRD_PARTY=\"TRUE\"", { 92 }, {} },
        { "DIAL_TYPE=\"12\"", { 86, 26, 204 }, { 90, 91, 164, 145, 27 } },
    };
    VObjectPropertyTable table;
    for (const auto& c : cases)
    {
        const auto rows = dialRows (*load (c.attributes), table);
        for (int row : c.present)
            EXPECT_TRUE (rows.contains (row)) << c.attributes << " row " << row;
        for (int row : c.absent)
            EXPECT_FALSE (rows.contains (row)) << c.attributes << " row " << row;
    }

    // The dial's rows lock with the display and with the not-editable mark; the remap
    // rows only with the display.
    auto* locked = load ("DIAL_TYPE=\"2\" NON_EDITABLE=\"TRUE\" CTL_REMAP=\"TRUE\"");
    // Rows 86 and 164 follow the NON_EDITABLE mark although editing was allowed for the table;
    // remap row 169 ignores the mark.
    dialRows (*locked, table);
    EXPECT_TRUE (table.VgetEntry (86).VisReadOnly());
    EXPECT_TRUE (table.VgetEntry (164).VisReadOnly());
    EXPECT_FALSE (table.VgetEntry (169).VisReadOnly());
    dialRows (*load ("DIAL_TYPE=\"2\""), table, false);
    EXPECT_TRUE (table.VgetEntry (90).VisReadOnly());
}

TEST_F (VControlDialComponentTest, RadioButtonOffersTheValuesFromTheTopDown)
{
    // Mode is labelled and runs from 0 to 2, so its values can be listed. Each choice number is
    // the raw value plus one, giving 3, 2, 1 for Auto, On and Off, and the text shows the raw
    // value in brackets.
    auto* radio = load ("DIAL_TYPE=\"12\" VALUE=\"0\"", dialChild (3));
    VObjectPropertyTable table;
    const auto rows = dialRows (*radio, table);
    ASSERT_TRUE (rows.contains (27));
    EXPECT_FALSE (rows.contains (26));
    const auto& entry = table.VgetEntry (27);
    EXPECT_EQ (entry.VgetChoiceTexts(), (juce::StringArray { "Auto (2)", "On (1)", "Off (0)" }));
    EXPECT_EQ (entry.VgetChoiceValues(), (juce::Array<int32_t> { 3, 2, 1 }));
    EXPECT_EQ (entry.VgetValue().toString(), "Off (0)");

    // Edits arrive as the choice's full text. "On (1)" stores raw 1, and a text that isn't in the
    // list changes nothing.
    EXPECT_TRUE (radio->VupdateObjectProperty (27, "On (1)"));
    EXPECT_EQ (radio->VgetFixedValue(), 1);
    EXPECT_TRUE (radio->VisModified());
    EXPECT_FALSE (radio->VupdateObjectProperty (27, "On (1)")) << "the same value again";
    EXPECT_FALSE (radio->VupdateObjectProperty (27, "Loud (3)"));
    juce::MemoryOutputStream saved;
    ASSERT_TRUE (radio->VsaveXMLAttribute (saved, nullptr, nullptr));
    EXPECT_TRUE (saved.toString().contains (" VALUE=\"1\"")) << saved.toString();

    // A step of 0 counts as 1.
    auto* stepless = load ("DIAL_TYPE=\"12\"", dialChild (8));
    // A list built by walking down with a step of 0 would never reach the minimum; stepping by 1
    // gives 2, 1 and 0.
    dialRows (*stepless, table);
    EXPECT_EQ (table.VgetEntry (27).VgetChoiceTexts(), (juce::StringArray { "C (2)", "B (1)", "A (0)" }));
}

// With a minimum of -1 the raw value plus one would start at 0, so the list comes from the
// definition: ascending, without numbers in brackets, and limited to labelled values. That leaves
// -1 without a choice, and "One" is choice 2 but stores raw 1.
TEST_F (VControlDialComponentTest, RadioButtonOfANegativeRangeUsesTheDefinitionsChoiceNumbers)
{
    auto* radio = load ("DIAL_TYPE=\"12\" VALUE=\"0\"", dialChild (4));
    VObjectPropertyTable table;
    dialRows (*radio, table);
    const auto& entry = table.VgetEntry (27);
    EXPECT_EQ (entry.VgetChoiceTexts(), (juce::StringArray { "Zero", "One" }));
    EXPECT_EQ (entry.VgetChoiceValues(), (juce::Array<int32_t> { 1, 2 }));
    EXPECT_EQ (entry.VgetValue().toString(), "Zero");

    EXPECT_TRUE (radio->VupdateObjectProperty (27, "One"));
    EXPECT_EQ (radio->VgetFixedValue(), 1);
    EXPECT_FALSE (radio->VupdateObjectProperty (27, "Minus"));
}

TEST_F (VControlDialComponentTest, RadioButtonWithoutListableValuesTakesATypedNumber)
{
    VObjectPropertyTable table;
    // No labels: the number is typed, and only a decimal number text is taken.
    auto* fine = load ("DIAL_TYPE=\"12\" VALUE=\"25\"", dialChild (5));
    // PRECISION 1 puts one decimal in the raw number: raw 25 shows as "2.5", and the typed "7.5"
    // is stored as 75.
    EXPECT_EQ (dialRows (*fine, table).contains (26), true);
    EXPECT_EQ (table.VgetEntry (26).VgetValue().toString(), "2.5");
    EXPECT_FALSE (fine->VupdateObjectProperty (26, "abc"));
    // As a number this would be 100.0, well inside the range, so it is the exponent notation that
    // is refused and not the value.
    EXPECT_FALSE (fine->VupdateObjectProperty (26, "1e2"));
    EXPECT_TRUE (fine->VupdateObjectProperty (26, "7.5"));
    EXPECT_EQ (fine->VgetFixedValue(), 75);
    EXPECT_FALSE (fine->VupdateObjectProperty (26, "7.5"));

    // More values than a list can hold: typed too, and filling the rows ends at once.
    auto* wide = load ("DIAL_TYPE=\"12\" VALUE=\"0\"", dialChild (7));
    // Parameter 7 covers 2147483648 values, so the size has to be judged before any list is built.
    // Although it has a label for 0, row 27 is neither shown nor accepted for editing.
    const auto rows = dialRows (*wide, table);
    EXPECT_TRUE (rows.contains (26));
    EXPECT_FALSE (rows.contains (27));
    EXPECT_FALSE (wide->VupdateObjectProperty (27, "Zero (0)"));
}

TEST_F (VControlDialComponentTest, EditsChangeTheirFieldOnceAndMarkTheDialModified)
{
    // Like the remap cases, these run in order on one dial. Repeating an edit must report no
    // change, types 0 and 13 lie outside the offered 1 to 12, and row 199 isn't one the dial
    // handles. Choosing "DEFAULT" counts as a change the first time because it clears the loaded
    // Red.
    auto* dial = load ("DIAL_TYPE=\"9\" KNOB_COLOR=\"Red\"");
    struct Case { int row; juce::var value; bool changes; };
    const Case cases[] = {
        { 86, 3, true }, { 86, 3, false }, { 86, 13, false }, { 86, 0, false },
        { 90, "Max", true }, { 90, "Max", false }, { 91, "Min", true }, { 92, "a,b", true }, { 204, "Radio", true },
        { 93, "DEFAULT", true }, { 93, "DEFAULT", false }, { 94, "Blue", true },
        { 164, true, true }, { 164, true, false }, { 199, 1, false },
    };
    for (const auto& c : cases)
    {
        dial->VsetModified (false);
        EXPECT_EQ (dial->VupdateObjectProperty (c.row, c.value), c.changes) << c.row << " " << c.value.toString();
        EXPECT_EQ (dial->VisModified(), c.changes) << c.row;
    }
    EXPECT_EQ (dial->VgetDialType(), 3);
    EXPECT_EQ (dial->VgetMaxLabel(), "Max");
    EXPECT_EQ (dial->VgetKnobColor(), juce::String()) << "\"DEFAULT\" is no colour of its own";
    EXPECT_EQ (dial->VgetRailColor(), "Blue");
    EXPECT_TRUE (dial->VisTextInputDisabled());
    EXPECT_FALSE (dialAttributes (*dial).contains ("KNOB_COLOR"));
}

//==============================================================================
// Web panel export

TEST_F (VControlDialComponentTest, VerticalSliderWritesItsEntryAndBlockAndRegistersItsParameter)
{
    // The common block is written separately first, so the expected script can be put together
    // around it without fixing the base class's text in this test.
    auto* slider = loadExportable ("DIAL_TYPE=\"2\"", dialChild (1));
    juce::MemoryOutputStream commonHtml, common;
    ASSERT_TRUE (slider->VwriteWebCommonBlock (&commonHtml, &common));

    const auto exported = exportDial (*slider, 0, 4);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.index, 1);
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"VerticalSlider\", objName:\"V_5\", \n" + common.toString() + "\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Vertical Slider -->\n"
                              "   <div class=\"VVerticalSliderObject\" id=\"V_5_Obj\" >\n"
                              "   <div class=\"VVerticalSliderSlit\" id=\"V_5_Slit\"></div>\n"
                              "   <div class=\"VVerticalSliderThumb\" id=\"V_5_Thumb\"></div>\n"
                              "   <div class=\"VVerticalSliderValueHolder\" id=\"V_5_ValueHolder\">\n"
                              "   <input class=\"VVerticalSliderValue\" id=\"V_5_Value\" type=\"text\" ></div>\n"
                              "   <div class=\"VControlOff\" id=\"V_5_Off\"></div>\n"
                              "   </div>\n");
    // The page map links a parameter to the pages showing it. Exporting on page 4 must leave
    // exactly that page under the key of the dial's first parameter.
    const auto key = VControlBaseComponent::VgetWebPageMapKey (*slider->VgetFirstParameterID());
    ASSERT_EQ (exported.pages.count (key), 1u);
    EXPECT_EQ (exported.pages.at (key), (std::unordered_set<int32_t> { 4 }));

    // The index is the page's: the next entry takes the next number.
    EXPECT_TRUE (exportDial (*slider, 6).script.startsWith ("G_objectList[6] =\n"));
}

TEST_F (VControlDialComponentTest, EveryTypeWritesItsOwnBlock)
{
    // Types 2 and 7 are absent because other tests compare their whole HTML. Some names differ
    // from what one would expect: type 8 writes the Text Dial comment, and type 12 exports as
    // OptionDial with a select element.
    struct Case { int type; const char* objType; juce::StringArray lines; };
    const Case cases[] = {
        { 1, "Dial", { "<!-- Round Dial -->", "<div class=\"VDialRotateThumb\" id=\"V_5_RotateThumb\" ></div>", "<div class=\"VDialDown\" id=\"V_5_Down\" ></div>" } },
        { 3, "HorizontalSlider", { "<div class=\"VHorizontalSliderThumb\" id=\"V_5_Thumb\"></div>" } },
        { 4, "TextDial", { "<!-- Text Dial -->", "<div class=\"VDialIndicator\" id=\"V_5_Indicator\" ></div>" } },
        { 5, "UpDownDial", { "<!-- Up Down Dial -->" } },
        { 6, "UpDownScaleDial", { "<div class=\"VDial10X\" id=\"V_5_10X\" ></div>" } },
        { 8, "CompactDial", { "<!-- Text Dial -->" } },
        { 9, "VerticalSimpleSlider", { "<!-- Vertical Simple Slider -->", "<div class=\"VVerticalSimpleSliderThumb\" id=\"V_5_Thumb\"></div>" } },
        { 10, "HorizontalSimpleSlider", { "<div class=\"VHorizontalSimpleSliderThumb\" id=\"V_5_Thumb\"></div>" } },
        { 11, "SimpleDial", { "<!-- Simple Round Dial -->" } },
        { 12, "OptionDial", { "<!-- Radio Button Dial TEMP use Option menu -->", "<select class=\"VOptionSelect\" id=\"V_5_Select\" ></select>" } },
    };
    for (const auto& c : cases)
    {
        // No parameter child is given, so this also shows that a dial without a parameter exports
        // successfully.
        auto* dial = loadExportable ("DIAL_TYPE=\"" + juce::String (c.type) + "\"");
        const auto exported = exportDial (*dial);
        ASSERT_TRUE (exported.result) << c.type;
        EXPECT_TRUE (exported.script.contains ("objType:\"" + juce::String (c.objType) + "\", ")) << c.type;
        // Each line is looked up on its own with its three-blank indentation and line end; their
        // order isn't checked here.
        for (const auto& line : c.lines)
            EXPECT_TRUE (exported.html.contains ("   " + line + "\n")) << c.type << ": " << line << "\n" << exported.html;
        EXPECT_TRUE (exported.html.endsWith ("   <div class=\"VControlOff\" id=\"V_5_Off\"></div>\n   </div>\n")) << c.type;
    }

    // The rotating thumb of the custom round dial sits on its own indentation.
    const auto simple = exportDial (*loadExportable ("DIAL_TYPE=\"11\"")).html;
    // The order matters in this part, so the lines are compared as one text: the mark lies inside
    // the thumb, whose closing tag has no indentation.
    EXPECT_TRUE (simple.contains ("   <div class=\"VDialSimpleRotateThumb\" id=\"V_5_RotateThumb\" >\n"
                                  "        <div class=\"VDialSimpleRotateMark\" id=\"V_5_RotateMark\" ></div>\n"
                                  "</div>\n"
                                  "   <div class=\"VDialUp\" id=\"V_5_Up\" ></div>\n"))
        << simple;
}

// The two kinds of element need different attributes: HTML has no readonly for a select, so it
// gets disabled, while the text input gets readonly.
TEST_F (VControlDialComponentTest, NonControllableDialsWriteReadOnlyInputs)
{
    const auto option = exportDial (*loadExportable ("DIAL_TYPE=\"7\" NON_CONTROLLABLE=\"TRUE\""));
    EXPECT_EQ (option.html, "   <!-- Option Dial -->\n"
                            "   <div class=\"VOptionObject\" id=\"V_5_Obj\" >\n"
                            "   <select class=\"VOptionSelect\" id=\"V_5_Select\" disabled></select>\n"
                            "   <div class=\"VControlOff\" id=\"V_5_Off\"></div>\n"
                            "   </div>\n");
    EXPECT_TRUE (exportDial (*loadExportable ("DIAL_TYPE=\"4\" NON_CONTROLLABLE=\"TRUE\"")).html.contains (
        "   <input class=\"VDialValue\" id=\"V_5_Value\" type=\"text\" readonly></div>\n"));
}

TEST_F (VControlDialComponentTest, CustomTypesWriteTheirColoursAsScriptStrings)
{
    // Types 9 and 10 write both colour keys even when no colour is set, so a script reading them
    // finds an empty string and not a missing field.
    const auto empty = exportDial (*loadExportable ("DIAL_TYPE=\"9\""));
    EXPECT_TRUE (empty.script.endsWith (",\nobjKnobColor:\"\", objRailColor:\"\"\n};\n")) << empty.script;

    const auto hostile = exportDial (*loadExportable ("DIAL_TYPE=\"10\" KNOB_COLOR=\"Red&quot;};alert(1)//\" RAIL_COLOR=\"&lt;/script&gt;\""));
    EXPECT_TRUE (hostile.script.contains ("objKnobColor:\"Red\\\"};alert(1)//\", objRailColor:\"\\u003C/script\\u003E\"")) << hostile.script;
    // An HTML parser ends a script element at this sequence even within a string literal, so
    // escaping quotes alone would not be enough.
    EXPECT_FALSE (hostile.script.containsIgnoreCase ("</script"));

    EXPECT_FALSE (exportDial (*loadExportable ("DIAL_TYPE=\"2\" KNOB_COLOR=\"Red\"")).script.contains ("objKnobColor"));
}

TEST_F (VControlDialComponentTest, AFailedCommonBlockLeavesTheEntryOpenAndWritesNoHtml)
{
    // Without an object definition the common block refuses.
    auto* dial = load ("COMP_ID=\"9\" DIAL_TYPE=\"1\"", dialChild (1));
    // The dial comes from load and not loadExportable, so it has no object type ID and the common
    // block fails. The entry's header is already written and index 3 used by then, so a caller
    // must go by the returned false and not by whether the script has text.
    const auto exported = exportDial (*dial, 3);
    EXPECT_FALSE (exported.result);
    EXPECT_EQ (exported.index, 4) << "the index was taken";
    EXPECT_EQ (exported.script, "G_objectList[3] =\n{\nobjType:\"Dial\", objName:\"V_9\", \n");
    EXPECT_EQ (exported.html, juce::String());
    // The dial does name parameter 1, so the empty map shows that registration happens only after
    // the common block has succeeded.
    EXPECT_TRUE (exported.pages.empty());

    // Missing streams or contexts write nothing at all.
    juce::MemoryOutputStream html, script;
    VWebPageMap pages;
    int32_t page = 1, index = 0;
    // Each call leaves out one pointer: first the index, then the page map, then the HTML stream.
    // The check comes before any output, so unlike the failure above the index isn't used up and
    // the script stays empty.
    EXPECT_FALSE (dial->VgenerateWebFiles (&html, &script, &pages, &page, nullptr));
    EXPECT_FALSE (dial->VgenerateWebFiles (&html, &script, nullptr, &page, &index));
    EXPECT_FALSE (dial->VgenerateWebFiles (nullptr, &script, &pages, &page, &index));
    EXPECT_EQ (html.getDataSize() + script.getDataSize(), 0u);
    EXPECT_EQ (index, 0);
    EXPECT_TRUE (log->contains ("VControlDialComponent::VgenerateWebFiles: missing file stream or page context! Abort!"));
}
