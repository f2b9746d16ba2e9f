// The shared side panels in the Console: placed beside the project panel in the
// project view, expanded and set to design mode when a project opens, followed when
// they collapse or change width, and deleted with the Console.
#include "app/VConsoleTestRig.h"
#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "app/panels/VProjectEditorPanel.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VBaseEditor.h"

using namespace VConsoleTesting;

TEST_F (ConsoleRig, SidePanelsFollowTheProjectAndTheirOwnResizing)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    auto* palette = VComponentSelectionPanel::VgetExistingInstance();
    auto* properties = VObjectPropertyPanel::VgetExistingInstance();
    ASSERT_NE (palette, nullptr);
    ASSERT_NE (properties, nullptr);
    EXPECT_EQ (palette->getParentComponent(), &started);
    EXPECT_EQ (properties->getParentComponent(), &started);
    EXPECT_FALSE (palette->isVisible()); // the network view has no side panels

    // Left collapsed and online from before: a new project opens both in design mode.
    palette->VsetCollapsed (true);
    palette->VsetOnlineMode (1);
    properties->VsetOnlineMode (1);
    ASSERT_TRUE (started.VnewEmptyProject());
    EXPECT_TRUE (palette->isVisible() && properties->isVisible());
    EXPECT_FALSE (palette->VisCollapsed());
    EXPECT_EQ (palette->VgetOnlineMode(), 0);
    EXPECT_EQ (properties->VgetOnlineMode(), 0);
    EXPECT_EQ (palette->getBounds(), juce::Rectangle<int> (0, 0, 250, 700));
    EXPECT_EQ (properties->getBounds(), juce::Rectangle<int> (750, 0, 250, 700));
    EXPECT_EQ (started.VgetProjectPanel()->getBounds(), juce::Rectangle<int> (250, 0, 500, 700));

    // Collapsing, a new width and expanding again: the Console lays itself out anew.
    properties->VsetCollapsed (true);
    EXPECT_EQ (properties->getBounds(), juce::Rectangle<int> (980, 0, 20, 700));
    EXPECT_EQ (started.VgetProjectPanel()->getBounds(), juce::Rectangle<int> (250, 0, 730, 700));
    palette->setSize (300, 700); // as a drag at its border does
    EXPECT_EQ (started.VgetProjectPanel()->getBounds(), juce::Rectangle<int> (300, 0, 680, 700));
    properties->VsetCollapsed (false);
    EXPECT_EQ (properties->getBounds(), juce::Rectangle<int> (750, 0, 250, 700));

    // A pending palette refresh is spent on the next switch to the network view.
    started.VsetPaletteRefreshPending (true);
    started.VshowNetworkView();
    EXPECT_FALSE (started.VisPaletteRefreshPending());
    EXPECT_FALSE (palette->isVisible());

    console.reset();
    EXPECT_EQ (VComponentSelectionPanel::VgetExistingInstance(), nullptr);
    EXPECT_EQ (VObjectPropertyPanel::VgetExistingInstance(), nullptr);
}

TEST_F (ConsoleRig, PropertyPanelShowsTheOpenProjectsRowsAndNothingOnceItCloses)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    ASSERT_TRUE (started.VnewEmptyProject());
    auto* project = started.VgetProject();
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (2, "Night", false));
    auto* properties = VObjectPropertyPanel::VgetExistingInstance();
    ASSERT_NE (properties, nullptr);
    auto& display = properties->VgetPropertyDisplay();

    // Nothing selected: the editor shows the project's own rows.
    auto* editor = started.VgetProjectPanel()->VgetEditor();
    ASSERT_NE (editor, nullptr);
    editor->VupdatePropertyPanel (true);
    ASSERT_TRUE (display.VisKindShown (113));

    project->VsetModifiedWithChildren (false);
    display.VpropertyInputBoxValueChanged (113, juce::var ("Night"));
    EXPECT_EQ (project->VgetPowerOnPreset(), 2);
    EXPECT_TRUE (project->VisModified());

    prompts.service.VqueueAlertAnswer (1); // do not save
    ASSERT_TRUE (started.VcloseProject());
    EXPECT_FALSE (display.VisKindShown (113));
    EXPECT_EQ (display.getHeight(), 0);
}
