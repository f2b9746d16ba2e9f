/*
 * Tests the text box, the CTL text box and the CTL text editor of a panel. Objects are made fresh
 * or loaded from attribute text, then saved and cloned, to check which settings are written and
 * what a missing attribute means. The export tests pass the text box through the web writer and
 * compare its script and HTML exactly, while the two CTL kinds must succeed without writing
 * either. The cases share the helpers of the base fixture and keep no state between tests.
 */
#include "VPanelItemFixture.h"
#include "VWebPanelTestSupport.h"

#include "control/panel/VControlTextBoxComponent.h"

namespace
{
// Factory numbers of the three kinds; the templates below name the class each one has to produce.
constexpr int32_t textBoxKind = 116004;
constexpr int32_t ctlTextBoxKind = 116005;
constexpr int32_t ctlTextEditorKind = 116006;
} // namespace

// Adds nothing to the base fixture; it exists so that these tests run under a suite name of their
// own.
class VControlTextBoxComponentTest : public VPanelItemFixture
{
};

//==============================================================================
// Model object and XML

TEST_F (VControlTextBoxComponentTest, NewEditorSavesLoadFileButAnElementWithoutItReadsOff)
{
    auto* created = create<VControlCTLTextEditorComponent> (ctlTextEditorKind);
    ASSERT_NE (created, nullptr);
    // A new editor starts with the flag on, whereas loading an element that lacks LOAD_FILE turns
    // it off. Loading therefore has to assign the flag even when the attribute is absent; skipping
    // it would leave the starting value in place.
    EXPECT_TRUE (created->VgetLoadFile());
    EXPECT_EQ (created->VgetWidth(), 60);
    EXPECT_EQ (ownAttributes (*created), " LOAD_FILE=\"TRUE\"");

    EXPECT_TRUE (load<VControlCTLTextEditorComponent> (ctlTextEditorKind, "LOAD_FILE=\"TRUE\"")->VgetLoadFile());
    auto* without = load<VControlCTLTextEditorComponent> (ctlTextEditorKind, "");
    EXPECT_FALSE (without->VgetLoadFile());
    // The off state is saved by leaving the attribute out, which reads back as off.
    EXPECT_EQ (ownAttributes (*without), juce::String());

    auto* copy = create<VControlCTLTextEditorComponent> (ctlTextEditorKind);
    created->VobjectClone (copy, true);
    EXPECT_TRUE (copy->VgetLoadFile());
    // The telling half of the pair: a new editor already has the flag on, so the first clone would
    // look right even if nothing were copied. This one has to turn it off.
    without->VobjectClone (copy, true);
    EXPECT_FALSE (copy->VgetLoadFile());
}

TEST_F (VControlTextBoxComponentTest, CTLBoxWritesItsSettingsWhenTheyDifferAndALimitOfZeroToo)
{
    auto* fresh = create<VControlCTLTextBoxComponent> (ctlTextBoxKind);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->VgetWidth(), 100);
    EXPECT_EQ (fresh->VgetHeight(), 30);
    EXPECT_FALSE (fresh->VisProxiesReady());
    // -1 is the starting value and is not saved. A limit of 0 is a setting of its own and must be
    // written, so the writer cannot treat 0 as unset.
    EXPECT_EQ (fresh->VgetMaxAsciiLength(), -1);
    EXPECT_EQ (ownAttributes (*fresh), juce::String());

    struct Case { const char* attributes; const char* written; };
    // Each entry pairs the attributes read with the text expected back. An empty second text means
    // the values equal the defaults, so nothing is written.
    const Case cases[] = {
        { "MAX_ASCII=\"0\"", " MAX_ASCII=\"0\"" },
        { "MAX_ASCII=\"-1\"", "" },
        { "TEXT_VT=\"5\" HEX_CONV=\"1\" MAX_ASCII=\"16\"", " TEXT_VT=\"5\" HEX_CONV=\"1\" MAX_ASCII=\"16\"" },
        { "TEXT_VT=\"0\" HEX_CONV=\"0\"", "" },
    };
    for (const auto& c : cases)
    {
        auto* box = load<VControlCTLTextBoxComponent> (ctlTextBoxKind, c.attributes);
        EXPECT_EQ (ownAttributes (*box), c.written) << c.attributes;
        auto* copy = create<VControlCTLTextBoxComponent> (ctlTextBoxKind);
        box->VobjectClone (copy, true);
        // Comparing the saved text of the clone covers all three settings at once.
        EXPECT_EQ (ownAttributes (*copy), c.written) << c.attributes;
    }

    // A clone into another kind keeps the base's part and says why the rest is not copied.
    auto* other = create<VControlCTLTextEditorComponent> (ctlTextEditorKind);
    // The two classes share a base but not these settings. The mismatch shows up in the log and
    // not as a failure the caller could test.
    load<VControlCTLTextBoxComponent> (ctlTextBoxKind, "TEXT_VT=\"3\"")->VobjectClone (other, true);
    EXPECT_TRUE (log->contains ("VControlCTLTextBoxComponent::VobjectClone: Invalid object type!"));
}

//==============================================================================
// Web panel export

TEST_F (VControlTextBoxComponentTest, TextBoxEntryIsTypedAndNamedAndItsHtmlIsTheLedsElements)
{
    auto* box = load<VControlTextBoxComponent> (textBoxKind, "COMP_ID=\"9\"", child (1));
    ASSERT_NE (box, nullptr);
    box->VsetObjectTypeID (moduleType);
    juce::MemoryOutputStream commonHtml, common;
    // Written once on its own so that the comparison below covers just what the text box puts
    // around the block.
    ASSERT_TRUE (box->VwriteWebCommonBlock (&commonHtml, &common));

    const auto exported = exportItem (*box);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"TextBox\", objName:\"V_9\", \n" + common.toString() + "\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Text Box -->\n"
                              "   <div class=\"VLedObject\" id=\"V_9_Obj\" >\n"
                              "   <div class=\"VLedOnMask\" id=\"V_9_OnMask\"></div>\n"
                              "   <div class=\"VLedOffMask\" id=\"V_9_OffMask\"></div>\n"
                              "   <div class=\"VLedValueHolder\" id=\"V_9_ValueHolder\">\n"
                              "   <input class=\"VLedValue\" id=\"V_9_Value\" type=\"text\" ></div>\n"
                              "   <div class=\"VControlOff\" id=\"V_9_Off\"></div>\n"
                              "   </div>\n");

    // The page scripts are checked in a browser against this same form.
    const auto& drawn = VWebPanelTest::kind ("TextBox");
    EXPECT_EQ (exported.html, drawn.html.joinIntoString ("\n").replace ("{n}", "9") + "\n");
    // The template has to agree with the entry above, which has a name and nothing between the
    // common block and the closing brace.
    EXPECT_TRUE (drawn.named && drawn.trailing.isEmpty());

    auto* shown = load<VControlTextBoxComponent> (textBoxKind, "COMP_ID=\"9\" NON_CONTROLLABLE=\"TRUE\"", child (1));
    shown->VsetObjectTypeID (moduleType);
    // A box that cannot be controlled still uses the input element, but marked readonly so that
    // the page merely displays the value.
    EXPECT_TRUE (exportItem (*shown).html.contains ("type=\"text\" readonly></div>\n"));

    // Without an object definition the common block fails: nothing after the entry's head.
    auto* bare = load<VControlTextBoxComponent> (textBoxKind, "COMP_ID=\"9\"", child (1));
    // VsetObjectTypeID is left out here, unlike for the boxes above; the parameter is present, so
    // the missing definition is what fails.
    const auto failed = exportItem (*bare);
    EXPECT_FALSE (failed.result);
    // The head goes out before the common block is tried, so a failed export leaves an unfinished
    // entry in the script. The caller has to look at the result before using the stream.
    EXPECT_EQ (failed.script, "G_objectList[0] =\n{\nobjType:\"TextBox\", objName:\"V_9\", \n");
    EXPECT_EQ (failed.html, juce::String());
}

TEST_F (VControlTextBoxComponentTest, TextEditorAndCTLBoxAddNoEntryButListTheirParameters)
{
    // Both kinds go through the same base class pointer, as their export is reached by a virtual
    // call.
    for (auto kind : { ctlTextBoxKind, ctlTextEditorKind })
    {
        auto* item = load<VControlBaseComponent> (kind, "COMP_ID=\"4\"", child (1));
        item->VsetObjectTypeID (moduleType);
        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 2, index = 0;
        EXPECT_TRUE (item->VgenerateWebFiles (&html, &script, &pages, &page, &index)) << kind;
        // The sizes are unsigned, so a sum of 0 means that both streams are empty.
        EXPECT_EQ (script.getDataSize() + html.getDataSize(), 0u) << kind;
        // The index counts entries of the object list. Moving it without writing an entry would
        // leave a gap in the numbering.
        EXPECT_EQ (index, 0) << kind;
        // The map started empty, so its one entry comes from this call: the parameter is
        // registered for the page although nothing is drawn.
        EXPECT_EQ (pages.size(), 1u) << kind;
    }
}
