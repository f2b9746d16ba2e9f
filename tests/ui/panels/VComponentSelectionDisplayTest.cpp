// The component palette: the built-in library trees, the filters and the category
// table, sorting and open branches, search, tabs and layout, the project preset
// branches, and Lua driver downloads against a fake server on loopback.
#include "model/definitions/VDefinitionTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/VSchematicContainer.h"
#include "control/logic/VControlSchematicContainer.h"
#include "core/VAppDataFolder.h"
#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "project/VProjectScheduleContainer.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "net/VNetTestSupport.h"
#include "peers/VFakeHttpServer.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/panels/VComponentSelectionDisplay.h"
#include "support/VLayoutChecks.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"
#include "core/VSystemSettings.h"
#include "ui/panels/VPaletteCategoryTable.h"
#include "ui/widgets/VDragAndDropData.h"
#include "updates/VUpdateTestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
using Palette = VComponentSelectionDisplay;
using Response = VFakeHttpServer::Response;

// Collects in pre-order: each branch is followed by everything below it before its next sibling.
// Leaves are skipped, and a null item gives an empty array, so a root that failed to appear can be
// passed in without a check.
juce::Array<VTreeBranchItem*> paletteBranchesBelow (juce::TreeViewItem* item)
{
    juce::Array<VTreeBranchItem*> branches;
    if (item == nullptr)
        return branches;
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* branch = dynamic_cast<VTreeBranchItem*> (item->getSubItem (i)))
        {
            branches.add (branch);
            branches.addArray (paletteBranchesBelow (branch));
        }
    return branches;
}

/** The branch at a caption path below an item, or null. */
VTreeBranchItem* paletteBranchAt (juce::TreeViewItem* item, const juce::StringArray& path)
{
    // An empty path returns the item itself if it is a branch. Once a caption is not found, item
    // becomes null and the remaining captions fall through the inner loop, so the result is null
    // instead of a partly matched branch.
    for (const auto& caption : path)
    {
        VTreeBranchItem* next = nullptr;
        // Stops at the first match, so of two siblings with the same caption only the upper one
        // can be reached. The comparison is case-sensitive: "others" and "Others" are different
        // branches, which the filing test relies on.
        for (int i = 0; item != nullptr && i < item->getNumSubItems() && next == nullptr; ++i)
            if (auto* branch = dynamic_cast<VTreeBranchItem*> (item->getSubItem (i)); branch != nullptr && branch->VgetText() == caption)
                next = branch;
        item = next;
    }
    return dynamic_cast<VTreeBranchItem*> (item);
}

/** The texts of the sub-items of an item, in order. */
juce::StringArray paletteTextsOf (juce::TreeViewItem* item)
{
    // Branches are put in brackets so that one list comparison checks both order and kind: a
    // branch "Filters" reads "[Filters]", a leaf reads "Filters". Sub-items of other types are
    // left out, and a null item gives an empty list.
    juce::StringArray texts;
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
    {
        if (auto* leaf = dynamic_cast<VTreeLeafItem*> (item->getSubItem (i)))
            texts.add (leaf->VgetText());
        else if (auto* branch = dynamic_cast<VTreeBranchItem*> (item->getSubItem (i)))
            texts.add ("[" + branch->VgetText() + "]");
    }
    return texts;
}

/** The first leaf below an item whose definition has that ID. */
VPaletteLeafItem* paletteLeafOf (juce::TreeViewItem* item, int definitionID)
{
    // Searches depth first, so a match inside an earlier branch wins over a leaf that stands later
    // on the same level. A null item gives null, which lets callers pass the result of
    // paletteBranchAt directly; a missing branch then reads as a missing leaf.
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
    {
        auto* sub = item->getSubItem (i);
        if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (sub); leaf != nullptr && leaf->VgetDefinitionID() == definitionID)
            return leaf;
        if (auto* found = paletteLeafOf (sub, definitionID))
            return found;
    }
    return nullptr;
}

/** Types into the search box as the user does (the editor tells its listeners later). */
void typeSearch (VComponentSelectionDisplay& palette, const juce::String& text)
{
    // Passing false suppresses the editor's own change message. The handler is then called by
    // hand, so it runs once and has finished when this returns, and tests can check the results
    // without running the message loop.
    palette.VgetSearchBox().setText (text, false);
    palette.textEditorTextChanged (palette.VgetSearchBox());
}

// Gives the kind of the drag data a leaf offers, or -1 if the description holds no such data. Kind
// 0 is therefore distinct from "no data": placeholders and drivers that are not ready report 0,
// installed devices 1 and project presets 14. The description must stay alive as long as data is
// used.
int paletteDragKindOf (VTreeLeafItem& leaf)
{
    const auto description = leaf.getDragSourceDescription();   // owns the data
    auto* data = VDragAndDropData::VfromDescription (description);
    return data != nullptr ? data->VgetKind() : -1;
}

/** A placeable definition of the device library with the given attributes. */
juce::String paletteDevice (int id, const juce::String& name, const juce::String& attributes)
{
    // Name and attributes go into the XML unescaped, so callers pass ready-made attribute text
    // with its quotes, such as CAT1="OTHERS". An empty string gives a device without any category.
    return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" " + attributes + "/>";
}

// Base fixture for the palette tests. A test fills the libraries and the filter first and calls
// makePalette afterwards, because the new palette already holds trees built from both; several
// tests read them without asking for a build.
class ComponentSelectionDisplayTest : public VDefinitionTest
{
protected:
    void SetUp() override
    {
        VDefinitionTest::SetUp();
        // The edition is global state, separate from filter.edition. Setting it here and again in
        // TearDown keeps a test that changes it, such as the one for edition 2, from affecting the
        // tests that follow.
        VUtility::VsetEdition (7);
    }

    void TearDown() override
    {
        // The palette goes before the base fixture is torn down, because its leaves refer to
        // definitions held by the libraries and its filter callback refers to this fixture.
        palette.reset();
        VUtility::VsetEdition (7);
        VDefinitionTest::TearDown();
    }

    void loadLibrary (VDefinitionLibraryManager::LibrarySlot slot, const juce::String& definitions)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with the
        // library as it is. Look for this failure first when later checks report missing leaves.
        ASSERT_TRUE (manager().VgetLibrary (slot).VloadLibraryText (VlibraryDocument (definitions), "test"));
    }

    Palette& makePalette (Palette::Options options = {})
    {
        // Reads the member each time the palette asks, not once at creation. A test that passes
        // its own filterInputs keeps them.
        if (! options.filterInputs)
            options.filterInputs = [this] { return filter; };
        // Replaces the previous palette, so references and item pointers from an earlier
        // makePalette call dangle afterwards. The new palette is constructed before the old one is
        // destroyed, which means both exist for a moment.
        palette = std::make_unique<Palette> (std::move (options));
        // Gives the layout a known size. The expected bounds in the tests follow from it, for
        // example two tabs of 300 / 2 = 150 pixels each.
        palette->setSize (300, 600);
        return *palette;
    }

    Palette::FilterInputs filter;
    std::unique_ptr<Palette> palette;
};

//==============================================================================
TEST_F (ComponentSelectionDisplayTest, BuiltInLibrariesShowTheDefaultOpeningAndTableCaptions)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    filter.edition = 7;
    auto& p = makePalette();
    // The trees exist by now, but the view shows none of them until a library type is chosen.
    EXPECT_EQ (p.VgetTreeView().getRootItem(), nullptr);

    p.VsetLibraryType (1);
    auto* root = p.VgetBrandRoot();
    ASSERT_EQ (p.VgetTreeView().getRootItem(), root);
    EXPECT_FALSE (p.VgetTreeView().isRootItemVisible());

    auto* devices = paletteBranchAt (root, { VUtility::VgetCaptionText (644) });
    // devices may be null here if the caption was not found; paletteBranchAt accepts that and
    // returns null, so the three ASSERTs below can come after all the lookups.
    auto* maker = paletteBranchAt (devices, { "Pelora" });
    auto* others = paletteBranchAt (root, { VUtility::VgetCaptionText (645) });
    ASSERT_NE (devices, nullptr);
    ASSERT_NE (maker, nullptr);
    ASSERT_NE (others, nullptr);
    EXPECT_EQ (devices->VgetText(), "Devices");
    EXPECT_EQ (others->VgetText(), "Other System Components");
    // Compares each branch with the expected state, so this also fails when an additional branch
    // is open, not only when one of the three is closed.
    for (auto* branch : paletteBranchesBelow (root))
        EXPECT_EQ (branch->isOpen(), branch == devices || branch == maker || branch == others) << branch->VgetText();

    // The maker's devices come first, by series; placed devices sit in them.
    EXPECT_EQ (paletteTextsOf (devices)[0], "[Pelora]");
    EXPECT_NE (paletteLeafOf (paletteBranchAt (maker, { "Marwen Processors" }), 701008), nullptr);
    EXPECT_NE (paletteLeafOf (paletteBranchAt (others, { "Drawing Elements" }), 70010), nullptr);
    EXPECT_EQ (paletteLeafOf (root, 702000), nullptr) << "hidden definitions stay out";

    // Tabs in edition 7, the tree below them.
    EXPECT_TRUE (p.VgetManufacturerTab().isVisible());
    EXPECT_TRUE (p.VgetTypeTab().isVisible());
    // The tabs share the width of 300 in halves and sit below a strip of 25 pixels. With their
    // height of 20 the tree starts at 25 + 20 = 45; without tabs it starts at 25, as the test for
    // other editions shows.
    EXPECT_EQ (p.VgetManufacturerTab().getBounds(), juce::Rectangle<int> (0, 25, 150, 20));
    EXPECT_EQ (p.VgetTypeTab().getBounds(), juce::Rectangle<int> (150, 25, 150, 20));
    EXPECT_EQ (p.VgetTreeView().getY(), 45);

    // Every category branch of the module and control libraries comes from the table.
    std::set<juce::String> tableCaptions;
    // Several rows may share a caption, so a set is enough: the check below asks only whether a
    // caption occurs in the table at all.
    for (const auto& row : VPaletteCategoryTable::VgetRows())
        tableCaptions.insert (VUtility::VgetCaptionText (row.captionNumber));
    for (auto* libraryRoot : { p.VgetDSPRoot(), p.VgetControllerRoot(), p.VgetPanelRoot() })
    {
        EXPECT_GT (libraryRoot->getNumSubItems(), 1) << libraryRoot->VgetText();
        for (auto* branch : paletteBranchesBelow (libraryRoot))
        {
            // This branch lists the presets of a project, not a category, so its caption and tag
            // have no row to match.
            if (branch == p.VgetPanelPresetBranch())
                continue;
            // The caption alone would not do, since a key missing from the table is used as its
            // own caption and could equal a known one. The tag shows whether a row was really
            // found for the key.
            EXPECT_TRUE (tableCaptions.count (branch->VgetText()) == 1 && branch->VgetTag() != VPaletteCategoryTable::unknownOrder)
                << libraryRoot->VgetText() << ": " << branch->VgetText();
        }
    }
    // The preset branch has to stay last, below all the category branches, whatever the table
    // orders say.
    EXPECT_EQ (p.VgetPanelRoot()->getSubItem (p.VgetPanelRoot()->getNumSubItems() - 1), p.VgetPanelPresetBranch());
}

TEST_F (ComponentSelectionDisplayTest, BuiltInDefinitionsForEveryEditionStayUnderAnEditionToken)
{
    // The built-in files mark definitions for every edition "ALL", others "OEM_ALL":
    // with the edition filter on, both pass through both filters.
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // Loads on top of the built-in definitions. The checks below still expect 701008 and 70010
    // beside the two new devices, so the load has to add to the library and not replace its
    // contents.
    loadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                 paletteDevice (900401, "Everywhere", "CAT1=\"OTHERS\" OEM=\"OEM_ALL\"")
                     + paletteDevice (900402, "Drawn", "CAT1=\"DRAWING_ELEMENTS\" OEM=\"ALL\""));
    filter.edition = 7;
    // A token that neither added device names. 900401 can pass only through "OEM_ALL" and 900402
    // only through "ALL", and they stand in categories whose OEM values are compared in different
    // ways.
    filter.editionToken = "OEM_X";
    auto& p = makePalette();
    p.VsetLibraryType (1);
    auto* maker = paletteBranchAt (p.VgetDevicesBranch(), { "Pelora" });
    EXPECT_NE (paletteLeafOf (paletteBranchAt (maker, { "Marwen Processors" }), 701008), nullptr);
    EXPECT_NE (paletteLeafOf (p.VgetBrandRoot(), 900401), nullptr);
    EXPECT_NE (paletteLeafOf (p.VgetOtherComponentsBranch(), 70010), nullptr);
    EXPECT_NE (paletteLeafOf (p.VgetOtherComponentsBranch(), 900402), nullptr);
}

TEST_F (ComponentSelectionDisplayTest, OtherEditionsHaveNoTypeRootAndNoTabs)
{
    // Both the global edition and the filter's edition have to change before the palette is made,
    // because the test expects the by-type root to be missing right after construction.
    VUtility::VsetEdition (2);
    filter.edition = 2;
    auto& p = makePalette();
    EXPECT_EQ (p.VgetTypeRoot(), nullptr);

    p.VsetLibraryType (1);
    EXPECT_FALSE (p.VgetManufacturerTab().isVisible());
    EXPECT_FALSE (p.VgetTypeTab().isVisible());
    // Without tabs the tree takes over their row: it starts at 25 and is 600 - 25 = 575 high.
    EXPECT_EQ (p.VgetTreeView().getBounds(), juce::Rectangle<int> (0, 25, 300, 575));

    // A tab click cannot switch to a root that does not exist.
    p.buttonClicked (&p.VgetTypeTab());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetBrandRoot());
}

TEST_F (ComponentSelectionDisplayTest, TabsSwitchTheDeviceRootOnlyWhenNotActive)
{
    // Only the filter's edition is 0; the global one is still 7 from SetUp. The by-type root
    // exists in this combination, so the tabs have something to switch to.
    filter.edition = 0;
    auto& p = makePalette();
    p.VsetLibraryType (1);
    p.buttonClicked (&p.VgetManufacturerTab());   // already active
    EXPECT_TRUE (p.VisOrganisedByManufacturer());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetBrandRoot());

    p.buttonClicked (&p.VgetTypeTab());
    EXPECT_FALSE (p.VisOrganisedByManufacturer());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetTypeRoot());
    // The by-type root is shown as an item of its own, while the manufacturer root stays hidden
    // and shows only its children. A switch therefore has to change the root's visibility along
    // with the root.
    EXPECT_TRUE (p.VgetTreeView().isRootItemVisible());
    // The two colours mark which tab is active, so a switch has to recolour both buttons, not only
    // the one that was clicked.
    EXPECT_EQ (p.VgetTypeTab().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffbfc6cd));
    EXPECT_EQ (p.VgetManufacturerTab().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));
}

//==============================================================================
TEST_F (ComponentSelectionDisplayTest, WhileSearchingDoneShowsItsWholeCaptionInsideThePalette)
{
    // Text widths depend on the look and feel, so the application's own is installed before a
    // palette is laid out. It has to be undone in reverse at the end of the test.
    VLookAndFeels::VcreateLookAndFeels (VSystemSettings::get());
    juce::LookAndFeel::setDefaultLookAndFeel (VLookAndFeels::VgetLookAndFeel());
    loadLibrary (VDefinitionLibraryManager::dspLibrary, "<DEFINITION ID=\"2\" NAME=\"Mixer\" CAT1=\"MIXERS\" DISPLAY_ORDER=\"3\"/>");
    for (const int width : { 240, 300 })   // the side panel's usual and a wider width
    {
        SCOPED_TRACE (width);
        auto& p = makePalette();
        p.setSize (width, 600);
        p.VsetLibraryType (2);
        typeSearch (p, "MIX");
        ASSERT_TRUE (p.VgetDoneButton().isVisible());
        std::vector<std::string> faults;
        // The layout check covers the whole palette. Only faults that quote the button's text are
        // kept, so unrelated findings do not fail this test.
        for (const auto& fault : VlayoutFaults (p))
            if (juce::String (fault).contains ("'" + p.VgetDoneButton().getButtonText() + "'"))
                faults.push_back (fault);
        // gtest evaluates the streamed message only when the check fails, so faults.front() is not
        // reached with an empty vector.
        EXPECT_TRUE (faults.empty()) << faults.front();
        EXPECT_LE (p.VgetSearchBox().getRight(), p.VgetDoneButton().getX()) << "the box stops before the button";
    }
    // The order matters: the palette goes while its look and feel still exists, then the default
    // is reset so that nothing points to the object, and only then is it deleted.
    palette.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    VLookAndFeels::VdeleteLookAndFeels();
}

TEST_F (ComponentSelectionDisplayTest, LibrarySwitchAndSearch)
{
    loadLibrary (VDefinitionLibraryManager::dspLibrary,
                 "<DEFINITION ID=\"1\" NAME=\"MixedCase Gain\" CAT1=\"SIGNALS\" DISPLAY_ORDER=\"5\"/>"
                 "<DEFINITION ID=\"2\" NAME=\"Mixer\" CAT1=\"MIXERS\" DISPLAY_ORDER=\"3\"/>"
                 "<DEFINITION ID=\"3\" NAME=\"Delay\" CAT1=\"DELAYS\" DISPLAY_ORDER=\"1\"/>");
    auto& p = makePalette();

    p.VsetLibraryType (2);
    ASSERT_EQ (p.VgetTreeView().getRootItem(), p.VgetDSPRoot());
    EXPECT_FALSE (p.VgetDoneButton().isVisible());

    // An upper-case text finds the mixed-case caption; results are ordered by DISPLAY_ORDER.
    typeSearch (p, "MIX");
    EXPECT_TRUE (p.VisSearching());
    EXPECT_TRUE (p.VgetDoneButton().isVisible() && p.VgetDoneButton().isEnabled());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetSearchResultBranch());
    // "Mixer" has order 3 and "MixedCase Gain" order 5, so the result is the reverse of the order
    // in the library text.
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Mixer", "MixedCase Gain" }));

    // A longer text searches the whole list again, a shorter one too.
    typeSearch (p, "MIXE");
    // Both names still match: "Mixer" and "MixedCase" share the letters "mixe". The next letter,
    // r, leaves only "Mixer".
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Mixer", "MixedCase Gain" }));
    typeSearch (p, "MIXER");
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Mixer" }));
    // "Delay" had dropped out with the first search. Three results are possible only if the
    // shorter text looks through the full list and not through the previous results.
    typeSearch (p, "E");
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()).size(), 3);

    // The current type changes nothing, not even the search.
    p.VsetLibraryType (2);
    // Choosing the type that is already shown returns early. A caller that sets the type again,
    // without checking it first, does not end the user's search.
    EXPECT_TRUE (p.VisSearching());

    // Escape restores the tree and hides "Done".
    p.textEditorEscapeKeyPressed (p.VgetSearchBox());
    EXPECT_FALSE (p.VisSearching());
    EXPECT_FALSE (p.VgetDoneButton().isVisible());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetDSPRoot());
    EXPECT_TRUE (p.VgetSearchBox().getText().isEmpty());
    // The result branch is emptied as well as hidden, so no results stay behind from a search that
    // has ended.
    EXPECT_EQ (p.VgetSearchResultBranch()->getNumSubItems(), 0);

    // An emptied box ends the search as well.
    typeSearch (p, "gain");
    // Clearing the text by hand must have the same effect as Escape, otherwise the view would be
    // left on an empty result branch.
    typeSearch (p, {});
    EXPECT_FALSE (p.VisSearching());

    // Library 0: an empty tree and a search box that does nothing.
    p.VsetLibraryType (0);
    EXPECT_EQ (p.VgetTreeView().getRootItem(), nullptr);
    EXPECT_EQ (p.VgetCurrentItemList(), nullptr);
    typeSearch (p, "mix");
    p.textEditorReturnKeyPressed (p.VgetSearchBox());
    EXPECT_FALSE (p.VisSearching());
    EXPECT_EQ (p.VgetTreeView().getRootItem(), nullptr);
    EXPECT_EQ (p.VgetSearchResultBranch()->getNumSubItems(), 0);

    // Outside 0..6 nothing happens.
    p.VsetLibraryType (9);
    EXPECT_EQ (p.VgetLibraryType(), 0);

    // Tree visibility: 0 shows, 1 hides, anything else changes nothing.
    p.VsetTreeVisibility (1);
    // The value 2 comes while the tree is hidden, so the check would fail if any value other than
    // 1 were taken as "show".
    p.VsetTreeVisibility (2);
    EXPECT_FALSE (p.VgetTreeView().isVisible());
    p.VsetTreeVisibility (0);
    EXPECT_TRUE (p.VgetTreeView().isVisible());
}

TEST_F (ComponentSelectionDisplayTest, DeviceSearchShowsMakerAndNameAndSurvivesARebuild)
{
    loadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                 paletteDevice (900101, "Amp-4", "CAT1=\"OTHERS\" CAT2=\"AMPLIFIER\" MANUFACTURER=\"Acme\"")
                     + paletteDevice (900102, "Box", "CAT1=\"OTHERS\""));
    auto& p = makePalette();
    p.VsetLibraryType (1);
    typeSearch (p, "acme");
    // Typed in lower case, the text matches the maker and not the name "Amp-4". A result shows
    // "maker - name" because the tree around it is gone; "Box" has no manufacturer and shows its
    // name alone.
    ASSERT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Acme - Amp-4" }));

    // Clearing the list deletes its leaves only after taking them out of the results.
    p.VclearItemLists();
    EXPECT_EQ (p.VgetSearchResultBranch()->getNumSubItems(), 0) << "no result may outlive its list leaf";

    // A rebuild during the search shows the new leaves.
    typeSearch (p, "acme");
    // The lists were cleared above, so the search before this line had nothing to find. The
    // rebuild fills them again and has to repeat the search that is still active, without the user
    // typing anything.
    p.VbuildLibraryTree (true);
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Acme - Amp-4" }));
    typeSearch (p, "box");
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Box" }));
    p.VclearSearch();
    EXPECT_EQ (p.VgetTreeView().getRootItem(), p.VgetBrandRoot());
}

//==============================================================================
TEST_F (ComponentSelectionDisplayTest, FilingFollowsTheCategoryTableAndFilters)
{
    // Each device differs from a plain "OTHERS" device in the one attribute its name hints at, so
    // a wrong result in the cases below points to a single rule.
    loadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                 paletteDevice (900201, "Unknown", "CAT1=\"Acme\"")
                     + paletteDevice (900202, "WrongCase", "CAT1=\"others\"")
                     + paletteDevice (900203, "Everywhere", "CAT1=\"OTHERS\" OEM=\"OEM_ALL\"")
                     + paletteDevice (900204, "OemY", "CAT1=\"OTHERS\" OEM=\"OEM_X OEM_Y\"")
                     + paletteDevice (900205, "OemZ", "CAT1=\"OTHERS\" OEM=\"OEM_Z\"")
                     + paletteDevice (900206, "Super", "CAT1=\"SUPER_USER\"")
                     + paletteDevice (900207, "Europe", "CAT1=\"OTHERS\" REGION=\"Europe Africa\"")
                     + paletteDevice (900208, "AllRegions", "CAT1=\"OTHERS\" REGION=\"All\"")
                     + paletteDevice (900209, "Hidden", "CAT1=\"OTHERS\" HIDDEN=\"TRUE\"")
                     + paletteDevice (900210, "HiddenKey", "CAT1=\"OTHERS\" CAT2=\"HIDDEN\"")
                     + paletteDevice (900211, "Generic", "CAT1=\"GENERIC\"")
                     + paletteDevice (900212, "Loose", "")
                     + paletteDevice (900213, "Drawn", "CAT1=\"DRAWING_ELEMENTS\" OEM=\"OEM_X OEM_Y\""));

    struct Case
    {
        const char* name;
        bool superUser;
        int region;
        const char* regionName;
        const char* token;
        juce::Array<int> shown;
        juce::Array<int> hidden;
    };
    // With OEM_Y, 900204 passes because its list contains the token, while 900213 has the same
    // list in DRAWING_ELEMENTS and stays out. With region 3, "All" passes and "Europe Africa" does
    // not. A super user sees 900205 and 900207 although neither token nor region fits, and also
    // 900206. 900211 is hidden here because the manufacturer root leaves out GENERIC.
    const Case cases[] = {
        { "no filter", false, 0, "", "", { 900201, 900202, 900203, 900204, 900205, 900207, 900208, 900212, 900213 }, { 900206, 900209, 900210, 900211 } },
        { "edition token", false, 0, "", "OEM_Y", { 900203, 900204 }, { 900205, 900213 } },
        { "region", false, 3, "Asia_Pacific", "", { 900208 }, { 900207 } },
        { "super user", true, 3, "Asia_Pacific", "OEM_Q", { 900206, 900207, 900205 }, {} },
    };

    for (const auto& c : cases)
    {
        // Starts from the defaults so that no value carries over from the previous case. The
        // filter has to be complete before makePalette, which builds the trees from it.
        filter = {};
        filter.superUser = c.superUser;
        filter.regionIndex = c.region;
        filter.regionName = c.regionName;
        filter.editionToken = c.token;
        auto& p = makePalette();
        for (int id : c.shown)
            EXPECT_NE (paletteLeafOf (p.VgetBrandRoot(), id), nullptr) << c.name << " " << id;
        for (int id : c.hidden)
            EXPECT_EQ (paletteLeafOf (p.VgetBrandRoot(), id), nullptr) << c.name << " " << id;
    }

    filter = {};
    auto& p = makePalette();
    auto* devices = p.VgetDevicesBranch();
    // A key the table lacks is its own caption, ordered 900: before "Others" (1004).
    auto* unknown = paletteBranchAt (devices, { "Acme" });
    auto* wrongCase = paletteBranchAt (devices, { "others" });
    // These ASSERTs also protect the order checks below: indexOf gives -1 for a missing text, and
    // -1 would pass as "before" any branch that is present.
    ASSERT_NE (unknown, nullptr);
    ASSERT_NE (wrongCase, nullptr);
    EXPECT_EQ (unknown->VgetTag(), 900);
    EXPECT_EQ (wrongCase->VgetTag(), 900);
    EXPECT_EQ (paletteBranchAt (devices, { "Others" })->VgetTag(), 1004);
    const auto texts = paletteTextsOf (devices);
    EXPECT_LT (texts.indexOf ("[Acme]"), texts.indexOf ("[Others]"));
    EXPECT_LT (texts.indexOf ("[others]"), texts.indexOf ("[Others]"));
    // Empty categories sit right under the root; the excluded key nowhere in "Devices".
    EXPECT_TRUE (texts.contains ("Loose"));
    EXPECT_EQ (paletteBranchAt (devices, { "GENERIC" }), nullptr);
    // The same device was absent from the manufacturer root in the first case above, so the
    // exclusion belongs to one root and is not a filter on the definition.
    EXPECT_NE (paletteLeafOf (p.VgetTypeRoot(), 900211), nullptr) << "the by-type root excludes nothing";
    // One category compares OEM for equality: "OEM_X OEM_Y" is out with token OEM_Y.
    filter.editionToken = "OEM_Y";
    // Destroys the palette behind p, so p, devices, unknown and wrongCase must not be used from
    // here on.
    auto& q = makePalette();
    EXPECT_EQ (paletteLeafOf (q.VgetOtherComponentsBranch(), 900213), nullptr);
    // The token now equals the whole OEM text of 900213. This shows that the device was out
    // because of the comparison, not because it was filed elsewhere.
    filter.editionToken = "OEM_X OEM_Y";
    auto& r = makePalette();
    EXPECT_NE (paletteLeafOf (r.VgetOtherComponentsBranch(), 900213), nullptr);
}

TEST_F (ComponentSelectionDisplayTest, SuperUserCategoryAndEditionOneBrand)
{
    loadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                 paletteDevice (900301, "Secret", "CAT1=\"SUPER_USER\"")
                     + paletteDevice (900302, "Branded", "CAT1=\"Lumira Sound\" CAT2=\"AMPLIFIER\""));
    filter.superUser = true;
    auto& p = makePalette();
    EXPECT_NE (paletteLeafOf (paletteBranchAt (p.VgetDevicesBranch(), { "SUPER_USER" }), 900301), nullptr);
    // CAT1 is a brand name here and becomes a branch of its own, with the CAT2 category
    // "Amplifiers" one level below it.
    EXPECT_NE (paletteLeafOf (paletteBranchAt (p.VgetDevicesBranch(), { "Lumira Sound", "Amplifiers" }), 900302), nullptr);

    // Resets superUser too, which is why 900301 has to disappear in the second palette.
    filter = {};
    filter.edition = 1;
    auto& q = makePalette();
    EXPECT_EQ (paletteLeafOf (q.VgetDevicesBranch(), 900301), nullptr);
    // In edition 1 the level of this brand is dropped: its categories stand directly under
    // "Devices", and no branch with the brand's name remains.
    EXPECT_NE (paletteLeafOf (paletteBranchAt (q.VgetDevicesBranch(), { "Amplifiers" }), 900302), nullptr);
    EXPECT_EQ (paletteBranchAt (q.VgetDevicesBranch(), { "Lumira Sound" }), nullptr);
}

TEST_F (ComponentSelectionDisplayTest, SortingIsStableAndObsoleteModulesStayOut)
{
    // Equal DISPLAY_ORDER keeps the library's order, whatever that is.
    loadLibrary (VDefinitionLibraryManager::dspLibrary,
                 "<DEFINITION ID=\"21\" NAME=\"Zeta\" CAT1=\"FILTERS\" DISPLAY_ORDER=\"7\"/>"
                 "<DEFINITION ID=\"22\" NAME=\"Alpha\" CAT1=\"FILTERS\" DISPLAY_ORDER=\"7\"/>"
                 "<DEFINITION ID=\"23\" NAME=\"First\" CAT1=\"FILTERS\" DISPLAY_ORDER=\"2\"/>"
                 "<DEFINITION ID=\"24\" NAME=\"Last\" CAT1=\"FILTERS\" DISPLAY_ORDER=\"-1\"/>"
                 "<DEFINITION ID=\"25\" NAME=\"Old\" CAT1=\"FILTERS\" OBSOLETE=\"TRUE\"/>"
                 "<DEFINITION ID=\"26\" NAME=\"Eq\" CAT1=\"EQUALIZERS\"/>");
    auto& p = makePalette();

    juce::StringArray equalOrder;
    // Takes the order of the two equal modules from the manager instead of assuming that the
    // library keeps the order of the XML text.
    for (int id : manager().VgetDefinitionIDListForType (9))
        if (id == 21 || id == 22)
            equalOrder.add (id == 21 ? "Zeta" : "Alpha");
    auto* filters = paletteBranchAt (p.VgetDSPRoot(), { "Filters" });
    ASSERT_NE (filters, nullptr);
    // -1 compares unsigned: after every other order.
    EXPECT_EQ (paletteTextsOf (filters), juce::StringArray (juce::Array<juce::String> { "First", equalOrder[0], equalOrder[1], "Last" }));
    // The categories follow the table, not the library: EQUALIZERS comes last in the text above
    // and still stands first.
    EXPECT_EQ (paletteTextsOf (p.VgetDSPRoot()), juce::StringArray ({ "[Equalizers]", "[Filters]" }));
    EXPECT_TRUE (filters->isOpen());
}

//==============================================================================
TEST_F (ComponentSelectionDisplayTest, OpenBranchPathsRoundTripDeepestFirst)
{
    // The stack root owns the branches added to it, as JUCE's addSubItem takes ownership, so the
    // raw pointers below need no delete. No tree view is involved; both functions work on items
    // alone.
    VTreeBranchItem root;
    auto add = [] (VTreeBranchItem& parent, const juce::String& text)
    {
        auto* branch = new VTreeBranchItem();
        branch->VsetText (text);
        parent.addSubItem (branch);
        return branch;
    };
    auto* a = add (root, "A");
    auto* b = add (*a, "B");
    auto* c = add (*b, "C");
    auto* d = add (root, "D");
    a->setOpen (true);
    b->setOpen (true);
    c->setOpen (true);
    d->setOpen (false);

    // Starts with leftover text to show that the function replaces the string and does not append
    // to it.
    juce::String text = "old";
    Palette::VgetOpenBranchPaths (&root, text);
    // Each open branch gives its full path in parentheses, with children before their parent. D is
    // closed and missing, and the root's own caption is not part of any path.
    EXPECT_EQ (text, "(A->B->C)(A->B)(A)");

    // The text describes the complete state, so branches it does not name are closed. B opens
    // although its parent A is not named and closes; the path of a child does not open the
    // branches above it.
    Palette::VrestoreOpenBranchPaths (&root, "(D)(A->B)");
    EXPECT_FALSE (a->isOpen());
    EXPECT_TRUE (b->isOpen());
    EXPECT_FALSE (c->isOpen());
    EXPECT_TRUE (d->isOpen());

    // An empty text means that nothing was saved. If it were read as "no branch is open", a first
    // start would close the branches that open by default.
    Palette::VrestoreOpenBranchPaths (&root, {});   // changes nothing
    EXPECT_TRUE (d->isOpen());
}

TEST_F (ComponentSelectionDisplayTest, TreeStringsWrittenAtExitAreRestoredAtTheNextStart)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    auto& settings = VSystemSettings::get();
    {
        auto& p = makePalette();
        auto* filters = paletteBranchAt (p.VgetDSPRoot(), { "Filters" });
        auto* others = paletteBranchAt (p.VgetBrandRoot(), { "Devices", "Others" });
        ASSERT_NE (filters, nullptr);
        ASSERT_NE (others, nullptr);
        // Both changes go against the default opening, in which the module category "Filters" is
        // open and "Others" below "Devices" is closed. Restored values can therefore not be
        // mistaken for defaults.
        filters->setOpen (false);
        others->setOpen (true);
        // Copies the state of the trees into the settings, so it has to run while the palette
        // still exists; writing the file is the separate step below.
        p.VsaveTreeOpenness();
        palette.reset();
    }
    ASSERT_TRUE (settings.VsaveSettings());
    // Clears the values in memory so that what the next palette finds can only have come from the
    // file.
    settings.dspTree.clear();
    settings.systemBorelineBrandTree.clear();
    ASSERT_TRUE (settings.VloadSettings());
    EXPECT_TRUE (settings.systemBorelineBrandTree.contains ("(Devices->Others)"));

    auto& p = makePalette();
    EXPECT_FALSE (paletteBranchAt (p.VgetDSPRoot(), { "Filters" })->isOpen());
    // This branch was not touched. It checks that closing "Filters" did not close its neighbours
    // when the paths were restored.
    EXPECT_TRUE (paletteBranchAt (p.VgetDSPRoot(), { "Mixers" })->isOpen());
    EXPECT_TRUE (paletteBranchAt (p.VgetBrandRoot(), { "Devices", "Others" })->isOpen());
    EXPECT_TRUE (paletteBranchAt (p.VgetBrandRoot(), { "Devices", "Pelora" })->isOpen());
}

//==============================================================================
TEST_F (ComponentSelectionDisplayTest, PresetBranchesFollowTheBoundContainer)
{
    auto& p = makePalette();
    EXPECT_EQ (p.VgetPresetRoot()->getNumSubItems(), 0) << "empty until a container is bound";

    // Held by pointer so that the test can destroy the container while the palette is still bound
    // to it.
    auto presets = std::make_unique<VProjectPresetContainer>();
    p.VsetProjectPresetContainer (presets.get());
    // The same presets appear in two places, as buttons in the panel library and in a tree of
    // their own. Both must follow the container, and an empty container shows a placeholder that
    // reports drag kind 0.
    for (auto* branch : { p.VgetPanelPresetBranch(), p.VgetPresetRoot() })
    {
        ASSERT_EQ (branch->getNumSubItems(), 1);
        auto* leaf = dynamic_cast<VTreeLeafItem*> (branch->getSubItem (0));
        EXPECT_EQ (leaf->VgetText(), "No Preset Defined");
        EXPECT_EQ (paletteDragKindOf (*leaf), 0);
        EXPECT_TRUE (branch->isOpen());
    }

    ASSERT_TRUE (presets->VaddProjectPresetData (150, "Night", true));
    ASSERT_TRUE (presets->VaddProjectPresetData (3, "Morning", true));
    // The presets were added as 150, then 3, so the list does not simply follow the order of
    // adding. Nothing was called on the palette either: a change in the container reaches it by
    // itself.
    EXPECT_EQ (paletteTextsOf (p.VgetPanelPresetBranch()), juce::StringArray ({ "Preset Button : Morning", "Preset Button : Night" }));
    EXPECT_EQ (paletteTextsOf (p.VgetPresetRoot()), juce::StringArray ({ "Morning", "Night" }));
    auto* leaf = dynamic_cast<VTreeLeafItem*> (p.VgetPresetRoot()->getSubItem (1));
    EXPECT_EQ (paletteDragKindOf (*leaf), 14);
    // The item ID is the address of the preset object, not its number 150. Such an ID is valid
    // only as long as the container keeps the preset, so the entries have to go when the container
    // does.
    EXPECT_EQ (leaf->VgetItemID(), reinterpret_cast<intptr_t> (presets->VgetProjectPreset (150)));

    // Binding another container leaves the old one; its changes reach nobody.
    VProjectPresetContainer other;
    p.VsetProjectPresetContainer (&other);
    ASSERT_TRUE (presets->VaddProjectPresetData (7, "Noon", true));
    EXPECT_EQ (paletteTextsOf (p.VgetPresetRoot()), juce::StringArray ({ "No Preset Defined" }));

    // A bound container that is destroyed takes its entries along.
    p.VsetProjectPresetContainer (presets.get());
    presets.reset();
    EXPECT_EQ (p.VgetProjectPresetContainer(), nullptr);
    EXPECT_EQ (p.VgetPresetRoot()->getNumSubItems(), 0);
    EXPECT_EQ (p.VgetPanelPresetBranch()->getNumSubItems(), 0);
    palette.reset();   // must not touch the destroyed container
}

TEST_F (ComponentSelectionDisplayTest, ContainersNameTheLibraryTheirEditorsShow)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // The object is created through the factory by its type ID, which returns a base pointer owned
    // by the caller; the ASSERT makes sure that the cast in the next check is not null.
    std::unique_ptr<VBaseObject> project (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    ASSERT_NE (dynamic_cast<VProjectContainer*> (project.get()), nullptr);
    EXPECT_EQ (dynamic_cast<VProjectContainer*> (project.get())->VgetPaletteLibraryType(), 1);
    EXPECT_EQ (VSchematicContainer().VgetPaletteLibraryType(), 2);
    EXPECT_EQ (VControlSchematicContainer().VgetPaletteLibraryType(), 3);
    EXPECT_EQ (VProjectScheduleContainer().VgetPaletteLibraryType(), 5);
    // Type 0 is the library with an empty tree and an inactive search box.
    EXPECT_EQ (VProjectPresetContainer().VgetPaletteLibraryType(), 0);
}

//==============================================================================
/** Lua driver downloads against a fake server on loopback. */
class PaletteDriverDownloadTest : public ComponentSelectionDisplayTest
{
protected:
    static constexpr int driverID = 4000101;

    void SetUp() override
    {
        ComponentSelectionDisplayTest::SetUp();
        ASSERT_TRUE (manager().VloadAllDefinitions());
        // Some tests write a driver file straight into the cache before any download has run, so
        // the folder has to exist already.
        VSystemSettings::get().VgetLuaDriverCacheFolder().createDirectory();
    }

    // One element serves for the official list and for the driver file. The ID also goes into the
    // name and CTL_PCOL, so driver 4000101 appears as "Acme4000101". Attributes that only one of
    // the two needs, such as DL_URL, go into extra.
    static juce::String driverElement (int id, const juce::String& extra = {})
    {
        return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"Acme" + juce::String (id) + "\" DESC=\"Acme driver " + juce::String (id)
               + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" CAT1=\"OTHERS\" CAT2=\"AMPLIFIER\" MANUFACTURER=\"Acme\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\""
               + juce::String (id) + "\" VERSION=\"1.0.0\" " + extra + "/>";
    }

    static std::string driverFile (const juce::String& definitions)
    {
        // Wraps the definitions in the document that a driver archive contains. The ID inside the
        // definitions is independent of the file name, so a test can make the two disagree.
        return ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"MarwenConsole\" "
                "XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\" XML_LUA_VERSION=\"1.0.0\"></PELORA_HEADER>\n<LIBRARY><DRIVER_DEF>"
                + definitions + "</DRIVER_DEF></LIBRARY>\n</PELORA>\n").toStdString();
    }

    /** Puts drivers on the official list, not installed, each fetched from "/drivers/Lua_<id>.zip". */
    void listDrivers (juce::Array<int> ids, const juce::String& url = {})
    {
        juce::String elements;
        // A given URL is used for every listed ID. The default is a path without a host, which the
        // palette completes with the base URL of the fake server.
        for (int id : ids)
            elements << driverElement (id, "DL_URL=\"" + (url.isNotEmpty() ? url : "/drivers/Lua_" + juce::String (id) + ".zip") + "\"");
        auto list = juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("LuaOfficalDriver.xml");
        ASSERT_TRUE (VTestFiles::VwriteText (list, "<LIST><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"1\">" + elements + "</LUA_DRIVER_LIST></LIST>"));
        // The list goes through its file, as in the application. Tests call this before they make
        // the palette, since the leaves come from the definitions known at that time.
        ASSERT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
    }

    Palette& makeDownloadPalette()
    {
        Palette::Options options;
        options.downloadBaseUrl = server.VbaseUrl();
        // The palette takes its time for downloads from this clock, which no test here moves, so
        // real time passing during a test does not count.
        options.downloadClock = clock;
        return makePalette (std::move (options));
    }

    // Looks the leaf up anew on every call. A rebuild or a finished download can replace the
    // leaves, so a pointer kept from before may be dangling.
    VPaletteLeafItem* driverLeaf (int id = driverID) { return paletteLeafOf (palette->VgetDevicesBranch(), id); }

    static juce::String cachePath (int id = driverID) { return VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (id); }

    bool waitForDownload (int id = driverID)
    {
        // Downloads are tracked by the path of their cache file. The result arrives as a posted
        // message, so the message loop has to run while waiting; after 10 seconds the wait gives
        // up and returns false.
        return VTestEnvironment::VrunMessageLoopUntil ([this, id] { return ! palette->VisDownloadPending (cachePath (id)); }, 10000);
    }

    void doubleClick (VTreeLeafItem* leaf) { palette->VtreeItemDoubleClicked (leaf, 0, leaf->VgetItemID()); }

    // These members are destroyed before the palette member of the base class. That works because
    // TearDown, which runs earlier, has already removed the palette and with it the running
    // download.
    VFakeHttpServer server;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
};

TEST_F (PaletteDriverDownloadTest, DownloadInstallsTheDriverOnce)
{
    listDrivers ({ driverID });
    server.Vserve ("GET", "/drivers/Lua_4000101.zip",
                   Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000101.xml", driverFile (driverElement (driverID)) } })));
    auto& p = makeDownloadPalette();

    auto* leaf = driverLeaf();
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->VgetText(), "Acme4000101 - Not Installed Yet.");
    EXPECT_EQ (leaf->VgetTooltipNumber(), 211);
    EXPECT_EQ (paletteDragKindOf (*leaf), 0);
    EXPECT_TRUE (leaf->VisDoubleClickEnabled());

    doubleClick (leaf);
    // The second double-click comes while the first download is queued and must not start another;
    // the request count below has to stay at 1.
    doubleClick (leaf);
    EXPECT_EQ (paletteDragKindOf (*leaf), 0) << "still not draggable while the download runs";
    ASSERT_TRUE (waitForDownload());
    EXPECT_EQ (server.VcountRequests ("GET", "/drivers/Lua_4000101.zip"), 1);

    EXPECT_TRUE (juce::File (cachePath()).existsAsFile());
    // The archive is unpacked in a staging folder first, and only the finished file moves to the
    // cache. The folder must be gone after success as well as after failure.
    EXPECT_FALSE (Palette::VgetDriverStagingFolder (driverID).exists());
    // The library was reloaded by the installation, so the earlier pointer may no longer be valid
    // and the leaf is fetched again.
    leaf = driverLeaf();
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->VgetText(), "Acme4000101");
    EXPECT_EQ (leaf->VgetTooltipNumber(), 9);
    EXPECT_EQ (paletteDragKindOf (*leaf), 1);
    EXPECT_FALSE (leaf->VisDoubleClickEnabled());
    // The leaf carries the definition the library holds after the reload.
    EXPECT_EQ (leaf->VgetDefinition(), manager().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetDefinitionByID (driverID));
    auto* driver = manager().VgetLuaDeviceDriverDefinition (driverID);
    ASSERT_NE (driver, nullptr);
    EXPECT_TRUE (driver->VisInstalled());
    EXPECT_FALSE (driver->VisDownloadQueued());
    // The flat list behind the search has leaves of its own, separate from those in the tree. The
    // driver is the last entry, and it has to become active as well.
    auto* listLeaf = p.VgetItemList (1)->getLast();
    EXPECT_TRUE (listLeaf->VisActive());
}

TEST_F (PaletteDriverDownloadTest, FailedDownloadLeavesTheDriverNotInstalled)
{
    listDrivers ({ driverID });   // the server answers 404
    makeDownloadPalette();
    doubleClick (driverLeaf());
    ASSERT_TRUE (waitForDownload());
    // One request also means that a failed download is not repeated by itself; the user has to
    // double-click again, which the leaf still allows.
    EXPECT_EQ (server.VcountRequests ("GET", "/drivers/Lua_4000101.zip"), 1);
    EXPECT_EQ (driverLeaf()->VgetText(), "Acme4000101 - Not Installed Yet.");
    EXPECT_TRUE (driverLeaf()->VisDoubleClickEnabled());
    EXPECT_FALSE (manager().VgetLuaDeviceDriverDefinition (driverID)->VisDownloadQueued());
}

TEST_F (PaletteDriverDownloadTest, RefusedDownloadDoesNotLeaveTheDriverInstalling)
{
    // The address is refused before any job starts, so the checks follow the click directly,
    // without waiting. The queued flag must not remain set, because it would block later attempts.
    listDrivers ({ driverID }, "file:///etc/passwd");
    makeDownloadPalette();
    doubleClick (driverLeaf());
    EXPECT_FALSE (palette->VisDownloadPending (cachePath()));
    EXPECT_FALSE (manager().VgetLuaDeviceDriverDefinition (driverID)->VisDownloadQueued());
    EXPECT_TRUE (driverLeaf()->VisDoubleClickEnabled()) << "a later double-click may try again";
}

TEST_F (PaletteDriverDownloadTest, DownloadedArchiveCannotReplaceAnotherDriver)
{
    constexpr int otherID = 4000102;
    listDrivers ({ driverID, otherID });
    // Keeps the exact text of the installed file for the comparison at the end. The AUTHOR
    // attribute tells it apart from the versions in the archive, which are the same otherwise.
    const auto trusted = driverFile (driverElement (otherID, "AUTHOR=\"trusted\""));
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (cachePath (otherID)), juce::String (trusted), "\n"));

    // The archive holds a file for the other driver beside the asked one, and the asked
    // file defines the other driver.
    server.Vserve ("GET", "/drivers/Lua_4000101.zip",
                   Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000101.xml", driverFile (driverElement (otherID, "AUTHOR=\"evil\"")) },
                                                                 { "Lua_4000102.xml", driverFile (driverElement (otherID, "AUTHOR=\"evil\"")) } })));
    makeDownloadPalette();
    doubleClick (driverLeaf());
    ASSERT_TRUE (waitForDownload());

    // Only the file named after the requested ID counts, so the second entry is ignored. The first
    // one has the right name but defines 4000102 instead of 4000101, so it is rejected too: the
    // other driver keeps its file and the requested one stays uninstalled.
    EXPECT_EQ (VUpdateTestSupport::VreadFile (juce::File (cachePath (otherID))), trusted);
    EXPECT_FALSE (juce::File (cachePath()).exists());
    EXPECT_EQ (driverLeaf()->VgetText(), "Acme4000101 - Not Installed Yet.");
    EXPECT_FALSE (Palette::VgetDriverStagingFolder (driverID).exists());
}

TEST_F (PaletteDriverDownloadTest, InstalledDriverWithADownloadRunningReadsLoading)
{
    listDrivers ({ driverID });
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (cachePath()), juce::String (driverFile (driverElement (driverID)))));
    auto* driver = manager().VgetLuaDeviceDriverDefinition (driverID);
    // The list was loaded before the cache file was written, so the definition has to check the
    // disk again before it counts as installed.
    driver->VupdateInstalledState();
    ASSERT_TRUE (driver->VisInstalled());
    // Sets the flag by hand, with no request behind it. This holds the loading state still, so its
    // text, tooltip and drag kind can be checked without a race against a real download.
    driver->VsetDownloadQueued (true);

    makeDownloadPalette();
    auto* leaf = driverLeaf();
    EXPECT_EQ (leaf->VgetText(), "Acme4000101 - Loading ...");
    EXPECT_EQ (leaf->VgetTooltipNumber(), 212);
    EXPECT_EQ (paletteDragKindOf (*leaf), 0);
    EXPECT_FALSE (leaf->VisDoubleClickEnabled());

    // An installed driver does not download again.
    driver->VsetDownloadQueued (false);
    // Changing the flag on the driver does not restyle a leaf; the palette has to be told to
    // update it.
    palette->VupdateLuaDriverLeaf (leaf);
    EXPECT_EQ (leaf->VgetText(), "Acme4000101");
    doubleClick (leaf);
    EXPECT_FALSE (palette->VisDownloadPending (cachePath()));
}

TEST_F (PaletteDriverDownloadTest, RebuildDuringADownloadRestylesTheNewLeaves)
{
    listDrivers ({ driverID });
    auto response = Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000101.xml", driverFile (driverElement (driverID)) } }));
    // The delay keeps the download running while the tree is rebuilt twice. With an immediate
    // answer, the result could arrive before the old leaf is gone.
    response.delay = std::chrono::milliseconds (200);
    server.Vserve ("GET", "/drivers/Lua_4000101.zip", response);
    auto& p = makeDownloadPalette();
    p.VsetLibraryType (1);
    // With a search active the driver has a leaf in the tree and one in the results, and both are
    // replaced by the rebuilds.
    typeSearch (p, "acme");

    doubleClick (driverLeaf());
    p.VbuildLibraryTree (true);   // deletes the leaf that was double-clicked
    p.VbuildLibraryTree (true);
    ASSERT_TRUE (waitForDownload());

    // The finished download has to find the driver's current leaves by its ID; a pointer to the
    // double-clicked leaf would refer to a deleted item.
    EXPECT_EQ (driverLeaf()->VgetText(), "Acme4000101");
    // A driver leaf shows the bare name, in the search list too.
    EXPECT_EQ (paletteTextsOf (p.VgetSearchResultBranch()), juce::StringArray ({ "Acme4000101" }));
    EXPECT_TRUE (dynamic_cast<VTreeLeafItem*> (p.VgetSearchResultBranch()->getSubItem (0))->VisActive());
}

TEST_F (PaletteDriverDownloadTest, PaletteDestroyedBeforeTheResultArrivesIsClean)
{
    listDrivers ({ driverID });
    server.Vserve ("GET", "/drivers/Lua_4000101.zip",
                   Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000101.xml", driverFile (driverElement (driverID)) } })));
    makeDownloadPalette();
    doubleClick (driverLeaf());
    palette.reset();   // waits for the job; its posted result finds no palette
    // Gives a message that was already posted the chance to run, so a callback that still used the
    // destroyed palette would show up here.
    VTestEnvironment::VrunMessageLoop (50);
    // The flag is cleared when the palette handles the result. That it is still set shows that the
    // handler did not run.
    EXPECT_TRUE (manager().VgetLuaDeviceDriverDefinition (driverID)->VisDownloadQueued())
        << "nothing ran after the palette went";
}
} // namespace
