/*
 * Tests a panel button that stands for one preset of a project, from creation to web export. The
 * fixture builds a project with a preset list and one page, and button() makes buttons whose
 * parent is that page, which is how they reach the list they follow. Renames go in through the
 * list and are read back from the buttons, and the deletion tests take list and buttons down in
 * both orders. The export tests load buttons without a project and compare the script and HTML
 * they write, text for text.
 */
#include "VPanelItemFixture.h"
#include "VWebPanelTestSupport.h"

#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VControlPresetButtonComponent.h"
#include "project/VProjectContainer.h"

namespace
{
// Kind numbers handed to the object factory. The factory returns the base type, so each result is
// cast to the class the test expects, and a kind that builds something else shows up as null.
constexpr int32_t presetButtonKind = 112012;
constexpr int32_t presetUpdateKind = 112015;
constexpr int32_t pcPageKind = 130015;
} // namespace

/**
    A project holding presets 3 "Three" and 4 "Four" and one page; buttons are made
    on that page by the factory, as a project file or the palette makes them.
*/
class VControlPresetButtonComponentTest : public VPanelItemFixture
{
protected:
    void SetUp() override
    {
        VPanelItemFixture::SetUp();
        project.reset (dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
        // presets() dereferences project, so the project has to be checked before the list is
        // asked for. A fatal failure in SetUp also keeps the test body from running with a null
        // project or page.
        ASSERT_NE (project, nullptr);
        ASSERT_NE (presets(), nullptr);
        ASSERT_TRUE (presets()->VaddProjectPresetData (3, "Three", true));
        ASSERT_TRUE (presets()->VaddProjectPresetData (4, "Four", true));
        page = dynamic_cast<VControlPanelContainer*> (VBaseObject::VcreateObject (pcPageKind, project.get(), nullptr));
        ASSERT_NE (page, nullptr);
        // The parent passed to the factory does not by itself make the page a child. Adding it
        // hands it to the project, which deletes it later, so page is a plain pointer that dangles
        // once the project is gone.
        project->VaddChild (page);
    }

    void TearDown() override
    {
        // Deletes the project, and with it the page and its buttons, while what the base fixture
        // set up still exists.
        project.reset();
        VPanelItemFixture::TearDown();
    }

    // Needs a live project, so it must not be called between project.reset() and the next
    // assignment.
    VProjectPresetContainer* presets() const { return project->VgetPresetContainer(); }

    /** A button on the page standing for a preset. */
    VControlPresetButtonComponent* button (uint16_t preset)
    {
        // The parent matters here: a button made with no parent has no preset list to follow, as
        // the first test checks.
        auto* made = dynamic_cast<VControlPresetButtonComponent*> (VBaseObject::VcreateObject (presetButtonKind, page, nullptr));
        EXPECT_NE (made, nullptr);
        // EXPECT_NE records the failure but does not leave the function, and ASSERT_NE cannot be
        // used where a value is returned, so null is handed back explicitly.
        if (made == nullptr)
            return nullptr;
        made->VsetPresetID (preset);
        page->VaddChild (made);
        return made;
    }

    std::unique_ptr<VProjectContainer> project;
    VControlPanelContainer* page = nullptr;
};

//==============================================================================
// Model object and XML

TEST_F (VControlPresetButtonComponentTest, NumberDefaultsTo1000AndTheNameIsEscapedAndReadsBack)
{
    auto* fresh = create<VControlPresetButtonComponent> (presetButtonKind);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->VgetPresetID(), 1000);
    EXPECT_EQ (fresh->VgetWidth(), 80);
    EXPECT_EQ (fresh->VgetForceValueSend(), 1);
    EXPECT_FALSE (fresh->VisProxiesReady());
    EXPECT_EQ (fresh->VgetFollowedPresetContainer(), nullptr) << "made outside a project";
    // The number is written even at its default of 1000, while a button that has no name writes no
    // PRESET_NAME.
    EXPECT_EQ (ownAttributes (*fresh), " PRESET_ID=\"1000\"");

    auto* named = load<VControlPresetButtonComponent> (presetButtonKind, "PRESET_NAME=\"a&lt;b &amp; &quot;c&quot;\" PRESET_ID=\"65539\"");
    EXPECT_EQ (named->VgetPresetName(), "a<b & \"c\"");
    // 65539 is 65536 + 3, so the low 16 bits leave 3, and 3 is also what gets saved below.
    EXPECT_EQ (named->VgetPresetID(), 3) << "kept in 16 bits";
    const auto saved = ownAttributes (*named);
    EXPECT_EQ (saved, " PRESET_NAME=\"a&lt;b &amp; &quot;c&quot;\" PRESET_ID=\"3\"");
    // The saved text starts with the blank that separates attributes; it is trimmed before being
    // placed into a new element.
    auto* again = load<VControlPresetButtonComponent> (presetButtonKind, saved.trim());
    EXPECT_EQ (again->VgetPresetName(), "a<b & \"c\"");

    auto* copy = create<VControlPresetButtonComponent> (presetButtonKind);
    // The clone runs from the object it is called on into its argument, so copy is the one that
    // changes.
    named->VobjectClone (copy, true);
    EXPECT_EQ (copy->VgetPresetName(), "a<b & \"c\"");
    EXPECT_EQ (copy->VgetPresetID(), 3);

    // The update-preset button reads the old attribute form of the templates.
    auto* update = load<VControlBaseComponent> (presetUpdateKind, "MOD_DEF_NAME=\"CPU____0\" DEVICE_PHYSICAL_ID=\"1\" MT=\"0\" P=\"1\"");
    ASSERT_NE (update, nullptr);
    EXPECT_EQ (update->VgetNumParameterIDs(), 1);
}

//==============================================================================
// Following the project's presets

TEST_F (VControlPresetButtonComponentTest, RenamingAPresetRenamesTheButtonsOfThatPresetOnly)
{
    auto* first = button (3);
    auto* second = button (3);
    auto* other = button (4);
    // button() sets the number but no name. Giving this one a name first makes it visible that
    // renaming preset 3 leaves it alone.
    other->VsetPresetName ("Four");
    ASSERT_EQ (first->VgetFollowedPresetContainer(), presets());

    ASSERT_TRUE (presets()->VmodifyProjectPresetName (3, "Evening"));
    EXPECT_EQ (first->VgetPresetName(), "Evening");
    EXPECT_EQ (second->VgetPresetName(), "Evening");
    EXPECT_EQ (other->VgetPresetName(), "Four");

    // Told by anything but its own list, a button forgets the name.
    first->VprojectPresetChanged (nullptr);
    EXPECT_EQ (first->VgetPresetName(), juce::String());
}

TEST_F (VControlPresetButtonComponentTest, ADeletedButtonIsNeverToldOfALaterRename)
{
    // Deleted for good (a button the page removes is kept by its undo list).
    std::unique_ptr<VBaseObject> doomed (VBaseObject::VcreateObject (presetButtonKind, page, nullptr));
    ASSERT_NE (dynamic_cast<VControlPresetButtonComponent*> (doomed.get()), nullptr);
    // A live button beside the deleted one shows that the rename really was sent out, so the test
    // cannot pass just because nobody was told.
    auto* kept = button (3);
    doomed.reset();
    ASSERT_TRUE (presets()->VmodifyProjectPresetName (3, "Later"));
    EXPECT_EQ (kept->VgetPresetName(), "Later");
}

TEST_F (VControlPresetButtonComponentTest, AProjectIsDeletedCleanlyWhetherItsPresetsGoBeforeOrAfterThePages)
{
    // The project deletes its preset list before its pages: the buttons forget the
    // list and their destructors leave it alone.
    button (3);
    // Two buttons on different presets make sure that more than one follower has to let go of the
    // list when the project is deleted.
    button (4);
    project.reset();

    // A page deleted before the project: the list no longer knows its buttons.
    project.reset (dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_NE (project, nullptr);
    ASSERT_TRUE (presets()->VaddProjectPresetData (3, "Three", true));
    // The project is the parent, so buttons on this page can find the preset list, but the page is
    // not added as a child. That leaves loose as its owner, free to delete it ahead of the
    // project.
    std::unique_ptr<VBaseObject> loose (VBaseObject::VcreateObject (pcPageKind, project.get(), nullptr));
    // button() builds on whatever page points to, so it is redirected to the loose page.
    page = dynamic_cast<VControlPanelContainer*> (loose.get());
    ASSERT_NE (page, nullptr);
    button (3);
    loose.reset();
    // The page went with loose, so the pointer is cleared rather than left dangling.
    page = nullptr;
    // The rename tells the followers of the list. A button still registered after its page was
    // deleted would be called here through a dangling pointer.
    EXPECT_TRUE (presets()->VmodifyProjectPresetName (3, "Renamed"));
    project.reset();
}

//==============================================================================
// Properties

TEST_F (VControlPresetButtonComponentTest, OwnProcessorButtonShowsTheParametersAddressAndNoRange)
{
    auto* bound = button (3);
    // child() gives the XML of a parameter, which needs an enclosing element before the button can
    // load it.
    auto element = juce::parseXML ("<COMPONENT>" + child (1, 2) + "</COMPONENT>");
    ASSERT_TRUE (bound->VloadXML (*element));
    VObjectPropertyTable table;
    const auto rows = rowsOf (*bound, table);
    // Rows 13 to 18 must be there for reading only. Row 17 shows 3 for the 2 passed to child(),
    // because the stored channel counts from 0.
    for (int row = 13; row <= 18; ++row)
    {
        EXPECT_TRUE (rows.contains (row)) << row;
        EXPECT_TRUE (table.VgetEntry (row).VisReadOnly()) << row;
    }
    EXPECT_EQ (table.VgetEntry (17).VgetValue(), juce::var (3)) << "channel counted from 1";
    for (int row : { 19, 23, 24, 25 })
        EXPECT_FALSE (rows.contains (row)) << row;
}

//==============================================================================
// Web panel export

TEST_F (VControlPresetButtonComponentTest, EntryNamesThePresetAsScriptTextAndTheHtmlHasNoCover)
{
    auto* preset = load<VControlPresetButtonComponent> (presetButtonKind, "COMP_ID=\"6\" PRESET_ID=\"3\" PRESET_NAME=\"a&quot;b\\&lt;/script&gt;\"",
                                                        child (1));
    // The type supplies the object definition, and without one the common block cannot be written.
    preset->VsetObjectTypeID (moduleType);
    // The common block is captured separately and spliced into the expected script, so this test
    // pins what the preset button adds and not the block's own content.
    juce::MemoryOutputStream commonHtml, common;
    ASSERT_TRUE (preset->VwriteWebCommonBlock (&commonHtml, &common));

    const auto exported = exportItem (*preset);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.script, "G_objectList[0] =\n{\nobjType:\"PresetButton\", objName:\"V_6\", \n" + common.toString()
                                    + ",\npresetID:3, presetNameString:\"a\\\"b\\\\\\u003C/script\\u003E\"\n\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Preset Button -->\n"
                              "   <div class=\"VPresetObject\" id=\"V_6_Obj\" >\n"
                              "   <div class=\"VPresetNumber\" id=\"V_6_Number\"></div>\n"
                              "   <div class=\"VPresetName\" id=\"V_6_Name\"></div>\n"
                              "   <div class=\"VPresetAction\" id=\"V_6_Action\"></div>\n"
                              "   </div>\n");
    EXPECT_FALSE (exported.html.contains ("VControlOff"));
    // The page scripts are checked in a browser against this same form.
    EXPECT_EQ (exported.html, VWebPanelTest::kind ("PresetButton").html.joinIntoString ("\n").replace ("{n}", "6") + "\n");

    auto* toAll = load<VControlPresetButtonComponent> (
        presetButtonKind, "COMP_ID=\"6\" TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2 4294967297\" ALL_DSP_TYPE=\"0 0 0\"", child (1));
    toAll->VsetObjectTypeID (moduleType);
    // Device numbers come out as twelve hexadecimal digits. 4294967297 is 2 to the power 32 plus
    // 1, hence 0x000100000001, which a 32-bit value would have cut down to 1.
    const auto listed = exportItem (*toAll);
    ASSERT_TRUE (listed.result);
    EXPECT_TRUE (listed.script.contains (",\ntoAllDevice:true, deviceList:[0x000000000001, 0x000000000002, 0x000100000001],\npresetID:1000, "))
        << listed.script;

    // Without a parameter the page could not recall the preset: the export stops
    // after the common block.
    auto* unbound = load<VControlPresetButtonComponent> (presetButtonKind, "COMP_ID=\"6\"");
    unbound->VsetObjectTypeID (moduleType);
    const auto refused = exportItem (*unbound);
    // The definition is set this time, so the missing parameter alone makes the export fail.
    EXPECT_FALSE (refused.result);
    EXPECT_FALSE (refused.script.contains ("presetID"));
    EXPECT_EQ (refused.html, juce::String());
}
