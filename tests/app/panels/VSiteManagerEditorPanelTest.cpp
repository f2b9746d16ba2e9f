// The site manager editor panel: taking the site-master device's editors, its
// three tabs with the palette library each selects, the refusal of a container of
// another kind, and the ownership of the scheduler and third-party editors.
#include "app/panels/VSiteManagerEditorPanel.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/editors/VSM3rdPartyControlEditor.h"
#include "ui/editors/VSchedulerEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

namespace
{
/** Editors that count how often each kind is deleted. */
int& schedulerDeletions()  { static int count = 0; return count; }
int& thirdPartyDeletions() { static int count = 0; return count; }

// Stands in for the scheduler editor the device would make and inherits its constructors, so it is
// built from the same arguments and the panel cannot tell the two apart.
class CountedSchedulerEditor : public VSchedulerEditor
{
public:
    using VSchedulerEditor::VSchedulerEditor;
    // Being an override, this destructor also runs when the panel deletes the editor through a
    // base pointer. That is the deletion the ownership tests count.
    ~CountedSchedulerEditor() override { ++schedulerDeletions(); }
};

class CountedThirdPartyEditor : public VSM3rdPartyControlEditor
{
public:
    using VSM3rdPartyControlEditor::VSM3rdPartyControlEditor;
    ~CountedThirdPartyEditor() override { ++thirdPartyDeletions(); }
};

class SiteManagerEditorPanelTest : public VMarwenDSPDeviceTest
{
protected:
    // The base fixture and the shared drawing resources come first, then the project, its device
    // and last the panel. TearDown undoes this from the panel downwards.
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        VbuildSharedDrawingResources();
        // Both counters are function statics that live as long as the test process, so without
        // this reset a test would start with the deletions of the one before it.
        schedulerDeletions() = thirdPartyDeletions() = 0;
        projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (projectObject.get());
        ASSERT_NE (project, nullptr);
        device = VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, project, true);
        ASSERT_NE (device, nullptr);
        panel = std::make_unique<VSiteManagerEditorPanel> (nullptr);
        panel->setBounds (0, 0, 900, 700);
    }

    // The panel goes before the project because its editors were built on containers of the
    // project's device. The palette instance and the drawing resources follow once no editor is
    // left.
    void TearDown() override
    {
        panel.reset();
        projectObject.reset();
        VComponentSelectionPanel::VdeleteInstance();
        VreleaseSharedDrawingResources();
        VMarwenDSPDeviceTest::TearDown();
    }

    // The device hands the container out through a pointer argument. The result is null if nothing
    // was written or the object is not a VBaseContainer.
    VBaseContainer* schedulerContainer() const
    {
        VBaseObject* scheduler = nullptr;
        device->VgetScheduleContainer (&scheduler);
        return dynamic_cast<VBaseContainer*> (scheduler);
    }

    /** The device's own editors: its pages, then the scheduler's and the list's. */
    juce::Array<VBaseObject*> deviceEditors() const
    {
        // Starts at a value the check below rejects, so the expected 2 can only come from the
        // call.
        int kind = -1;
        juce::Array<VBaseObject*> editors;
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        // After a failure the list is still returned as it is.
        EXPECT_TRUE (device->VcreateObjectEditor (nullptr, kind, editors));
        EXPECT_EQ (kind, 2);
        return editors;
    }

    /** One page editor and the two counted editors. */
    juce::Array<VBaseObject*> countedEditors() const
    {
        juce::Array<VBaseObject*> editors;
        for (auto* made : deviceEditors())
        {
            // Page editors are passed on. The device's own scheduler and third-party editors are
            // deleted here because no panel will take them over, and counted ones replace them
            // below.
            if (dynamic_cast<VControlPanelEditor*> (made) != nullptr)
                editors.add (made);
            else
                delete made;
        }
        // The cast names VComponent as the base through which the new editor becomes a VBaseObject
        // pointer.
        editors.add (static_cast<VComponent*> (new CountedSchedulerEditor (schedulerContainer())));
        editors.add (static_cast<VComponent*> (new CountedThirdPartyEditor (device->VgetThirdPartyControlContainer())));
        return editors;
    }

    // Reads the palette's shared instance and not the panel, so it shows what a tab change did
    // outside the panel.
    static int paletteLibrary()
    {
        return VComponentSelectionPanel::VgetInstance()->VgetSelectionDisplay().VgetLibraryType();
    }

    // Owns the project. The pointers project and device below are plain views that TearDown never
    // deletes, and project is this same object after the cast.
    std::unique_ptr<VBaseObject> projectObject;
    VProjectContainer* project = nullptr;
    VBorelineSMDevice* device = nullptr;
    std::unique_ptr<VSiteManagerEditorPanel> panel;
};
} // namespace

// Walks the tabs with the device's real editors and compares, for each, the editor shown, the
// palette library, the visibility of the pages and the layout.
TEST_F (SiteManagerEditorPanelTest, TheTabsShowPagesSchedulerAndControlListWithTheirPaletteLibraries)
{
    panel->VsetSiteManagerEditors (nullptr, deviceEditors(), device);
    ASSERT_EQ (panel->VgetPageCount(), device->VgetWebServerContainer()->VgetWebPages().size());
    ASSERT_GT (panel->VgetPageCount(), 0);
    ASSERT_NE (panel->VgetSchedulerEditor(), nullptr);
    ASSERT_NE (panel->VgetThirdPartyEditor(), nullptr);
    EXPECT_EQ (panel->VgetPageContainer(), device->VgetWebServerContainer());
    EXPECT_EQ (panel->VgetEditor(), panel->VgetPage (0));
    EXPECT_FALSE (log->VgetErrors().joinIntoString ("\n").contains ("VSiteManagerEditorPanel"));

    struct Step
    {
        int tab;
        int library;
        bool pagesShown;
    };
    // Page 0 is already shown after the set, so tab 0 comes last: it is tested as a return from
    // another tab.
    const Step steps[] = { { 1, VSiteManagerEditorPanel::schedulerLibraryType, false },
                           { 2, VSiteManagerEditorPanel::thirdPartyLibraryType, false },
                           { 0, VSiteManagerEditorPanel::pageLibraryType, true } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.tab);
        panel->VtabSelected (step.tab);
        EXPECT_EQ (panel->VgetCurrentTab(), step.tab);
        EXPECT_EQ (paletteLibrary(), step.library);
        EXPECT_EQ (panel->VgetPageDisplay().isVisible(), step.pagesShown);
        VBaseEditor* expected = step.tab == 0 ? panel->VgetPage (0)
                              : step.tab == 1 ? static_cast<VBaseEditor*> (panel->VgetSchedulerEditor())
                                              : static_cast<VBaseEditor*> (panel->VgetThirdPartyEditor());
        EXPECT_EQ (panel->VgetEditor(), expected);
        const int t = panel->VgetTitleBarHeight();
        // The panel is 900 wide, so a margin of 2 on both sides leaves 896. The bar runs from t +
        // 2 to t + 27 and the scroll window starts at t + 25, overlapping it by two pixels.
        EXPECT_EQ (panel->VgetTabBar().getBounds(), juce::Rectangle<int> (2, t + 2, 896, 25));
        EXPECT_EQ (panel->VgetScrollWindow()->getY(), t + 25);
    }

    // The tab already shown: only the palette follows.
    panel->VtabSelected (1);
    VComponentSelectionPanel::VgetInstance()->VsetLibraryType (2);
    // Keeps the editor's address, to show that selecting the same tab again does not swap the
    // editor.
    auto* shown = panel->VgetEditor();
    panel->VtabSelected (1);
    EXPECT_EQ (panel->VgetEditor(), shown);
    EXPECT_EQ (paletteLibrary(), VSiteManagerEditorPanel::schedulerLibraryType);

    // Other values do nothing.
    panel->VtabSelected (3);
    // Tabs run from 0 to 2, so 3 is the first value past the end. Tab and palette must both stay
    // as they were.
    EXPECT_EQ (panel->VgetCurrentTab(), 1);
    EXPECT_EQ (paletteLibrary(), VSiteManagerEditorPanel::schedulerLibraryType);
}

// The editors are a valid set and the container belongs to the same device, so its kind is the one
// thing left that can cause the refusal.
TEST_F (SiteManagerEditorPanelTest, AContainerOfAnotherKindIsRefusedAndLogged)
{
    // Passing the list hands over the editors even when the call refuses them, so the test must
    // not delete or use them afterwards.
    auto editors = countedEditors();
    panel->VsetSiteManagerEditors (nullptr, editors, device->VgetWebServerContainer());
    EXPECT_TRUE (log->VgetErrors().contains ("VSiteManagerEditorPanel::VsetSiteManagerEditors. Invalid container object! Abort."))
        << log->VgetErrors().joinIntoString ("\n");
    EXPECT_EQ (panel->VgetPageCount(), 0);
    EXPECT_EQ (panel->VgetSchedulerEditor(), nullptr);
    EXPECT_EQ (schedulerDeletions(), 1) << "the refused editors are not leaked";
    EXPECT_EQ (thirdPartyDeletions(), 1);
}

// Follows two counted pairs through a replacement, an incomplete set and the panel's end. Each
// pair must be deleted once, neither leaked nor deleted again.
TEST_F (SiteManagerEditorPanelTest, SettingEditorsTwiceDeletesTheFirstPairExactlyOnce)
{
    panel->VsetSiteManagerEditors (nullptr, countedEditors(), device);
    panel->VtabSelected (1);
    panel->VsetSiteManagerEditors (nullptr, countedEditors(), device);
    // The scheduler tab was open during the second call, so the first pair is deleted while one of
    // it is on display. A count of 2 here would mean the new pair was lost too.
    EXPECT_EQ (schedulerDeletions(), 1);
    EXPECT_EQ (thirdPartyDeletions(), 1);
    EXPECT_NE (panel->VgetEditor(), nullptr);

    // A set without the two editors keeps the pages and says so.
    juce::Array<VBaseObject*> pagesOnly;
    for (auto* made : deviceEditors())
        if (dynamic_cast<VControlPanelEditor*> (made) != nullptr)
            pagesOnly.add (made);
        else
            delete made;
    panel->VsetSiteManagerEditors (nullptr, pagesOnly, device);
    // The incomplete set still replaces what was there: the second pair is deleted although no new
    // pair arrives.
    EXPECT_EQ (schedulerDeletions(), 2);
    EXPECT_TRUE (log->VgetErrors().contains ("VSiteManagerEditorPanel::VsetSiteManagerEditors. Not all editors are available! Abort."));
    EXPECT_GT (panel->VgetPageCount(), 0);

    panel.reset();
    // The counts stay at 2 when the panel goes, since both pairs were already deleted. A 3 would
    // mean the panel still held a deleted editor.
    EXPECT_EQ (schedulerDeletions(), 2);
    EXPECT_EQ (thirdPartyDeletions(), 2);
}
