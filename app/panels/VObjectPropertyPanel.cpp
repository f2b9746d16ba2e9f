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
    scrollWindow.setViewedComponent (&propertyDisplay, false);
    addAndMakeVisible (scrollWindow, 0);
}

VObjectPropertyPanel::~VObjectPropertyPanel()
{
    scrollWindow.setViewedComponent (nullptr, false);
}

//==============================================================================
void VObjectPropertyPanel::VshowContainerProperties (int, VBaseContainer* container, int b, int c)
{
    propertyDisplay.VsetPropertyContainer (nullptr, container, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowComponentProperties (int, const juce::Array<VGUIComponent*>* views, int b, int c)
{
    propertyDisplay.VsetPropertyComponents (nullptr, views, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowIOProperties (int, const juce::Array<VGUIComponent*>* views, int b, int c)
{
    propertyDisplay.VsetPropertyIOPoints (nullptr, views, b != 0, c != 0);
}

void VObjectPropertyPanel::VshowLinkProperties (int, const juce::Array<VGUIComponent*>* objects, int b, int c)
{
    propertyDisplay.VsetPropertyLinks (nullptr, objects, b != 0, c != 0);
}

//==============================================================================
void VObjectPropertyPanel::VlayoutContent (juce::Rectangle<int> area)
{
    scrollWindow.setBounds (area);
    propertyDisplay.VsetPanelSize (getWidth(), getHeight());
}
