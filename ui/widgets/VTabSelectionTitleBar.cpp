/*
 * Builds one tab per name, each with an empty page, and passes tab changes on to the listeners.
 */
#include "ui/widgets/VTabSelectionTitleBar.h"

VTabSelectionTitleBar::VTabSelectionTitleBar (const juce::StringArray& tabNames, juce::Colour tabColour)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    // The tabbed component deletes the placeholders, as the last argument asks.
    for (const auto& name : tabNames)
        addTab (name, tabColour, new juce::Component(), true);
    setTabBarDepth (tabBarDepth);
}

VTabSelectionTitleBar::~VTabSelectionTitleBar() = default;

void VTabSelectionTitleBar::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    // Stored before the calls, so a listener that asks VgetCurrentTab gets the new index.
    currentTab = newCurrentTabIndex;
    listeners.VcallNewestFirst ([&] (VTabSelectionTitleBarListener& l) { l.VtabSelectionChanged (newCurrentTabIndex, newCurrentTabName); });
}

void VTabSelectionTitleBar::paint (juce::Graphics& g)
{
    juce::TabbedComponent::paint (g);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}
