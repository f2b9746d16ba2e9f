#pragma once

#include "app/panels/VBaseSidePanel.h"
#include "ui/panels/VObjectPropertyDisplay.h"
#include "ui/widgets/VScrollWindow.h"

class VBaseContainer;
class VGUIComponent;

/**
    The right side panel of the main window: the property display of the current
    selection (`VObjectPropertyDisplay`) in a scroll window, titled "Object Property".

    One instance for the whole run: `VgetInstance` creates it on first use, whoever
    comes first; `VdeleteInstance` deletes it (the main window's owner does, at the
    end). The panel tells its resize listeners code 1.

    The four fill operations hand the selection to the display, which replaces its
    whole selection, lets each object fill the property table in list order and
    rebuilds the editors once. `b` and `c` are the editable and super-user flags the
    objects are asked with (non-zero is true). Edits made in a display filled here
    record no undo step. The object kind is accepted for the callers' sake; the
    display has no use for it.

    The views, links and container handed over are not owned and must outlive the
    selection (hand a new one before deleting them). Message thread only.
*/
class VObjectPropertyPanel : public VBaseSidePanel
{
public:
    /** The panel, created on the first call. */
    static VObjectPropertyPanel* VgetInstance();
    /** The panel if it exists, without creating it. */
    static VObjectPropertyPanel* VgetExistingInstance() noexcept;
    /** Deletes the panel (if any); a later `VgetInstance` makes a new one. */
    static void VdeleteInstance();

    ~VObjectPropertyPanel() override;

    //==============================================================================
    /** Shows a container's own properties; null shows nothing. */
    void VshowContainerProperties (int objectKind, VBaseContainer* container, int b, int c);
    /** Shows the properties of selected component views, through their models. */
    void VshowComponentProperties (int objectKind, const juce::Array<VGUIComponent*>* views, int b, int c);
    /** Shows the properties of selected IO point views. */
    void VshowIOProperties (int objectKind, const juce::Array<VGUIComponent*>* views, int b, int c);
    /** Shows the properties of selected links; each fills the table itself. */
    void VshowLinkProperties (int objectKind, const juce::Array<VGUIComponent*>* objects, int b, int c);

    //==============================================================================
    /** The display, made on the first call (or the first showing of the panel). */
    VObjectPropertyDisplay& VgetPropertyDisplay();
    VScrollWindow& VgetScrollWindow() noexcept                  { return scrollWindow; }

protected:
    /** The scroll window fills the area; the display is given the panel's size. */
    void VlayoutContent (juce::Rectangle<int> area) override;
    void visibilityChanged() override;

private:
    VObjectPropertyPanel();

    VScrollWindow scrollWindow;
    // Its two hundred rows cost the start-up a good share of its time, and the panel
    // waits hidden until a project or a driver is shown: made when first needed.
    std::unique_ptr<VObjectPropertyDisplay> propertyDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VObjectPropertyPanel)
};
