// Meters and LEDs: their fields through files and the property display, and the
// entries and blocks they write into web panels.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlMeterComponent.h"
#include "core/VXmlEnvelope.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VObjectPropertyTable.h"

#include <gtest/gtest.h>

namespace
{
// These IDs go to VBaseObject::VcreateObject in load(), whose cast fails the test if the factory
// builds another class for them.
constexpr int32_t meterKindID = 112003;
constexpr int32_t ledKindID = 112006;

/** A `DSP_CONTROL` child naming the level of the test module on device 77. */
const char* const levelChild = "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelLevel\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"1\" C=\"0\" A=\"0\" P=\"1\"/>";

/** What one web export wrote. */
struct MeterExport
{
    // The return value of VgenerateWebFiles; the streams below are filled even when it is false,
    // so a failed export can be inspected too.
    bool result = false;
    // Holds the starting index before the call and whatever the export left in it afterwards, for
    // example 2 going in and 3 coming out.
    int32_t index = 0;
    juce::String script, html;
};

// Runs one export into fresh memory streams and an empty page map, with the page fixed at 1. It
// makes no expectation itself, so callers can use it for exports that must fail.
MeterExport meterExport (VControlBaseComponent& control, int32_t index = 0)
{
    MeterExport out;
    juce::MemoryOutputStream html, script;
    VWebPageMap pages;
    int32_t page = 1;
    out.index = index;
    // The index is passed by address because the export both reads it for the entry and advances
    // it.
    out.result = control.VgenerateWebFiles (&html, &script, &pages, &page, &out.index);
    out.script = script.toString();
    out.html = html.toString();
    return out;
}

/** The attributes a control writes after the base's. */
juce::String meterAttributes (VControlBaseComponent& control, void* contextB = nullptr)
{
    // Saves the control twice with the same context, once through the virtual call and once
    // through the base class version, so that the difference is what the derived class adds.
    juce::MemoryOutputStream all, base;
    EXPECT_TRUE (control.VsaveXMLAttribute (all, nullptr, contextB));
    // The qualified name bypasses virtual dispatch; without it the derived version would run again
    // and the difference would be empty.
    EXPECT_TRUE (control.VControlBaseComponent::VsaveXMLAttribute (base, nullptr, contextB));
    // Cutting by length below is meaningful only if the base text really comes first, so that is
    // checked before.
    EXPECT_TRUE (all.toString().startsWith (base.toString()));
    return all.toString().substring (base.toString().length());
}
} // namespace

/**
    A fresh data folder, the log captured, the control definitions (so that meters
    and LEDs of the palette's kinds can be exported) and a DSP module "PanelLevel"
    with one meter parameter, 1 Level (module type 1, no unit, no decimals).
*/
class VControlMeterLedTest : public VTempDataFolder
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs, so it has
    // to cope with a setup that stopped halfway.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        // The library manager is a singleton that outlives a single test, so definitions left by
        // earlier tests are removed before loading.
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::controlLibrary).VloadLibraryXML ("PeloraControlComponentConf_xml"));
        // The parameter ID, 1, and the definition ID, 66421, tie the rest together: the range runs
        // from -100 to 0 in steps of 1.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66421\" NAME=\"PanelLevel\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Level\" MODTYPE=\"1\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"-100\" D_MAX=\"0\" D_STEP=\"1\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // VloadXML returns the ID it read, so comparing with 66421 proves that the definition was
        // understood and not just parsed.
        ASSERT_EQ (definition->VloadXML (element.get()), 66421);
        // The library takes ownership here; the local pointer is empty afterwards and must not be
        // used.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        // Controls are destroyed first, while the processor pool, the proxy manager and the
        // definitions still exist. Keep this order, so that no control is left alive when those
        // singletons go.
        controls.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        // The capture ends before the base class tears down the data folder, the reverse of the
        // order in SetUp.
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A control of the kind made by the factory and loaded from a `COMPONENT` element. */
    template <class Control>
    Control* load (int32_t kindID, const juce::String& attributes, const juce::String& children = {})
    {
        // The smart pointer owns the new object until its class is known, so a wrong class is
        // deleted on the early return below.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (kindID, nullptr, nullptr));
        auto* control = dynamic_cast<Control*> (object.get());
        EXPECT_NE (control, nullptr) << "the factory builds the palette's kind " << kindID;
        if (control == nullptr)
            return nullptr;
        // Ownership passes from the smart pointer to the array on the next line; leaving out the
        // release would delete the control twice.
        object.release();
        controls.add (control);
        // The strings are pasted into the element unchanged, so callers must write them as XML,
        // with quotes and angle brackets as entities. Empty attributes give "<COMPONENT >", which
        // still parses.
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << attributes;
        EXPECT_TRUE (control->VloadXML (*element)) << attributes;
        // The pointer is borrowed: the fixture's array owns the control and deletes it in
        // TearDown.
        return control;
    }

    VControlMeterComponent* meter (const juce::String& attributes, const juce::String& children = {})
    {
        return load<VControlMeterComponent> (meterKindID, attributes, children);
    }

    VControlLedComponent* led (const juce::String& attributes, const juce::String& children = {})
    {
        return load<VControlLedComponent> (ledKindID, attributes, children);
    }

    std::unique_ptr<VLogCapture> log;
    // Owns the controls that load() made, so tests can hold plain pointers and clone between
    // several controls without cleaning up.
    juce::OwnedArray<VControlBaseComponent> controls;
};

//==============================================================================
// Model object and XML

TEST_F (VControlMeterLedTest, NewMetersAndLedsHaveTheirSizesAndWaitForTheirProxies)
{
    struct Case { int32_t kind; int width, height; };
    // Kind 113002 must come out at the same 50 by 100 as the meter's own kind.
    const Case cases[] = { { meterKindID, 50, 100 }, { 113002, 50, 100 }, { ledKindID, 70, 30 } };
    for (const auto& [kind, width, height] : cases)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (kind, nullptr, nullptr));
        auto* control = dynamic_cast<VControlBaseComponent*> (object.get());
        ASSERT_NE (control, nullptr) << kind;
        EXPECT_EQ (control->VgetWidth(), width) << kind;
        EXPECT_EQ (control->VgetHeight(), height) << kind;
        // Nothing has been loaded yet, so the control has no proxies that could be ready.
        EXPECT_FALSE (control->VisProxiesReady()) << kind;
    }
    auto* fresh = meter ("");
    // Initialisation runs after loading an element without attributes, so the type and count
    // checked below are the defaults it leaves.
    fresh->VobjectInitialize();
    EXPECT_EQ (fresh->VgetMeterType(), VControlMeterComponent::verticalMeter);
    EXPECT_EQ (fresh->VgetNumLed(), 16);
}

TEST_F (VControlMeterLedTest, MeterReadsItsCountAndTypeAsOldAndNewFilesHoldThem)
{
    struct Case { const char* attributes; int type; int leds; const char* saved; };
    // Counts are clamped to 0..32, so 40 becomes 32 and -3 becomes 0, and a count of 16 is not
    // written. Without METER_TYPE the type comes from DEF_NAME, matched by exact case:
    // "verticalmeter" leaves 0. With both present METER_TYPE wins, so 1 beats the name that would
    // give 4.
    const Case cases[] = {
        { "", 0, 16, "" },
        { "NUM_LED=\"40\"", 0, 32, " NUM_LED=\"32\"" },
        { "NUM_LED=\"-3\"", 0, 0, " NUM_LED=\"0\"" },
        { "NUM_LED=\"8\" METER_TYPE=\"2\"", 2, 8, " NUM_LED=\"8\" METER_TYPE=\"2\"" },
        { "DEF_NAME=\"HorizontalPeakMeter\"", 4, 16, " METER_TYPE=\"4\"" },
        { "DEF_NAME=\"VerticalPeakMeter\"", 3, 16, " METER_TYPE=\"3\"" },
        { "DEF_NAME=\"VerticalMeter\"", 1, 16, " METER_TYPE=\"1\"" },
        { "DEF_NAME=\"HorizontalMeter\"", 2, 16, " METER_TYPE=\"2\"" },
        { "DEF_NAME=\"verticalmeter\"", 0, 16, "" },
        { "METER_TYPE=\"1\" DEF_NAME=\"HorizontalPeakMeter\"", 1, 16, " METER_TYPE=\"1\"" },
    };
    for (const auto& c : cases)
    {
        auto* control = meter (c.attributes);
        EXPECT_EQ (control->VgetMeterType(), c.type) << c.attributes;
        EXPECT_EQ (control->VgetNumLed(), c.leds) << c.attributes;
        // A type derived from DEF_NAME is saved as METER_TYPE, so it survives although the name
        // itself is not written without the special context.
        EXPECT_EQ (meterAttributes (*control), c.saved) << c.attributes;
    }
}

TEST_F (VControlMeterLedTest, TextsAreEscapedAndTheDefinitionNameIsWrittenOnlyWhenAsked)
{
    auto* control = meter ("MAX_LABEL=\"0 &quot;dB&quot;\" MIN_LABEL=\"a&lt;b&amp;c\" LED_COLOR=\"#0f0\" LED_OFF_COLOR=\"x&quot;y\""
                           " DEF_NAME=\"Vertical&quot;Meter\"");
    // The XML parser has already turned the entities into characters, so the field holds bare
    // quotes that must be escaped again on saving.
    EXPECT_EQ (control->VgetMaxLabel(), "0 \"dB\"");
    const auto plain = meterAttributes (*control);
    EXPECT_FALSE (plain.contains ("DEF_NAME"));
    // Passing this marker as the second context is what makes the save include DEF_NAME.
    const auto named = meterAttributes (*control, VControlBaseComponent::VdefinitionNameContext());

    // What was written reads back as it was.
    auto element = juce::parseXML ("<COMPONENT" + named + "/>");
    // An unescaped quote or angle bracket in the written text would make the parse fail, so a null
    // element already points to broken escaping.
    ASSERT_NE (element, nullptr) << named;
    EXPECT_EQ (element->getStringAttribute ("MAX_LABEL"), "0 \"dB\"");
    EXPECT_EQ (element->getStringAttribute ("MIN_LABEL"), "a<b&c");
    EXPECT_EQ (element->getStringAttribute ("LED_COLOR"), "#0f0");
    EXPECT_EQ (element->getStringAttribute ("LED_OFF_COLOR"), "x\"y");
    EXPECT_EQ (element->getStringAttribute ("DEF_NAME"), "Vertical\"Meter");

    auto* light = led ("THRESHOLD=\"-20\" LED_COLOR=\"r&quot;&gt;\" REVERSE=\"TRUE\"");
    // The exact text is compared here, which also fixes the order of the attributes and the
    // escaping of ">" as an entity.
    EXPECT_EQ (meterAttributes (*light), " THRESHOLD=\"-20\" LED_COLOR=\"r&quot;&gt;\" REVERSE=\"TRUE\"");
    // Lower-case "true" reads as false, and a false flag is left out on saving, so nothing is
    // written.
    EXPECT_EQ (meterAttributes (*led ("REVERSE=\"true\"")), "") << "only the exact flag form is true";
}

TEST_F (VControlMeterLedTest, CloneCopiesTheFieldsButNotTheDefinitionName)
{
    // Every field differs from its default, since a default would not be written and a field
    // missed by the clone would go unnoticed.
    auto* source = meter ("METER_TYPE=\"3\" NUM_LED=\"12\" LED_COLOR=\"Lime\" LED_OFF_COLOR=\"Green\" MAX_LABEL=\"0\" MIN_LABEL=\"-60\""
                          " DEF_NAME=\"VerticalPeakMeter\"");
    auto* target = meter ("");
    source->VobjectClone (target, true);
    // The context that writes DEF_NAME is used on purpose: had the clone copied the name, it would
    // show up in this text.
    EXPECT_EQ (meterAttributes (*target, VControlBaseComponent::VdefinitionNameContext()),
               " NUM_LED=\"12\" METER_TYPE=\"3\" LED_COLOR=\"Lime\" LED_OFF_COLOR=\"Green\" MAX_LABEL=\"0\" MIN_LABEL=\"-60\"");

    auto* light = led ("THRESHOLD=\"7\" LED_COLOR=\"Red\" REVERSE=\"TRUE\"");
    auto* lightCopy = led ("");
    light->VobjectClone (lightCopy, true);
    EXPECT_EQ (meterAttributes (*lightCopy), meterAttributes (*light));

    // Onto another class: the base part is copied, the rest refused.
    auto* dial = load<VControlDialComponent> (112000, "");
    // A dial is neither a meter nor an LED, so each clone call must log the refusal under its own
    // class name.
    source->VobjectClone (dial, true);
    light->VobjectClone (dial, true);
    EXPECT_TRUE (log->contains ("VControlMeterComponent::VobjectClone: Invalid object type!"));
    EXPECT_TRUE (log->contains ("VControlLedComponent::VobjectClone: Invalid object type!"));
}

//==============================================================================
// Properties

TEST_F (VControlMeterLedTest, RowsComeAfterTheBaseAndEditsMarkTheControlOnlyWhenTheyChangeIt)
{
    auto* control = meter ("METER_TYPE=\"2\" MAX_LABEL=\"top\"");
    VObjectPropertyTable table;
    ASSERT_TRUE (control->VfillObjectProperties (table, true, true));
    // For a meter, row 87 is the type, 75 the LED count, 76 and 77 the lit and unlit colours, and
    // 90 and 91 the maximum and minimum labels.
    EXPECT_EQ ((int) table.VgetEntry (87).VgetValue(), 2);
    EXPECT_EQ ((int) table.VgetEntry (75).VgetValue(), 16);
    EXPECT_EQ (table.VgetEntry (90).VgetValue().toString(), "top");
    for (int row : { 75, 76, 77, 87, 90, 91 })
        EXPECT_TRUE (table.VgetEntry (row).VisPresent()) << row;
    auto* light = led ("THRESHOLD=\"4\"");
    // The table is reused, so the meter's rows are cleared first; otherwise they could be mistaken
    // for the LED's.
    table.VclearAll();
    ASSERT_TRUE (light->VfillObjectProperties (table, true, true));
    // For an LED, row 29 is the threshold, 30 the colour and 32 the reverse flag.
    EXPECT_EQ ((int) table.VgetEntry (29).VgetValue(), 4);
    EXPECT_TRUE (table.VgetEntry (30).VisPresent());
    EXPECT_FALSE ((bool) table.VgetEntry (32).VgetValue());

    struct Case { VControlBaseComponent* control; int row; juce::var value; bool taken; };
    // The edits run in order on the same two controls, so each one starts from what the earlier
    // ones left: type 2 is refused as unchanged, then 4 is taken.
    const Case cases[] = {
        { control, 87, 2, false },        // the same type is not an edit
        { control, 87, 4, true },
        { control, 90, "top", false },    // nor the same label
        { control, 91, "bottom", true },
        { control, 75, 40, true },        // the display may ask for more than a file keeps
        { control, 76, "Red", true },
        { control, 29, 1, false },        // an LED's row, not the meter's
        { light, 29, 9, true },
        { light, 32, true, true },
        { light, 30, "Blue", true },
    };
    for (const auto& c : cases)
    {
        // The flag is cleared before each edit, so a mark left by the previous one cannot pass for
        // this one's.
        c.control->VsetModified (false);
        EXPECT_EQ (c.control->VupdateObjectProperty (c.row, c.value), c.taken) << c.row;
        EXPECT_EQ (c.control->VisModified(), c.taken) << c.row;
    }
    // The edited value is not clamped and is saved as 40, but reading NUM_LED="40" from a file
    // gives 32, so such a count does not survive a reload.
    EXPECT_EQ (control->VgetNumLed(), 40);
    // The unlit colour was not edited and is still empty, so LED_OFF_COLOR is missing from the
    // text.
    EXPECT_EQ (meterAttributes (*control), " NUM_LED=\"40\" METER_TYPE=\"4\" LED_COLOR=\"Red\" MAX_LABEL=\"top\" MIN_LABEL=\"bottom\"");
    EXPECT_EQ (light->VgetThreshold(), 9);
    EXPECT_TRUE (light->VisReverse());
}

TEST_F (VControlMeterLedTest, DefaultColourIsStoredEmptyNotWrittenAndExportedEmpty)
{
    // The controls start with real colours, so that switching to "DEFAULT" is a change and the
    // updates return true.
    auto* control = meter ("COMP_ID=\"5\" LED_COLOR=\"Lime\" LED_OFF_COLOR=\"Green\"", levelChild);
    auto* light = led ("COMP_ID=\"6\" LED_COLOR=\"Red\"", levelChild);
    ASSERT_TRUE (control->VupdateObjectProperty (76, "DEFAULT"));
    ASSERT_TRUE (control->VupdateObjectProperty (77, "DEFAULT"));
    ASSERT_TRUE (light->VupdateObjectProperty (30, "DEFAULT"));
    EXPECT_EQ (control->VgetLedColor(), juce::String());
    EXPECT_EQ (light->VgetLedColor(), juce::String());
    EXPECT_EQ (meterAttributes (*control), "");
    EXPECT_EQ (meterAttributes (*light), "");
    // The word "DEFAULT" must not reach the script: the property is still written, but with an
    // empty string as its value.
    EXPECT_TRUE (meterExport (*control).script.endsWith ("objLEDColor:\"\", objLEDOffColor:\"\"\n};\n"));
    EXPECT_TRUE (meterExport (*light).script.endsWith ("ledColor:\"\"\n\n};\n"));
}

//==============================================================================
// Web panel export

TEST_F (VControlMeterLedTest, VerticalMeterWritesItsEntryAndBlock)
{
    auto* control = meter ("COMP_ID=\"5\" METER_TYPE=\"1\"", levelChild);
    juce::MemoryOutputStream commonHtml, common;
    // The shared part of the entry is produced separately by the same control, so the comparison
    // below checks its position without repeating its text.
    ASSERT_TRUE (control->VwriteWebCommonBlock (&commonHtml, &common));

    const auto exported = meterExport (*control, 2);
    ASSERT_TRUE (exported.result);
    // The entry takes the index as it was, 2, and the counter moves on to 3 for the next control.
    EXPECT_EQ (exported.index, 3);
    EXPECT_EQ (exported.script, "G_objectList[2] =\n{\nobjType:\"VerticalMeter\", objName:\"V_5\", \n" + common.toString()
                                    + ",\nobjLEDColor:\"\", objLEDOffColor:\"\"\n};\n");
    // The element IDs all start with the object name, "V_5", which is formed from COMP_ID 5 and
    // also stands in the script entry as objName.
    EXPECT_EQ (exported.html, "   <!-- Vertical Meter -->\n"
                              "   <div class=\"VVerticalMeterObject\" id=\"V_5_Obj\" >\n"
                              "   <div class=\"VVerticalMeterScale\" id=\"V_5_Scale\"></div>\n"
                              "   <div class=\"VVerticalMeterMask\" id=\"V_5_Mask\"></div>\n"
                              "   <div class=\"VVerticalMeterOffMask\" id=\"V_5_OffMask\"></div>\n"
                              "   <div class=\"VVerticalMeterPeak\" id=\"V_5_Peak\"></div>\n"
                              "   <div class=\"VVerticalMeterValueHolder\" id=\"V_5_ValueHolder\">\n"
                              "   <input class=\"VVerticalMeterValue\" id=\"V_5_Value\" type=\"text\" readonly></div>\n"
                              "   <div class=\"VControlOff\" id=\"V_5_Off\"></div>\n"
                              "   </div>\n");
}

TEST_F (VControlMeterLedTest, EachMeterTypeWritesItsNameAndOrientationAndOthersNoHtml)
{
    struct Case { int type; const char* objType; const char* comment; const char* object; };
    // The peak types share the markup of their orientation, so 3 gives the vertical comment and 4
    // the horizontal one; only objType tells them apart. Types 0 and 5 have no name, and the null
    // pointers mark that no HTML is expected.
    const Case cases[] = {
        { 2, "HorizontalMeter", "<!-- Horizontal Meter -->", "<div class=\"VHorizontalMeterObject\" id=\"V_5_Obj\" >" },
        { 3, "VerticalPeakMeter", "<!-- Vertical Meter -->", "<div class=\"VVerticalMeterObject\" id=\"V_5_Obj\" >" },
        { 4, "HorizontalPeakMeter", "<!-- Horizontal Meter -->", "<div class=\"VHorizontalMeterPeak\" id=\"V_5_Peak\"></div>" },
        { 5, "", nullptr, nullptr },
        { 0, "", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        auto* control = meter ("COMP_ID=\"5\"", levelChild);
        // The type is set directly, which allows values such as 5 to be tried without depending on
        // how a file is read.
        control->VsetMeterType (c.type);
        const auto exported = meterExport (*control);
        // An unnamed type is not an error: the export succeeds and writes a script entry with an
        // empty objType.
        ASSERT_TRUE (exported.result) << c.type;
        EXPECT_TRUE (exported.script.startsWith ("G_objectList[0] =\n{\nobjType:\"" + juce::String (c.objType) + "\", objName:\"V_5\", \n"))
            << c.type;
        if (c.comment == nullptr)
        {
            EXPECT_EQ (exported.html, juce::String()) << c.type;
            continue;
        }
        EXPECT_TRUE (exported.html.startsWith ("   " + juce::String (c.comment) + "\n")) << c.type;
        // The leading spaces and the line end make this match a whole line of the markup, not a
        // fragment of one.
        EXPECT_TRUE (exported.html.contains ("   " + juce::String (c.object) + "\n")) << c.type << "\n" << exported.html;
    }
}

TEST_F (VControlMeterLedTest, LedEntryEndsWithItsOwnPropertiesAfterASeparator)
{
    auto* light = led ("COMP_ID=\"6\"", levelChild);
    juce::MemoryOutputStream commonHtml, common;
    ASSERT_TRUE (light->VwriteWebCommonBlock (&commonHtml, &common));
    // The common block ends without a comma, so the LED has to write the separator before its own
    // properties; if the block ever ended with one, the entry would hold two.
    ASSERT_TRUE (common.toString().endsWith ("precision:0"));

    const auto exported = meterExport (*light);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"Led\", objName:\"V_6\", \n" + common.toString()
                                    + ",\nreverse:false, threshold:0, ledColor:\"\"\n\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Led -->\n"
                              "   <div class=\"VLedObject\" id=\"V_6_Obj\" >\n"
                              "   <div class=\"VLedOnMask\" id=\"V_6_OnMask\"></div>\n"
                              "   <div class=\"VLedOffMask\" id=\"V_6_OffMask\"></div>\n"
                              "   <div class=\"VLedValueHolder\" id=\"V_6_ValueHolder\">\n"
                              "   <input class=\"VLedValue\" id=\"V_6_Value\" type=\"text\" ></div>\n"
                              "   <div class=\"VControlOff\" id=\"V_6_Off\"></div>\n"
                              "   </div>\n");

    // Only a controllable LED takes typed values.
    const auto locked = meterExport (*led ("COMP_ID=\"6\" NON_CONTROLLABLE=\"TRUE\" THRESHOLD=\"-12\" REVERSE=\"TRUE\"", levelChild));
    EXPECT_TRUE (locked.html.contains ("   <input class=\"VLedValue\" id=\"V_6_Value\" type=\"text\" readonly></div>\n"));
    EXPECT_TRUE (locked.script.endsWith (",\nreverse:true, threshold:-12, ledColor:\"\"\n\n};\n")) << locked.script;
}

TEST_F (VControlMeterLedTest, ColoursStayInsideTheirScriptStrings)
{
    auto* light = led ("COMP_ID=\"6\" LED_COLOR=\"a&quot;b&lt;/script&gt;\"", levelChild);
    // Confirms that the raw quote and closing tag reached the field; otherwise the escaping checks
    // below would prove nothing.
    ASSERT_EQ (light->VgetLedColor(), "a\"b</script>");
    const auto lit = meterExport (*light).script;
    EXPECT_TRUE (lit.endsWith (", ledColor:\"a\\\"b\\u003C/script\\u003E\"\n\n};\n")) << lit;
    EXPECT_FALSE (lit.containsIgnoreCase ("</script"));

    auto* control = meter ("COMP_ID=\"5\" LED_COLOR=\"&quot;};alert(1)//\" LED_OFF_COLOR=\"x\\&quot;\"", levelChild);
    const auto bar = meterExport (*control).script;
    // The unlit colour is x, a backslash and a quote. Both special characters get their own
    // backslash, giving x\\\" in the script; escaping only the quote would let the existing
    // backslash cancel it and end the string early.
    EXPECT_TRUE (bar.endsWith (",\nobjLEDColor:\"\\\"};alert(1)//\", objLEDOffColor:\"x\\\\\\\"\"\n};\n")) << bar;
}

TEST_F (VControlMeterLedTest, AFailedCommonBlockLeavesTheEntryOpenAndMissingContextsWriteNothing)
{
    // A control without an object definition: the common block refuses.
    for (auto* control : { static_cast<VControlBaseComponent*> (meter ("COMP_ID=\"9\"", levelChild)),
                           static_cast<VControlBaseComponent*> (led ("COMP_ID=\"9\"", levelChild)) })
    {
        // Type ID 0 matches no definition, which makes the common block fail after the entry's
        // opening lines have been written.
        control->VsetObjectTypeID (0);
        const auto exported = meterExport (*control, 3);
        EXPECT_FALSE (exported.result);
        EXPECT_EQ (exported.index, 4) << "the index was taken";
        // The prefix stops inside objType because the loop covers both classes, whose names there
        // differ.
        EXPECT_TRUE (exported.script.startsWith ("G_objectList[3] =\n{\nobjType:\"")) << exported.script;
        EXPECT_TRUE (exported.script.endsWith ("objName:\"V_9\", \n")) << exported.script;
        // The markup comes after the common block, so a failure there leaves the HTML stream
        // untouched.
        EXPECT_EQ (exported.html, juce::String());

        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 1, index = 0;
        // These three calls leave out the index, the page and the script stream in turn. They
        // share the same streams, so a single size check afterwards covers them together.
        EXPECT_FALSE (control->VgenerateWebFiles (&html, &script, &pages, &page, nullptr));
        EXPECT_FALSE (control->VgenerateWebFiles (&html, &script, &pages, nullptr, &index));
        EXPECT_FALSE (control->VgenerateWebFiles (&html, nullptr, &pages, &page, &index));
        EXPECT_EQ (html.getDataSize() + script.getDataSize(), 0u);
        // The argument checks come before the index is taken, unlike the failed common block
        // above, which had already advanced it.
        EXPECT_EQ (index, 0);
    }
    // Each class reports the missing context under its own name, so both messages are needed to
    // show that both checks ran.
    EXPECT_TRUE (log->contains ("VControlMeterComponent::VgenerateWebFiles: missing file stream or page context! Abort!"));
    EXPECT_TRUE (log->contains ("VControlLedComponent::VgenerateWebFiles: missing file stream or page context! Abort!"));
}
