/*
 * Exercises the panel's button control from creation through XML loading, saving, cloning,
 * property edits, picture loading and web export, comparing exact attribute and script text. Each
 * test starts from the fixture, which puts one DSP module definition into the process-wide
 * definition library and captures the log. Buttons come from the object factory through load() or
 * loadExportable() and are mostly judged by what buttonAttributes(), buttonRows() or
 * exportButton() get back from them. Definition library, proxy manager and processor pool are
 * shared singletons, so the fixture clears them around each test. Many expectations depend on
 * earlier steps on the same button, so the order of statements within a test matters.
 */
#include "VControlPanelTestSupport.h"
#include "support/VTestFiles.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VControlButtonComponent.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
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
// Must equal the ID attribute of the DEFINITION parsed in SetUp(), because loading that definition
// returns its ID and SetUp() asserts on it. loadExportable() gives the same number to a button as
// its object type.
constexpr int32_t buttonModuleType = 66402;
// The kind number handed to the object factory. It selects the class that gets built, unlike
// buttonModuleType, which names the DSP module the button works on.
constexpr int32_t buttonKindID = 112005;

/** A `DSP_CONTROL` child naming a parameter of the button test module on device 77. */
juce::String buttonChild (int parameter)
{
    return "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelButton\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\""
         + juce::String (parameter) + "\"/>";
}

// The terminating zero is left out, so "AB" gives a block of exactly two bytes, which matches the
// count in the saved form "2.AID".
juce::MemoryBlock buttonBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// Fills the property table from the control and returns the indices of the rows that are present,
// in ascending order. The table stays filled, so a caller can go on to look at single entries, but
// the next call wipes them.
juce::Array<int> buttonRows (VControlBaseComponent& control, VObjectPropertyTable& table, bool allowEdit = true)
{
    // One table serves several buttons in a test; without clearing it, rows of the previous button
    // would still count as present.
    table.VclearAll();
    EXPECT_TRUE (control.VfillObjectProperties (table, allowEdit, true));
    juce::Array<int> rows;
    for (int n = 0; n < VObjectPropertyTable::numProperties; ++n)
        if (table.VgetEntry (n).VisPresent())
            rows.add (n);
    return rows;
}
} // namespace

/**
    A fresh data folder, the log captured and a DSP module "PanelButton" in the
    library: 1 Mute (0 to 1, labelled "Off" and "On"), 2 Level (0 to 1000 with one
    decimal, no labels).
*/
class VControlButtonComponentTest : public VTempDataFolder
{
protected:
    // Runs the base set-up first, then replaces whatever the shared library held with the single
    // test module. The ASSERT lines abandon the set-up on a failure, so the parsed element is not
    // used when it is null.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66402\" NAME=\"PanelButton\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\""
            " MAP_STR=\"TRUE\" STR_0=\"Off\" STR_1=\"On\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1000\" D_STEP=\"1\" PRECISION=\"1\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the ID of the definition, 66402 here, so this line also proves that the
        // XML was accepted.
        ASSERT_EQ (definition->VloadXML (element.get()), buttonModuleType);
        // The library takes over ownership of the definition; the local pointer is empty
        // afterwards.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));
    }

    void TearDown() override
    {
        // The buttons go first, while the pool, the proxy manager and the library still exist,
        // since a button loaded with a DSP_CONTROL child refers to a module and its definition.
        // The log capture is released after them, so messages from these steps still land in it,
        // and the base class comes last.
        buttons.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A button made by the factory and loaded from a `COMPONENT` element. */
    VControlButtonComponent* load (const juce::String& attributes, const juce::String& children = {})
    {
        // The factory result is held by a unique_ptr until the cast has succeeded, so an object of
        // the wrong class is still destroyed on the early return.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (buttonKindID, nullptr, nullptr));
        auto* button = dynamic_cast<VControlButtonComponent*> (object.get());
        EXPECT_NE (button, nullptr) << "the factory builds a button for the palette's button";
        if (button == nullptr)
            return nullptr;
        // Ownership passes from the unique_ptr to the fixture's array. The returned pointer is
        // therefore borrowed and stays valid until TearDown() clears the array.
        object.release();
        buttons.add (button);
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr) << attributes;
        EXPECT_TRUE (button->VloadXML (*element)) << attributes;
        return button;
    }

    /** The attributes the button writes after the base's. */
    static juce::String buttonAttributes (VControlButtonComponent& button, void* contextB = nullptr)
    {
        // Saves the button twice, once in full and once through the base class alone, and cuts the
        // base part off the front. This works only while the button writes the base attributes
        // first, which the startsWith check confirms. The result begins with a space, as each
        // attribute brings its own.
        juce::MemoryOutputStream all, base;
        EXPECT_TRUE (button.VsaveXMLAttribute (all, nullptr, contextB));
        EXPECT_TRUE (button.VControlBaseComponent::VsaveXMLAttribute (base, nullptr, contextB));
        EXPECT_TRUE (all.toString().startsWith (base.toString()));
        return all.toString().substring (base.toString().length());
    }

    /** A file of `size` bytes in the test's configuration root. */
    juce::File pictureFile (const juce::String& name, size_t size)
    {
        auto file = configRoot().getChildFile (name);
        // The block is filled with zeros. The file is not a real picture, so tests using it can
        // check sizes and loading but no image decoding.
        juce::MemoryBlock bytes (size, true);
        EXPECT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize()));
        return file;
    }

    /** What one web export wrote. */
    struct Export
    {
        bool result = false;
        juce::String script, html;
    };

    // Runs one export into memory streams, starting at page 1 and object index 0; the index
    // appears in the script as "G_objectList[0]". Both texts are returned even when the export
    // fails, so a test can see how far it got.
    static Export exportButton (VControlButtonComponent& button)
    {
        Export out;
        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 1, index = 0;
        out.result = button.VgenerateWebFiles (&html, &script, &pages, &page, &index);
        out.script = script.toString();
        out.html = html.toString();
        return out;
    }

    // COMP_ID 7 gives the exported names their "V_7" prefix. The object type is set by hand
    // because loading the XML alone leaves the button in a state where the common block, and with
    // it the export, fails, as AFailedCommonBlockStopsTheExport shows.
    VControlButtonComponent* loadExportable (const juce::String& attributes, const juce::String& children = {})
    {
        auto* button = load ("COMP_ID=\"7\" " + attributes, children);
        button->VsetObjectTypeID (buttonModuleType);
        return button;
    }

    std::unique_ptr<VLogCapture> log;
    // Owns the buttons made by load(), so several can live side by side in a test, for example as
    // source and target of a clone.
    juce::OwnedArray<VControlButtonComponent> buttons;
};

//==============================================================================
// Model object and XML

TEST_F (VControlButtonComponentTest, NewButtonIsAPushButtonThatAlwaysSends)
{
    // The object is made directly rather than through load(), because reading even an empty
    // element could hide a wrong initial value.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (buttonKindID, nullptr, nullptr));
    auto* button = dynamic_cast<VControlButtonComponent*> (object.get());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->VgetButtonType(), VControlButtonComponent::actionButton);
    EXPECT_EQ (button->VgetForceValueSend(), 1);
    EXPECT_FALSE (button->VisProxiesReady());
    EXPECT_EQ (button->VgetMinHoldTime(), 50);
    EXPECT_EQ (button->VgetWidth(), 60);
    EXPECT_EQ (button->VgetHeight(), 40);
}

// Covers two fallbacks for files that lack the newer attributes: NAME supplies the texts, and
// DEF_NAME supplies the type when BUTTON_TYPE is absent.
TEST_F (VControlButtonComponentTest, OldFilesGiveTheLabelsThroughNameAndTheTypeThroughTheDefinitionName)
{
    auto* old = load ("NAME=\"Mute\"");
    EXPECT_EQ (old->VgetButtonText(), "Mute");
    EXPECT_EQ (old->VgetButtonOnText(), "Mute");
    EXPECT_EQ (buttonAttributes (*old), " BUTTON_TEXT=\"Mute\" BUTTON_ON_TEXT=\"Mute\"");
    // One text attribute is enough to switch the fallback off. The on text stays empty here and is
    // left out of the output, instead of becoming "Mute".
    EXPECT_EQ (buttonAttributes (*load ("NAME=\"Mute\" BUTTON_TEXT=\"Off\"")), " BUTTON_TEXT=\"Off\"") << "NAME only stands in for both";

    struct Case { const char* attributes; int type; };
    // The spelling of DEF_NAME counts: "ActionColourButton" gives 2, while "ActionColorButton" is
    // not recognised and gives 0. In the last case BUTTON_TYPE wins, so the result is 5 although
    // DEF_NAME names another button.
    const Case cases[] = {
        { "DEF_NAME=\"ActionColourButton\"", 2 },
        { "DEF_NAME=\"ActionColorButton\"", 0 },
        { "DEF_NAME=\"ToggleButton\"", 4 },
        { "DEF_NAME=\"ToggleRoundButton\"", 6 },
        { "BUTTON_TYPE=\"9\"", 9 },
        { "BUTTON_TYPE=\"5\" DEF_NAME=\"ActionButton\"", 5 },
    };
    for (const auto& c : cases)
    {
        auto* button = load (c.attributes);
        EXPECT_EQ (button->VgetButtonType(), c.type) << c.attributes;
        // Reading never clears the send policy a new button starts with.
        EXPECT_EQ (button->VgetForceValueSend(), 1) << c.attributes;
    }

    // A toggle chosen in the property display sends only changes; reading a push
    // button into it sends every press again, reading a toggle leaves it as it is.
    auto* chosen = load ("");
    // Row 88 is the button type. Unlike reading the toggle types above from XML, choosing type 4
    // here does lower the send policy to 0, which sets up the two reloads that follow.
    ASSERT_TRUE (chosen->VupdateObjectProperty (88, 4));
    EXPECT_EQ (chosen->VgetForceValueSend(), 0);
    auto toggleElement = juce::parseXML ("<COMPONENT BUTTON_TYPE=\"5\"/>");
    ASSERT_TRUE (chosen->VloadXML (*toggleElement));
    EXPECT_EQ (chosen->VgetForceValueSend(), 0);
    auto pushElement = juce::parseXML ("<COMPONENT DEF_NAME=\"ActionColourButton\"/>");
    ASSERT_TRUE (chosen->VloadXML (*pushElement));
    EXPECT_EQ (chosen->VgetButtonType(), 2);
    EXPECT_EQ (chosen->VgetForceValueSend(), 1);
    // Type 2 exports under a toggle name although it is a push button. The numbers 0 and 14 lie
    // just outside the types 1 to 13 and give an empty name.
    EXPECT_EQ (VControlButtonComponent::VgetWebObjectType (2), "ToggleColorButton");
    EXPECT_EQ (VControlButtonComponent::VgetWebObjectType (0), juce::String());
    EXPECT_EQ (VControlButtonComponent::VgetWebObjectType (14), juce::String());
}

// Saves the same button with and without the definition name context, reads the result back, and
// then lets the output stream fail at each write in turn.
TEST_F (VControlButtonComponentTest, NamesAreWrittenOnlyWithTheDefinitionNameContextAndEscaped)
{
    auto* button = load ("BUTTON_TYPE=\"4\" BUTTON_TEXT=\"a&lt;b\" BUTTON_ON_TEXT=\"say &quot;on&quot;\" DEF_NAME=\"Tog&amp;gle\" REVERSE=\"TRUE\"");
    // DEF_NAME was read from the element, yet neither it nor NAME shows up without the context.
    // The parser has already turned the entities into plain characters, so the escapes seen here
    // were made again while saving.
    EXPECT_EQ (buttonAttributes (*button), " BUTTON_TEXT=\"a&lt;b\" BUTTON_ON_TEXT=\"say &quot;on&quot;\" BUTTON_TYPE=\"4\" REVERSE=\"TRUE\"");
    // The context pointer adds two attributes: NAME, which repeats the on text for this button,
    // and DEF_NAME at the very end.
    const auto saved = buttonAttributes (*button, VControlBaseComponent::VdefinitionNameContext());
    EXPECT_EQ (saved, " BUTTON_TEXT=\"a&lt;b\" BUTTON_ON_TEXT=\"say &quot;on&quot;\" BUTTON_TYPE=\"4\" NAME=\"say &quot;on&quot;\" REVERSE=\"TRUE\""
                      " DEF_NAME=\"Tog&amp;gle\"");
    auto* again = load (saved.trim());
    EXPECT_EQ (again->VgetButtonOnText(), "say \"on\"");
    EXPECT_EQ (again->VgetDefinitionName(), "Tog&gle");

    // The first stream is there to count how many writes a full save asks for. Each following
    // round accepts one write more before failing, so with five writes the rounds would accept 0
    // to 4. A save that ignored the result of any one write would return true in one of them.
    VFailingOutputStream counting;
    ASSERT_TRUE (button->VsaveXMLAttribute (counting, nullptr, VControlBaseComponent::VdefinitionNameContext()));
    for (int accepted = 0; accepted < counting.VgetWritesAsked(); ++accepted)
    {
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (button->VsaveXMLAttribute (failing, nullptr, VControlBaseComponent::VdefinitionNameContext())) << accepted;
    }
}

// The hold time has a floor of 50, which is also the value of a new button, so 50 is not written
// to the file. A repeat time of 0 is left out in the same way.
TEST_F (VControlButtonComponentTest, HoldTimeIsWrittenAboveItsMinimumAndEditsAreRaisedToIt)
{
    EXPECT_EQ (buttonAttributes (*load ("BUTTON_TYPE=\"11\" BUTTON_MIN_HOLD_TIME=\"50\" BUTTON_REPEAT_TIME=\"0\"")), " BUTTON_TYPE=\"11\"");
    auto* button = load ("BUTTON_TYPE=\"11\" BUTTON_MIN_HOLD_TIME=\"80\" BUTTON_REPEAT_TIME=\"150\"");
    EXPECT_EQ (buttonAttributes (*button), " BUTTON_TYPE=\"11\" BUTTON_MIN_HOLD_TIME=\"80\" BUTTON_REPEAT_TIME=\"150\"");

    // Row 176 is the hold time. The 20 is raised to 50, and since the button held 80 this is a
    // real change and returns true. The next edit, 10, also becomes 50 but changes nothing and
    // returns false.
    EXPECT_TRUE (button->VupdateObjectProperty (176, 20));
    EXPECT_EQ (button->VgetMinHoldTime(), 50);
    EXPECT_FALSE (button->VupdateObjectProperty (176, 10)) << "raised to the same 50";
    // Row 177 is the repeat time. Going from 150 to 0 removes the last attribute besides the type.
    EXPECT_TRUE (button->VupdateObjectProperty (177, 0));
    EXPECT_EQ (buttonAttributes (*button), " BUTTON_TYPE=\"11\"");
}

TEST_F (VControlButtonComponentTest, CloneCopiesEverythingButTheDefinitionName)
{
    auto* button = load ("BUTTON_TYPE=\"8\" BUTTON_TEXT=\"a\" BUTTON_ON_TEXT=\"b\" BUTTON_OFF_COLOR=\"Red\" BUTTON_IMG_NAME=\"x.png\""
                         " BUTTON_ON_IMG_NAME=\"y.png\" BUTTON_IMG_DATA=\"2.AID\" IMG_SYS=\"TRUE\" REVERSE=\"TRUE\" BUTTON_REPEAT_TIME=\"9\""
                         " DEF_NAME=\"ToggleButton\"");
    // An edit of row 80 replaces the on image name "y.png" and also marks it as pending, a state
    // that the XML does not set. The clone must carry that mark along with the name.
    button->VupdateObjectProperty (80, "z.png");
    auto* copy = load ("");
    button->VobjectClone (copy, true);
    EXPECT_EQ (copy->VgetButtonType(), 8);
    EXPECT_EQ (copy->VgetButtonText(), "a");
    EXPECT_EQ (copy->VgetButtonOnText(), "b");
    EXPECT_EQ (copy->VgetOffColor(), "Red");
    EXPECT_EQ (copy->VgetOffImageName(), "x.png");
    EXPECT_EQ (copy->VgetOnImageName(), "z.png");
    // The loaded text "2.AID" is JUCE's own base64 form: the byte count, a dot, then the
    // characters. It decodes to the two bytes "AB".
    EXPECT_EQ (copy->VgetOffImageData(), buttonBytes ("AB"));
    EXPECT_TRUE (copy->VisOffImagePanelImage());
    // The element has IMG_SYS but no ON_IMG_SYS, so the two marks differ. A clone that copied one
    // flag into both would fail here.
    EXPECT_FALSE (copy->VisOnImagePanelImage());
    EXPECT_TRUE (copy->VisOnImagePending());
    EXPECT_TRUE (copy->VisReverse());
    EXPECT_EQ (copy->VgetRepeatTime(), 9);
    // The source was loaded with "ToggleButton" as its definition name, so the empty string shows
    // that cloning leaves this field alone.
    EXPECT_EQ (copy->VgetDefinitionName(), juce::String());

    // A button without pictures copies its empty blocks over pictures the target had.
    auto* plain = load ("BUTTON_TYPE=\"8\"");
    plain->VobjectClone (copy, true);
    EXPECT_TRUE (copy->VgetOffImageData().isEmpty());
    EXPECT_TRUE (copy->VgetOnImageData().isEmpty());

    // A plain base control is no valid target for a button's settings. The clone reports this
    // through the log, which is why the fixture captures it.
    VControlBaseComponent other;
    other.VobjectInitialize();
    button->VobjectClone (&other, true);
    EXPECT_TRUE (log->contains ("VControlButtonComponent::VobjectClone: Invalid object type!"));
}

//==============================================================================
// Properties

TEST_F (VControlButtonComponentTest, RowsFollowTheButtonType)
{
    struct Case { int type; juce::Array<int> present; juce::Array<int> absent; };
    // Rows in neither list are not checked, so a case states only what matters for its type. These
    // buttons have no DSP_CONTROL child and therefore no labels, which is why the action value
    // shows up as row 26 (typed) and not as row 27 (chosen).
    const Case cases[] = {
        { 1, { 88, 79, 32, 26 }, { 7, 78, 80, 81, 82, 176, 177 } },
        { 2, { 7, 79, 26 }, { 78, 82 } },
        { 4, { 78, 79, 32 }, { 7, 26, 27, 82 } },
        { 5, { 7, 78, 79, 82 }, { 26 } },
        { 7, { 81, 26 }, { 78, 79, 80 } },
        { 8, { 80, 81 }, { 78, 79, 26 } },
        { 11, { 78, 79, 82, 176, 177 }, { 26, 80 } },
        { 12, { 80, 81, 176, 177 }, { 78, 79, 82 } },
        { 13, { 78, 79, 82, 176 }, {} },
    };
    VObjectPropertyTable table;
    for (const auto& c : cases)
    {
        const auto rows = buttonRows (*load ("BUTTON_TYPE=\"" + juce::String (c.type) + "\""), table);
        for (int row : c.present)
            EXPECT_TRUE (rows.contains (row)) << c.type << " row " << row;
        for (int row : c.absent)
            EXPECT_FALSE (rows.contains (row)) << c.type << " row " << row;
    }
    // With editing disallowed the rows are still present but marked read-only. The row list is
    // ignored here because the table itself is inspected.
    buttonRows (*load ("BUTTON_TYPE=\"2\""), table, false);
    EXPECT_TRUE (table.VgetEntry (88).VisReadOnly());
    EXPECT_TRUE (table.VgetEntry (79).VisReadOnly());
}

// Parameter 1 has labels and gets the choice row 27; parameter 2 has none and gets the text row
// 26. The two rows exclude each other.
TEST_F (VControlButtonComponentTest, ActionValueIsChosenAmongTheLabelsOrTyped)
{
    auto* labelled = load ("BUTTON_TYPE=\"1\" VALUE=\"0\"", buttonChild (1));
    VObjectPropertyTable table;
    const auto rows = buttonRows (*labelled, table);
    ASSERT_TRUE (rows.contains (27));
    EXPECT_FALSE (rows.contains (26));
    EXPECT_EQ (table.VgetEntry (27).VgetChoiceTexts(), (juce::StringArray { "Off", "On" }));
    // Choice numbers start at 1, while the stored action value is the module's own value. Choosing
    // "On" is choice 2 but stores 1, as the fixed value below shows.
    EXPECT_EQ (table.VgetEntry (27).VgetChoiceValues(), (juce::Array<int32_t> { 1, 2 }));
    EXPECT_EQ (table.VgetEntry (27).VgetValue().toString(), "Off");
    EXPECT_TRUE (labelled->VupdateObjectProperty (27, "On"));
    EXPECT_EQ (labelled->VgetFixedValue(), 1);
    // Repeating the current label changes nothing and returns false, and so does "Loud", which is
    // not among the labels.
    EXPECT_FALSE (labelled->VupdateObjectProperty (27, "On"));
    EXPECT_FALSE (labelled->VupdateObjectProperty (27, "Loud"));

    auto* typed = load ("BUTTON_TYPE=\"1\" VALUE=\"5\"", buttonChild (2));
    buttonRows (*typed, table);
    // Level has one decimal, so the stored integer 5 is shown as 0.5. The way back multiplies by
    // ten: typing 2.5 stores 25. Text that is no number is refused.
    EXPECT_EQ (table.VgetEntry (26).VgetValue().toString(), "0.5");
    EXPECT_FALSE (typed->VupdateObjectProperty (26, "half"));
    EXPECT_TRUE (typed->VupdateObjectProperty (26, "2.5"));
    EXPECT_EQ (typed->VgetFixedValue(), 25);
}

// Walks one button through push, toggle, momentary and back to push. Each step starts from the
// state the previous one left behind, so the steps cannot be reordered.
TEST_F (VControlButtonComponentTest, TypeChangesResetTheActionValueAndTheSendPolicy)
{
    auto* button = load ("BUTTON_TYPE=\"1\" VALUE=\"1\" MIN=\"0\" MAX=\"1\" STEP=\"1\"", buttonChild (1));

    // Push to toggle: no action value, only changes are sent.
    EXPECT_TRUE (button->VupdateObjectProperty (88, 4));
    // A toggle has no single value to send, and -1 stands for "none". The exported script uses the
    // same -1 for a push button without a value.
    EXPECT_EQ (button->VgetFixedValue(), -1);
    EXPECT_EQ (button->VgetForceValueSend(), 0);
    EXPECT_EQ (button->VgetMaxValue(), 1) << "the own range stays";
    // Toggle to momentary stays two-state.
    EXPECT_TRUE (button->VupdateObjectProperty (88, 11));
    EXPECT_EQ (button->VgetForceValueSend(), 0);
    // Two-state to push: the action value is the effective minimum, the own range forgotten.
    EXPECT_TRUE (button->VupdateObjectProperty (88, 2));
    EXPECT_EQ (button->VgetFixedValue(), 0);
    EXPECT_EQ (button->VgetForceValueSend(), 1);
    // The button was loaded with its own range of 0 to 1 and step 1. After the change all three
    // are back at their "not set" markers; the step shares its marker with the maximum.
    EXPECT_EQ (button->VgetMaxValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_EQ (button->VgetMinValue(), VControlBaseComponent::notSetMinimum);
    EXPECT_EQ (button->VgetStepValue(), VControlBaseComponent::notSetMaximum);
    EXPECT_TRUE (button->VisModified());

    // The current type and numbers outside 1 to 13 are all refused with false.
    EXPECT_FALSE (button->VupdateObjectProperty (88, 2)) << "the same type";
    EXPECT_FALSE (button->VupdateObjectProperty (88, 14));
    EXPECT_FALSE (button->VupdateObjectProperty (88, 0));
}

// For these rows an edit counts as a change even if the value is the same, which is why 32 and 78
// appear twice in the list. This differs from the type, hold time and action value rows, which
// return false on a repeat.
TEST_F (VControlButtonComponentTest, TextEditsAlwaysChangeAndDefaultIsNoColour)
{
    auto* button = load ("BUTTON_TYPE=\"5\" BUTTON_OFF_COLOR=\"Red\"");
    struct Case { int row; juce::var value; };
    const Case cases[] = { { 32, true }, { 32, true }, { 78, "On" }, { 78, "On" }, { 79, "Off" }, { 82, "DEFAULT" } };
    for (const auto& c : cases)
    {
        // The flag is reset before each edit; otherwise the first edit would leave it set and the
        // later checks would prove nothing.
        button->VsetModified (false);
        EXPECT_TRUE (button->VupdateObjectProperty (c.row, c.value)) << c.row;
        EXPECT_TRUE (button->VisModified()) << c.row;
    }
    // "DEFAULT" is stored as an empty string, so the "Red" from the file is gone and the saved
    // text has no BUTTON_OFF_COLOR.
    EXPECT_EQ (button->VgetOffColor(), juce::String());
    EXPECT_EQ (buttonAttributes (*button), " BUTTON_TEXT=\"Off\" BUTTON_ON_TEXT=\"On\" BUTTON_TYPE=\"5\" REVERSE=\"TRUE\"");
    EXPECT_FALSE (button->VupdateObjectProperty (199, 1));
}

//==============================================================================
// Pictures

TEST_F (VControlButtonComponentTest, PictureFilesUpToTwoMebibytesLoad)
{
    auto* button = load ("BUTTON_TYPE=\"7\"");
    juce::String message;
    // 2097152 is 2 x 1024 x 1024, the largest size accepted. The second file is one byte longer
    // and must be refused, which pins the limit from both sides.
    const auto exact = pictureFile ("exact.png", 2097152);
    EXPECT_TRUE (button->VloadOffImageFile (exact.getFullPathName(), message)) << message;
    EXPECT_EQ (button->VgetOffImageData().getSize(), 2097152u);

    const auto over = pictureFile ("over.png", 2097153);
    EXPECT_FALSE (button->VloadOnImageFile (over.getFullPathName(), message));
    EXPECT_EQ (message, "Image File larger than 2M image size limit, size =2097153");
    EXPECT_TRUE (button->VgetOnImageData().isEmpty()) << "a refused file leaves the old bytes";

    EXPECT_FALSE (button->VloadOffImageFile (configRoot().getChildFile ("absent.png").getFullPathName(), message));
    EXPECT_TRUE (message.startsWith ("Image File Not Found:")) << message;
    // The missing file leaves the picture loaded earlier in place, so a failed load does not cost
    // the user the current image.
    EXPECT_EQ (button->VgetOffImageData().getSize(), 2097152u);

    auto* unnamed = load ("BUTTON_TYPE=\"7\"");
    EXPECT_FALSE (unnamed->VloadOffImage (message));
    EXPECT_EQ (message, "No image name specified. Please retry.");
}

TEST_F (VControlButtonComponentTest, PictureBytesSaveInTheMemoryBlockFormAndUntrustedTextKeepsTheOldBytes)
{
    auto* button = load ("BUTTON_TYPE=\"8\" BUTTON_IMG_NAME=\"off.png\" BUTTON_ON_IMG_NAME=\"on.png\"");
    // Sets the bytes directly without any file, so the test covers saving and reading back alone.
    button->VsetOffImageData (buttonBytes ("AB"));
    button->VsetOnImageData (buttonBytes ("C"));
    const auto saved = buttonAttributes (*button);
    EXPECT_TRUE (saved.contains (" BUTTON_IMG_DATA=\"2.AID\"")) << saved;
    EXPECT_TRUE (saved.contains (" BUTTON_ON_IMG_DATA=\"" + buttonBytes ("C").toBase64Encoding() + "\"")) << saved;

    auto* again = load (saved.trim());
    EXPECT_EQ (again->VgetOffImageData(), buttonBytes ("AB"));
    EXPECT_EQ (again->VgetOnImageData(), buttonBytes ("C"));

    // JUCE's own decoder would allocate whatever the count says, even a negative one.
    for (const char* hostile : { "-1.AB", "99999999999999.AB", "4.AB", "AB", "" })
    {
        // The values cover a negative count, a huge count, a count of 4 with too few characters to
        // fill it, a missing dot and an empty text. For instance, "4.AB" promises 32 bits but its
        // two characters hold 12.
        auto element = juce::parseXML (juce::String ("<COMPONENT BUTTON_TYPE=\"8\" BUTTON_IMG_DATA=\"") + hostile + "\"/>");
        ASSERT_NE (element, nullptr);
        // Loading still succeeds: a bad picture text costs the picture, not the whole button. The
        // old bytes "AB" must survive each round, since the same button is used throughout.
        EXPECT_TRUE (again->VloadXML (*element)) << hostile;
        EXPECT_EQ (again->VgetOffImageData(), buttonBytes ("AB")) << hostile;
    }
    EXPECT_TRUE (log->contains ("VControlButtonComponent->VloadXMLAttribute: BUTTON_IMG_DATA refused"));

    // Only image types keep pictures in the file.
    button->VsetButtonType (4);
    EXPECT_FALSE (buttonAttributes (*button).contains ("IMG"));
    button->VsetButtonType (7);
    // The off bytes come back into the output after the change from type 4 to 7, so changing the
    // type hides pictures from the file without dropping them. Type 7 has one picture, so the on
    // image stays out even though its bytes are still held.
    const auto single = buttonAttributes (*button);
    EXPECT_TRUE (single.contains (" BUTTON_IMG_DATA=\"2.AID\"")) << single;
    EXPECT_FALSE (single.contains (" BUTTON_ON_IMG")) << single;
}

TEST_F (VControlButtonComponentTest, EmbeddedPicturesAreNotStoredButAConvertedNameIs)
{
    // Makes a resource named "a_png" available; the object must stay in scope as long as the names
    // are looked up.
    VUtility::VScopedTestResource resource ("a_png", "picture");
    juce::String message;

    // "a.png" is found as the resource "a_png", yet its name is not a resource name.
    auto* converted = load ("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"a.png\"");
    ASSERT_TRUE (converted->VloadOffImage (message)) << message;
    EXPECT_EQ (converted->VgetOffImageData(), buttonBytes ("picture"));
    EXPECT_TRUE (buttonAttributes (*converted).contains (" BUTTON_IMG_DATA=\"")) << buttonAttributes (*converted);

    auto* named = load ("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"a_png\"");
    ASSERT_TRUE (named->VloadOffImage (message)) << message;
    // The name is itself a resource name, so it is enough to find the picture again and the bytes
    // are left out of the file.
    EXPECT_EQ (buttonAttributes (*named), " BUTTON_IMG_NAME=\"a_png\" BUTTON_TYPE=\"7\"");
}

// A name read from XML may be looked up in the data folder but not followed as a path; a path
// typed into the property row may be. The pending mark is what tells the two apart.
TEST_F (VControlButtonComponentTest, ANameFromAFileNeverReadsAPathOfItsOwn)
{
    // The temporary file lies outside the test's data folder and really exists, so a failed load
    // comes from the refused path and not from a missing file.
    const auto secret = juce::File::createTempFile (".png");
    ASSERT_TRUE (VTestFiles::VwriteText (secret, "outside the data folder"));
    juce::String message;

    auto* button = load ("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"" + secret.getFullPathName() + "\"");
    // Known bytes are set first so that the refused load can be shown to leave them untouched.
    button->VsetOffImageData (buttonBytes ("old"));
    EXPECT_FALSE (button->VloadOffImage (message));
    EXPECT_EQ (button->VgetOffImageData(), buttonBytes ("old"));
    EXPECT_TRUE (message.startsWith ("Image File Not Found:")) << message;
    // A relative name that climbs out of the folder is refused just like the absolute path above.
    auto* climbing = load ("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"../../" + secret.getFileName() + "\"");
    EXPECT_FALSE (climbing->VloadOffImage (message));

    // The same path entered by the user now is read, and the mark is cleared.
    EXPECT_TRUE (button->VupdateObjectProperty (81, secret.getFullPathName()));
    EXPECT_TRUE (button->VisOffImagePending());
    EXPECT_TRUE (button->VloadOffImage (message)) << message;
    EXPECT_EQ (button->VgetOffImageData(), buttonBytes ("outside the data folder"));
    // A successful load uses the mark up, so the permission given by typing the path does not
    // linger.
    EXPECT_FALSE (button->VisOffImagePending());

    // A name in the data folder loads whoever named it.
    auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("on.png");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "in the data folder"));
    auto* onImage = load ("BUTTON_TYPE=\"12\" BUTTON_ON_IMG_NAME=\"on.png\"");
    EXPECT_TRUE (onImage->VloadOnImage (message)) << message;
    EXPECT_EQ (onImage->VgetOnImageData(), buttonBytes ("in the data folder"));
    secret.deleteFile();
}

TEST_F (VControlButtonComponentTest, ImageButtonsHandTheirPicturesToThePanelImageList)
{
    auto page = VmakePanelPage (130020);
    ASSERT_NE (page, nullptr);
    auto* twoImages = VmakePanelItem<VControlButtonComponent> (buttonKindID, page.get());
    auto element = juce::parseXML ("<COMPONENT BUTTON_TYPE=\"8\" BUTTON_IMG_NAME=\"off.png\" BUTTON_ON_IMG_NAME=\"on.png\"/>");
    ASSERT_TRUE (twoImages->VloadXML (*element));
    twoImages->VsetOffImageData (buttonBytes ("off"));
    twoImages->VsetOnImageData (buttonBytes ("on"));
    auto* nameOnly = VmakePanelItem<VControlButtonComponent> (buttonKindID, page.get());
    nameOnly->VsetButtonType (7);
    // Gives this button a picture name but no bytes, the case that must raise the warning during
    // collection.
    nameOnly->VupdateObjectProperty (81, "lost.png");
    auto* plain = VmakePanelItem<VControlButtonComponent> (buttonKindID, page.get());
    plain->VsetButtonType (4);
    // Bytes on a type without pictures must not reach the image list, so this button checks that
    // the type decides and not the presence of data.
    plain->VsetOffImageData (buttonBytes ("unused"));
    for (auto* button : { twoImages, nameOnly, plain })
        page->VaddChild (button);

    EXPECT_FALSE (twoImages->VisOffImagePanelImage()) << "absent in the file";
    VBorelinePanelImageConfig::Ptr images (new VBorelinePanelImageConfig());
    int32_t warning = 0;
    juce::String report ("before\n");
    // Goes through the page's buttons, adds their picture bytes to the list and renames each added
    // picture after its place in it. The report is appended to, which the "before" line proves.
    ASSERT_TRUE (page->VcollectPanelImages (*images, warning, report));

    ASSERT_EQ (images->VgetNumImages(), 2) << "the named picture without bytes and the plain button add nothing";
    EXPECT_EQ (images->VgetImage (0), buttonBytes ("off"));
    EXPECT_EQ (images->VgetImage (1), buttonBytes ("on"));
    // The new names count from 1 while the list counts from 0, so image 0 becomes "PanelImage_1".
    // The names from the file are replaced, and both pictures are now marked as panel images in
    // the saved XML.
    EXPECT_EQ (twoImages->VgetOffImageName(), "PanelImage_1");
    EXPECT_EQ (twoImages->VgetOnImageName(), "PanelImage_2");
    const auto saved = buttonAttributes (*twoImages);
    EXPECT_TRUE (saved.contains (" IMG_SYS=\"TRUE\" ON_IMG_SYS=\"TRUE\"")) << saved;
    EXPECT_EQ (warning, 1);
    EXPECT_EQ (report, "before\nEmpty Image detected. Image name:lost.png\n");

    // A warning already raised keeps its value.
    warning = 2;
    // A picture without bytes is a warning and not a failure, so registering returns true.
    EXPECT_TRUE (nameOnly->VregisterPanelImage (*images, warning, report));
    EXPECT_EQ (warning, 2);
}

//==============================================================================
// Web panel export

TEST_F (VControlButtonComponentTest, PushButtonWritesItsLabelAndActionValueAsScriptText)
{
    // The character reference puts a real line break into the label. A raw break would end the
    // script string early, so the export writes a space and the label becomes "Two words".
    auto* button = loadExportable ("BUTTON_TYPE=\"1\" VALUE=\"3\" BUTTON_TEXT=\"Two&#10;words\"", buttonChild (1));
    juce::MemoryOutputStream commonHtml, common;
    // The common block is produced separately and then spliced into the expected text, so the test
    // checks the button's own part exactly without repeating the base class format.
    ASSERT_TRUE (button->VwriteWebCommonBlock (&commonHtml, &common));
    const auto exported = exportButton (*button);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"ActionButton\", objName:\"V_7\", \n" + common.toString()
                                    + ",\nobjLabel:\"Two words\", actionValue:3\n\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Action Button -->\n"
                              "   <div class=\"VButtonObject\" id=\"V_7_Obj\" >\n"
                              "   <div class=\"VButtonOffMask\" id=\"V_7_OffMask\"></div>\n"
                              "   <div class=\"VButtonName\" id=\"V_7_Name\"></div>\n"
                              "   <div class=\"VButtonAction\" id=\"V_7_Action\"></div>\n"
                              "   <div class=\"VControlOff\" id=\"V_7_Off\"></div>\n"
                              "   </div>\n");

    // Quotes get a backslash so they stay inside the script string. No VALUE was given, hence the
    // action value of -1.
    const auto quoted = exportButton (*loadExportable ("BUTTON_TYPE=\"1\" BUTTON_TEXT=\"say &quot;hi&quot;\""));
    EXPECT_TRUE (quoted.script.contains ("objLabel:\"say \\\"hi\\\"\", actionValue:-1\n")) << quoted.script;
    // A label containing a closing script tag would end the surrounding script element when a
    // browser parses the page, so no "<" may be left anywhere in the script.
    const auto scripted = exportButton (*loadExportable ("BUTTON_TYPE=\"1\" BUTTON_TEXT=\"&lt;/script&gt;&lt;script&gt;alert(1)\""));
    EXPECT_FALSE (scripted.script.containsIgnoreCase ("</script")) << scripted.script;
    EXPECT_FALSE (scripted.script.contains ("<"));
}

TEST_F (VControlButtonComponentTest, TwoStateAndImageButtonsWriteTheirOwnProperties)
{
    // Two-state buttons write both labels, the off colour and the reverse flag in place of an
    // action value. The line break in the on label becomes a space here too.
    const auto toggle = exportButton (*loadExportable ("BUTTON_TYPE=\"10\" BUTTON_TEXT=\"Off\" BUTTON_ON_TEXT=\"O&#10;n\" BUTTON_OFF_COLOR=\"Gray\" REVERSE=\"TRUE\""));
    EXPECT_TRUE (toggle.script.endsWith (",\nobjLabel:\"Off\", objOnLabel:\"O n\", objOffColor:\"Gray\", reverse:true\n\n};\n")) << toggle.script;
    EXPECT_TRUE (toggle.script.contains ("objType:\"ToggleSimpleButton\"")) << toggle.script;
    EXPECT_TRUE (toggle.html.startsWith ("   <!-- Toggle Button -->\n"));

    // Image types put their picture names ahead of the labels, and those names are escaped like
    // the labels. Properties that are not set are still written, as empty strings or false.
    const auto momentary = exportButton (*loadExportable ("BUTTON_TYPE=\"12\" BUTTON_IMG_NAME=\"a&quot;.png\" BUTTON_ON_IMG_NAME=\"b.png\""));
    EXPECT_TRUE (momentary.script.contains (",\nimage:\"a\\\".png\", onImage:\"b.png\",\nobjLabel:\"\", objOnLabel:\"\", objOffColor:\"\", reverse:false\n"))
        << momentary.script;
    EXPECT_TRUE (momentary.html.startsWith ("   <!-- Momentary Button -->\n"));

    // An old colour push button is drawn by the page scripts as a colour toggle.
    const auto colour = exportButton (*loadExportable ("DEF_NAME=\"ActionColourButton\" VALUE=\"1\""));
    EXPECT_TRUE (colour.script.contains ("objType:\"ToggleColorButton\", objName:\"V_7\", \n")) << colour.script;
    EXPECT_TRUE (colour.script.contains (",\nobjLabel:\"\", actionValue:1\n")) << colour.script;
    EXPECT_TRUE (colour.html.startsWith ("   <!-- Action Button -->\n"));

    // Type 7 is an image push button, so it writes one picture and an action value, with no on
    // image.
    const auto single = exportButton (*loadExportable ("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"p.png\" VALUE=\"1\""));
    EXPECT_TRUE (single.script.contains (",\nimage:\"p.png\",\nobjLabel:\"\", actionValue:1\n")) << single.script;

    // An unknown type writes an empty type, no properties of its own and no HTML.
    const auto unknown = exportButton (*loadExportable ("BUTTON_TYPE=\"20\""));
    EXPECT_TRUE (unknown.result);
    EXPECT_TRUE (unknown.script.contains ("objType:\"\", "));
    EXPECT_FALSE (unknown.script.contains ("objLabel"));
    EXPECT_EQ (unknown.html, juce::String());
}

TEST_F (VControlButtonComponentTest, AFailedCommonBlockStopsTheExport)
{
    // Uses load() and not loadExportable(), so the object type is not set and the common block
    // fails.
    auto* button = load ("COMP_ID=\"7\" BUTTON_TYPE=\"1\"");
    const auto exported = exportButton (*button);
    EXPECT_FALSE (exported.result);
    // The object's opening lines were already in the stream when the common block failed, and they
    // stay there without a closing brace. The caller must check the result before using the
    // script.
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"ActionButton\", objName:\"V_7\", \n");
    EXPECT_EQ (exported.html, juce::String());

    juce::MemoryOutputStream html, script;
    int32_t page = 1;
    // A missing page map and index make the export return false before anything is written, so the
    // script stream stays empty, unlike in the failure above.
    EXPECT_FALSE (button->VgenerateWebFiles (&html, &script, nullptr, &page, nullptr));
    EXPECT_EQ (script.getDataSize(), 0u);
}
