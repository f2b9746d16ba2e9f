/*
 * Manages the single property panel and forwards each selection to its display. The display is
 * built by VgetPropertyDisplay, reached from the first fill or the first showing, while layout
 * only resizes one that exists. The scroll window shows the display but does not own it, so the
 * destructor has to separate the two.
 */
#include "app/panels/VObjectPropertyPanel.h"

#include <memory>

namespace
{
constexpr int propertyPanelCaption = 239;
constexpr int propertyPanelTooltip = 172;

// A plain pointer: the panel must go through `VdeleteInstance` while the GUI still
// runs, never in the static clean-up after it.
VObjectPropertyPanel* propertyPanelInstance = nullptr;
} // namespace

//==============================================================================
VObjectPropertyPanel* VObjectPropertyPanel::VgetInstance()
{
    if (propertyPanelInstance == nullptr)
        propertyPanelInstance = new VObjectPropertyPanel();
    return propertyPanelInstance;
}

VObjectPropertyPanel* VObjectPropertyPanel::VgetExistingInstance() noexcept
{
    // Null before the first VgetInstance and again after VdeleteInstance.
    return propertyPanelInstance;
}

void VObjectPropertyPanel::VdeleteInstance()
{
    // Cleared before the panel goes, so nothing its destruction reaches finds it.
    std::unique_ptr<VObjectPropertyPanel> going (propertyPanelInstance);
    propertyPanelInstance = nullptr;
}

//==============================================================================
VObjectPropertyPanel::VObjectPropertyPanel()
    : VBaseSidePanel (Look { VTopLevelPanelResizeListener::rightSidePanel, propertyPanelCaption, propertyPanelTooltip,
                             "RightArrowIcon_png", "LeftArrowIcon_png" })
{
    addAndMakeVisible (scrollWindow, 0);
}

VObjectPropertyDisplay& VObjectPropertyPanel::VgetPropertyDisplay()
{
    if (propertyDisplay == nullptr)
    {
        propertyDisplay = std::make_unique<VObjectPropertyDisplay>();
        // The false keeps ownership with propertyDisplay; with true the scroll window would delete
        // the same object too.
        scrollWindow.setViewedComponent (propertyDisplay.get(), false);
        // A layout that ran before the display existed passed it over, so the size is given here.
        propertyDisplay->VsetPanelSize (getWidth(), getHeight());
    }
    return *propertyDisplay;
}

void VObjectPropertyPanel::visibilityChanged()
{
    VBaseSidePanel::visibilityChanged();
    if (isVisible())
        VgetPropertyDisplay();
}

VObjectPropertyPanel::~VObjectPropertyPanel()
{
    // Members are destroyed in reverse order, so the display goes before the scroll window.
    // Detaching it here keeps the window from showing a component that is being deleted.
    scrollWindow.setViewedComponent (nullptr, false);
}

//==============================================================================
void VObjectPropertyPanel::VshowContainerProperties (int, VBaseContainer* container, int b, int c)
{
    VgetPropertyDisplay().VsetPropertyContainer (nullptr, container, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowComponentProperties (int, const juce::Array<VGUIComponent*>* views, int b, int c)
{
    VgetPropertyDisplay().VsetPropertyComponents (nullptr, views, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowIOProperties (int, const juce::Array<VGUIComponent*>* views, int b, int c)
{
    VgetPropertyDisplay().VsetPropertyIOPoints (nullptr, views, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowLinkProperties (int, const juce::Array<VGUIComponent*>* objects, int b, int c)
{
    VgetPropertyDisplay().VsetPropertyLinks (nullptr, objects, b != 0, c != 0);
}

//==============================================================================
void VObjectPropertyPanel::VlayoutContent (juce::Rectangle<int> area)
{
    scrollWindow.setBounds (area);
    // Does not go through VgetPropertyDisplay, since laying out the hidden panel would then build
    // the display.
    if (propertyDisplay != nullptr)
        propertyDisplay->VsetPanelSize (getWidth(), getHeight());
}
