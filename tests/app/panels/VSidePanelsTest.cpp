// The two shared side panels around the real property display and palette: their
// mirrored layouts, collapsing and the resize listeners, the online notice, the
// border's width limits, the fill operations and the single instances.
#include "model/definitions/VDefinitionTestSupport.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "texts/VEditionTable.h"
#include "ui/views/core/VGUISizableComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bounds = juce::Rectangle<int>;
using Calls = std::vector<std::pair<std::string, int>>;

/** Records every resize notice as (listener name, code). */
class RecordingResizeListener : public VTopLevelPanelResizeListener
{
public:
    // Keeps a reference to the caller's list, so two listeners given the same list show the order
    // in which they were told. The list must be declared before its listeners and outlive them.
    RecordingResizeListener (std::string nameToUse, Calls& callsToUse) : name (std::move (nameToUse)), calls (callsToUse) {}
    void VtopLevelPanelResizedHandler (int code) override { calls.emplace_back (name, code); }

private:
    std::string name;
    Calls& calls;
};

/** A model that reports its kinds and records each fill with the flags it was given. */
class FillRecordingModel : public VNamedComponent
{
public:
    // The fill list is shared by reference between models, so one list shows both which models
    // were asked and in what order.
    FillRecordingModel (std::string nameToUse, std::vector<std::string>& fillsToUse) : name (std::move (nameToUse)), fills (fillsToUse) {}

    // Records the call before handing over the values, so a model without values still leaves a
    // trace. Model "a" called with editable true and superUser false adds "a e-"; with the flags
    // swapped it adds "a -s".
    bool VfillObjectProperties (VObjectPropertyTable& table, bool editable, bool superUser) override
    {
        fills.push_back (name + (editable ? " e" : " -") + (superUser ? "s" : "-"));
        for (const auto& [kind, value] : values)
            table.VsetPropertyValue (kind, false, value);
        return true;
    }

    // Property kind to value. It is public so that a test can choose the kinds after construction;
    // an empty map reports none.
    std::map<int, juce::var> values;

private:
    std::string name;
    std::vector<std::string>& fills;
};

// Loads an embedded image through juce::ImageCache, which returns the same shared image for the
// same data. Image's == compares that shared pixel data rather than the picture, so a copy decoded
// separately would not match. An unknown resource gives a null image.
juce::Image sidePanelImage (const char* name)
{
    int size = 0;
    const void* data = VUtility::VgetEmbeddedResource (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

/** A mouse event at a point of the target, pressed at `downAt`. */
juce::MouseEvent sidePanelMouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt)
{
    // One time stamp serves for both the press and the event. Both positions are in the target's
    // own space, and a drag's offset is the difference between position and downAt.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, 1, false);
}

class SidePanels : public VDefinitionTest
{
protected:
    void SetUp() override
    {
        VDefinitionTest::SetUp();
        VUtility::VsetEdition (7);
    }

    void TearDown() override
    {
        // The panels go before the base fixture is torn down, because the palette writes its tree
        // strings to the system settings while it is being deleted. It also makes the next test
        // start with new panels, expanded and in design mode.
        VObjectPropertyPanel::VdeleteInstance();
        VComponentSelectionPanel::VdeleteInstance();
        VUtility::VsetEdition (7);
        VDefinitionTest::TearDown();
    }

    /** Both panels, each 250 x 600. */
    std::vector<VBaseSidePanel*> bothPanels()
    {
        // VgetInstance creates a panel that does not exist yet. The returned pointers stay owned
        // by the panel classes, so callers must not delete them.
        std::vector<VBaseSidePanel*> panels { VObjectPropertyPanel::VgetInstance(), VComponentSelectionPanel::VgetInstance() };
        for (auto* panel : panels)
            panel->setSize (250, 600);
        return panels;
    }
};

//==============================================================================
TEST_F (SidePanels, TwinsLayOutTheirPartsOnTheirOwnSide)
{
    auto& properties = *VObjectPropertyPanel::VgetInstance();
    auto& palette = *VComponentSelectionPanel::VgetInstance();
    properties.setSize (250, 600);
    palette.setSize (250, 600);
    // Mode 1 is what adds the notice to the panel. In mode 0 it has no parent, and the child order
    // check at the end of the loop would get an index of -1.
    properties.VsetOnlineMode (1);
    palette.VsetOnlineMode (1);

    struct Case
    {
        VBaseSidePanel* panel;
        juce::Component* content;
        Bounds notice, buttons, title;
        juce::String caption;
        const char* collapseImage;
        const char* expandImage;
        int code;
    };
    // For a 250 x 600 panel the title row is 20 high, which leaves 580 below it, and the 20-wide
    // button and the 230-wide title fill its width. The two arrow images swap roles between the
    // rows.
    const Case cases[] = {
        { &properties, &properties.VgetScrollWindow(), { 3, 20, 244, 580 }, { 0, 0, 20, 20 }, { 20, 0, 230, 20 },
          "Object Property", "RightArrowIcon_png", "LeftArrowIcon_png", 1 },
        { &palette, &palette.VgetSelectionDisplay(), { 0, 20, 247, 580 }, { 230, 0, 20, 20 }, { 0, 0, 230, 20 },
          "Component Library", "LeftArrowIcon_png", "RightArrowIcon_png", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        auto& p = *c.panel;
        EXPECT_EQ (c.content->getBounds(), Bounds (0, 20, 250, 580));
        EXPECT_EQ (p.VgetOnlineLabel().getBounds(), c.notice);
        // The two buttons share one place, which works because collapsing shows one and hides the
        // other.
        EXPECT_EQ (p.VgetCollapseButton().getBounds(), c.buttons);
        EXPECT_EQ (p.VgetExpandButton().getBounds(), c.buttons);
        EXPECT_EQ (p.VgetTitleLabel().getBounds(), c.title);
        EXPECT_EQ (p.VgetExpandArea().getBounds(), Bounds (0, 20, 250, 580));
        // The border component covers the whole panel, content included. Its hit test takes the
        // mouse only near the inner edge, so the parts beneath stay usable.
        EXPECT_EQ (p.VgetResizableBorder().getBounds(), Bounds (0, 0, 250, 600));
        EXPECT_EQ (p.VgetSideCode(), c.code);

        EXPECT_EQ (p.VgetTitleLabel().getText(), c.caption);
        EXPECT_EQ (p.VgetCollapsedTitle().VgetText(), c.caption);
        EXPECT_TRUE (p.VgetTitleLabel().getTooltip().isNotEmpty());
        EXPECT_EQ (p.VgetOnlineLabel().getText(), "Under ONLINE mode\nSelection Not Available");
        // The alpha of 0x99 is 153 of 255, or 60 percent black, so the content stays visible but
        // dimmed behind the notice.
        EXPECT_EQ (p.VgetOnlineLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0x99000000));

        const auto collapseImage = sidePanelImage (c.collapseImage);
        // Two null images compare equal, so a missing resource has to stop the test here or the
        // comparison below could pass without a picture. Both image names are loaded by this line,
        // one in each pass.
        ASSERT_TRUE (collapseImage.isValid());
        EXPECT_TRUE (p.VgetCollapseButton().getNormalImage() == collapseImage);
        EXPECT_TRUE (p.VgetExpandButton().getNormalImage() == sidePanelImage (c.expandImage));

        // The content lies behind the title row's parts and the notice.
        EXPECT_EQ (p.getIndexOfChildComponent (c.content), 0);
        EXPECT_EQ (p.getIndexOfChildComponent (&p.VgetOnlineLabel()), p.getNumChildComponents() - 1);
    }
    EXPECT_NE (properties.VgetTitleLabel().getTooltip(), palette.VgetTitleLabel().getTooltip());

    // Collapsed to the owner's 20-pixel strip, the turned title runs down below the arrow.
    for (auto* panel : { (VBaseSidePanel*) &properties, (VBaseSidePanel*) &palette })
    {
        // The panel changes only its state here; the width is the owner's job, so the test sets
        // the 20 pixels itself.
        panel->VsetCollapsed (true);
        panel->setSize (20, 600);
        // These bounds are the label's own, before its rotation: 580 long and 20 high, like an
        // ordinary line of text.
        EXPECT_EQ (panel->VgetCollapsedTitle().getBounds(), Bounds (-20, 0, 580, 20));
        // getBoundsInParent applies the transform, so the 580 x 20 label becomes 20 x 580. It
        // starts at y 20, under the arrow, and ends at 600, the panel's height.
        EXPECT_EQ (panel->VgetCollapsedTitle().getBoundsInParent(), Bounds (0, 20, 20, 580));
        EXPECT_EQ (panel->VgetExpandArea().getBounds(), Bounds (0, 20, 20, 580));
    }
}

TEST_F (SidePanels, PropertyDisplayIsGivenThePanelSizeAtLeast200Wide)
{
    auto& panel = *VObjectPropertyPanel::VgetInstance();
    // At 150 the display stays 200 wide and is wider than the window it scrolls in. From 200
    // upwards it takes the panel's width, as with 250 and 350.
    for (const auto& [panelWidth, displayWidth] : { std::pair { 150, 200 }, std::pair { 250, 250 }, std::pair { 350, 350 } })
    {
        panel.setSize (panelWidth, 600);
        EXPECT_EQ (panel.VgetScrollWindow().getBounds(), Bounds (0, 20, panelWidth, 580));
        EXPECT_EQ (panel.VgetPropertyDisplay().getWidth(), displayWidth) << panelWidth;
        EXPECT_EQ (panel.VgetScrollWindow().getViewedComponent(), &panel.VgetPropertyDisplay());
    }
}

//==============================================================================
TEST_F (SidePanels, CollapsingTellsEachListenerOnceWithThePanelsCode)
{
    for (auto* panel : bothPanels())
    {
        const int code = panel->VgetSideCode();
        SCOPED_TRACE (code);
        Calls calls;
        // These listeners live for one pass of the loop while the panels live until TearDown, so
        // both must be removed before the pass ends. Otherwise a later layout would call a
        // destroyed object.
        RecordingResizeListener first ("first", calls), second ("second", calls);
        panel->VaddResizeListener (&first);
        panel->VaddResizeListener (&second);
        panel->VaddResizeListener (&first);      // duplicates and null are ignored
        panel->VaddResizeListener (nullptr);

        // A new panel is already expanded, so this changes nothing.
        panel->VsetCollapsed (false);
        EXPECT_TRUE (calls.empty()) << "an unchanged state tells nobody";

        // Calling the handler directly makes the change happen at once, without waiting for a
        // click message to be delivered.
        panel->buttonClicked (&panel->VgetCollapseButton());
        EXPECT_TRUE (panel->VisCollapsed());
        // The listener added last is told first. A duplicate kept by mistake would show up as a
        // second "first" entry.
        EXPECT_EQ (calls, (Calls { { "second", code }, { "first", code } }));
        EXPECT_FALSE (panel->VgetCollapseButton().isVisible());
        EXPECT_TRUE (panel->VgetExpandButton().isVisible());
        EXPECT_TRUE (panel->VgetCollapsedTitle().isVisible());
        EXPECT_TRUE (panel->VgetExpandArea().isVisible());

        calls.clear();
        panel->VsetCollapsed (true);
        EXPECT_TRUE (calls.empty());

        // A click on the strip expands again.
        auto& area = panel->VgetExpandArea();
        // Press and release are at the same point, which makes this a plain click and not a drag.
        area.mouseUp (sidePanelMouseEvent (area, { 5.0f, 50.0f }, { 5.0f, 50.0f }));
        EXPECT_FALSE (panel->VisCollapsed());
        // The code is the same as for collapsing: it names the side, not the new state. A listener
        // has to ask the panel whether it is collapsed.
        EXPECT_EQ (calls, (Calls { { "second", code }, { "first", code } }));
        EXPECT_TRUE (panel->VgetCollapseButton().isVisible());
        EXPECT_FALSE (panel->VgetExpandButton().isVisible());
        EXPECT_FALSE (panel->VgetCollapsedTitle().isVisible());
        EXPECT_FALSE (panel->VgetExpandArea().isVisible());

        // Every layout tells them too; a removed listener hears nothing more.
        calls.clear();
        panel->VremoveResizeListener (&second);
        // The width must differ from the current 250, because JUCE does not call resized() when
        // the size stays the same.
        panel->setSize (300, 600);
        EXPECT_EQ (calls, (Calls { { "first", code } }));

        panel->buttonClicked (&panel->VgetCollapseButton());
        panel->buttonClicked (&panel->VgetExpandButton());
        EXPECT_FALSE (panel->VisCollapsed());
        panel->VremoveResizeListener (&first);
    }
}

TEST_F (SidePanels, OnlineNoticeFollowsTheModeAndTheCollapsedState)
{
    auto panels = bothPanels();
    // The same tree is checked after the loop, where its visibility must follow the mode.
    auto& paletteTree = VComponentSelectionPanel::VgetInstance()->VgetSelectionDisplay().VgetTreeView();
    for (auto* panel : panels)
    {
        auto& notice = panel->VgetOnlineLabel();
        SCOPED_TRACE (panel->VgetSideCode());
        EXPECT_EQ (notice.getParentComponent(), nullptr) << "design mode at start";

        panel->VsetOnlineMode (1);
        EXPECT_EQ (notice.getParentComponent(), panel);
        EXPECT_TRUE (notice.isVisible());

        panel->VsetCollapsed (true);
        // Collapsing only hides the notice. It stays a child of the panel, so expanding can show
        // it again without another mode change.
        EXPECT_FALSE (notice.isVisible());
        panel->VsetCollapsed (false);
        EXPECT_TRUE (notice.isVisible());

        // Going online while collapsed keeps the notice hidden until the panel expands.
        panel->VsetOnlineMode (0);
        EXPECT_EQ (notice.getParentComponent(), nullptr);
        panel->VsetCollapsed (true);
        panel->VsetOnlineMode (1);
        EXPECT_EQ (notice.getParentComponent(), panel);
        EXPECT_FALSE (notice.isVisible());
        panel->VsetCollapsed (false);
        EXPECT_TRUE (notice.isVisible());

        // Other modes are only stored.
        panel->VsetOnlineMode (2);
        // The notice was attached by mode 1 and mode 2 leaves it there; only the return to 0 takes
        // it off.
        EXPECT_EQ (panel->VgetOnlineMode(), 2);
        EXPECT_EQ (notice.getParentComponent(), panel);
        panel->VsetOnlineMode (0);
        EXPECT_EQ (notice.getParentComponent(), nullptr);
    }

    auto& palette = *VComponentSelectionPanel::VgetInstance();
    // The loop left both panels in mode 0, so this is a real change of mode. The tree hidden by
    // mode 1 stays hidden in mode 2 and comes back with 0.
    palette.VsetOnlineMode (1);
    EXPECT_FALSE (paletteTree.isVisible());
    palette.VsetOnlineMode (2);
    EXPECT_FALSE (paletteTree.isVisible());
    palette.VsetOnlineMode (0);
    EXPECT_TRUE (paletteTree.isVisible());

    // The property display stays where it is behind the notice.
    auto& properties = *VObjectPropertyPanel::VgetInstance();
    properties.VsetOnlineMode (1);
    EXPECT_TRUE (properties.VgetScrollWindow().isVisible());
}

TEST_F (SidePanels, BorderDragStopsAt100And350OnTheInnerEdge)
{
    juce::Component window;
    window.setSize (1000, 600);
    auto* properties = VObjectPropertyPanel::VgetInstance();
    auto* palette = VComponentSelectionPanel::VgetInstance();
    // A JUCE parent does not own its children, so the window only lends the panels a coordinate
    // space and the fixture still deletes them.
    window.addChildComponent (properties);
    window.addChildComponent (palette);

    struct Case
    {
        VBaseSidePanel* panel;
        Bounds start;
        float edgeX;          // where the inner edge is grabbed, in the border's space
        float drag;
        Bounds expected;
    };
    // The width is held between 100 and 350 while the outer edge stays put. Pulling the property
    // panel by -300 asks for 550 and gets 350, so x becomes 1000 - 350 = 650. Pushing it by 200
    // asks for 50 and gets 100, at x 900. The palette keeps x at 0 and only its width changes.
    const Case cases[] = {
        // The property panel sits on the right and is pulled at its left edge.
        { properties, { 750, 0, 250, 600 }, 1.0f, -300.0f, { 650, 0, 350, 600 } },
        { properties, { 750, 0, 250, 600 }, 1.0f, 200.0f, { 900, 0, 100, 600 } },
        { properties, { 750, 0, 250, 600 }, 1.0f, -50.0f, { 700, 0, 300, 600 } },
        // The palette sits on the left and is pulled at its right edge.
        { palette, { 0, 0, 250, 600 }, 248.0f, 300.0f, { 0, 0, 350, 600 } },
        { palette, { 0, 0, 250, 600 }, 248.0f, -200.0f, { 0, 0, 100, 600 } },
        { palette, { 0, 0, 250, 600 }, 248.0f, 30.0f, { 0, 0, 280, 600 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start.toString() + " by " + juce::String (c.drag));
        // Starting each case from 250 wide keeps the result of one drag out of the next.
        c.panel->setBounds (c.start);
        // Through the component's public face: the border's own overrides are protected.
        juce::Component& border = c.panel->VgetResizableBorder();
        const juce::Point<float> grab { c.edgeX, 300.0f };
        border.mouseDown (sidePanelMouseEvent (border, grab, grab));
        border.mouseDrag (sidePanelMouseEvent (border, grab + juce::Point<float> (c.drag, 0.0f), grab));
        border.mouseUp (sidePanelMouseEvent (border, grab + juce::Point<float> (c.drag, 0.0f), grab));
        EXPECT_EQ (c.panel->getBounds(), c.expected);
    }

    // The far edge is no border: a press there drags nothing.
    properties->setBounds (750, 0, 250, 600);
    // The width is back at 250, so x 248 lies at the right edge. That is the palette's grab point,
    // but here it is the outer side.
    juce::Component& border = properties->VgetResizableBorder();
    EXPECT_FALSE (border.hitTest (248, 300));
    EXPECT_TRUE (border.hitTest (1, 300));

    window.removeChildComponent (properties);
    window.removeChildComponent (palette);
}

TEST_F (SidePanels, CollapsedStripHasNoBorderToDragWider)
{
    // The owner keeps a collapsed panel 20 wide and ignores its width while it stays
    // collapsed: a border drag would widen the strip over the workspace unnoticed.
    for (auto* panel : bothPanels())
    {
        panel->VsetCollapsed (true);
        panel->setSize (20, 600);
        EXPECT_FALSE (panel->VgetResizableBorder().isVisible());
        panel->VsetCollapsed (false);
        EXPECT_TRUE (panel->VgetResizableBorder().isVisible());
    }
}

//==============================================================================
TEST_F (SidePanels, FillOperationsHandTheSelectionToTheDisplayInListOrder)
{
    auto& panel = *VObjectPropertyPanel::VgetInstance();
    panel.setSize (250, 600);
    auto& display = panel.VgetPropertyDisplay();

    std::vector<std::string> fills;
    FillRecordingModel a ("a", fills), b ("b", fills);
    // Kinds 1 and 5 come from different models, so seeing both in the display proves that the two
    // fills were combined.
    a.values[1] = "Mixer";
    b.values[5] = 100;
    VGUISizableComponent viewA (&a), viewB (&b);
    // View B comes first on purpose: list order then differs from the order in which the models
    // were made.
    const juce::Array<VGUIComponent*> views { &viewB, &viewA };

    // The last two arguments arrive at the models as editable and superUser, so 1, 0 is recorded
    // as "e-". The calls below cover "-s" and "es".
    panel.VshowComponentProperties (3, &views, 1, 0);
    EXPECT_EQ (fills, (std::vector<std::string> { "b e-", "a e-" })) << "each model once, in list order";
    EXPECT_TRUE (display.VisKindShown (1));
    EXPECT_TRUE (display.VisKindShown (5));
    EXPECT_GT (display.getHeight(), 0);

    fills.clear();
    panel.VshowIOProperties (0, &views, 0, 1);
    EXPECT_EQ (fills, (std::vector<std::string> { "b -s", "a -s" }));

    fills.clear();
    panel.VshowLinkProperties (0, &views, 1, 1);
    EXPECT_EQ (fills, (std::vector<std::string> { "b es", "a es" }));

    // A container (or none) replaces the whole selection.
    fills.clear();
    // With no container there is nothing to ask, so no model is filled, and the kinds of the
    // earlier selection must go. The display's height falls to 0.
    panel.VshowContainerProperties (0, nullptr, 1, 1);
    EXPECT_TRUE (fills.empty());
    EXPECT_FALSE (display.VisKindShown (1));
    EXPECT_FALSE (display.VisKindShown (5));
    EXPECT_EQ (display.getHeight(), 0);

    // A null list counts as an empty selection.
    panel.VshowComponentProperties (0, nullptr, 1, 1);
    EXPECT_TRUE (fills.empty());
}

//==============================================================================
TEST_F (SidePanels, PaletteSavesItsFiveTreeStringsBeforeItGoes)
{
    auto& settings = VSystemSettings::get();
    juce::String* strings[] = { &settings.systemBorelineBrandTree, &settings.systemBorelineTypeTree, &settings.dspTree,
                                &settings.controlTree, &settings.ctlTree };

    auto* first = VComponentSelectionPanel::VgetInstance();
    EXPECT_EQ (VComponentSelectionPanel::VgetInstance(), first);
    EXPECT_EQ (VComponentSelectionPanel::VgetExistingInstance(), first);
    auto* devices = first->VgetSelectionDisplay().VgetDevicesBranch();
    ASSERT_NE (devices, nullptr);
    // Closing one branch while the other stays open gives the saved string something to tell
    // apart.
    devices->setOpen (false);

    // The marker shows that a string was really written: it must vanish from all five, even where
    // the new value is empty.
    for (auto* text : strings)
        *text = "(stale)";
    VComponentSelectionPanel::VdeleteInstance();
    // VgetExistingInstance reports null and does not create a panel, unlike VgetInstance.
    EXPECT_EQ (VComponentSelectionPanel::VgetExistingInstance(), nullptr);
    for (auto* text : strings)
        EXPECT_FALSE (text->contains ("stale"));
    // The brand string lists the open branches, so the closed devices branch is missing from it.
    EXPECT_TRUE (settings.systemBorelineBrandTree.contains ("(Other System Components)"));
    EXPECT_FALSE (settings.systemBorelineBrandTree.contains ("(Devices)"));

    VComponentSelectionPanel::VdeleteInstance();   // none left: nothing happens
    auto* second = VComponentSelectionPanel::VgetInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (second->VgetSelectionDisplay().VgetDevicesBranch()->isOpen()) << "the saved state is read back";

    // The property panel's instance is its own.
    auto* properties = VObjectPropertyPanel::VgetInstance();
    EXPECT_EQ (VObjectPropertyPanel::VgetExistingInstance(), properties);
    VObjectPropertyPanel::VdeleteInstance();
    EXPECT_EQ (VObjectPropertyPanel::VgetExistingInstance(), nullptr);
    // Deleting one panel must leave the other's instance alone.
    EXPECT_EQ (VComponentSelectionPanel::VgetExistingInstance(), second);
}

TEST_F (SidePanels, PaletteOperationsReachThePalette)
{
    auto& panel = *VComponentSelectionPanel::VgetInstance();
    auto& palette = panel.VgetSelectionDisplay();

    panel.VsetLibraryType (2);
    EXPECT_EQ (palette.VgetLibraryType(), 2);

    // The container is local to the test and the palette keeps a pointer to it, so it has to be
    // detached before the test ends, while the panel still exists.
    VProjectPresetContainer presets;
    panel.VsetPresetContainer (&presets);
    EXPECT_EQ (palette.VgetProjectPresetContainer(), &presets);
    // No refresh is requested after this call: adding a preset to the attached container is enough
    // to put a leaf in the tree.
    ASSERT_TRUE (presets.VaddProjectPresetData (4, "Evening", true));
    ASSERT_EQ (palette.VgetPresetRoot()->getNumSubItems(), 1);
    auto* leaf = dynamic_cast<VTreeLeafItem*> (palette.VgetPresetRoot()->getSubItem (0));
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->VgetText(), "Evening");
    panel.VsetPresetContainer (nullptr);
    EXPECT_EQ (palette.VgetProjectPresetContainer(), nullptr);

    // The rebuild keeps the open branches the user left: it saves them first.
    auto& settings = VSystemSettings::get();
    // The stored string says the opposite of the branches set below. A rebuild that read it
    // without saving first would open the devices branch and fail the checks.
    settings.systemBorelineBrandTree = "(Devices)";
    palette.VgetDevicesBranch()->setOpen (false);
    palette.VgetOtherComponentsBranch()->setOpen (true);
    panel.VrebuildLibrary();
    EXPECT_FALSE (palette.VgetDevicesBranch()->isOpen());
    EXPECT_TRUE (palette.VgetOtherComponentsBranch()->isOpen());
    EXPECT_FALSE (settings.systemBorelineBrandTree.contains ("(Devices)"));
}
} // namespace
