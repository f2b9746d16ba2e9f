#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a tab row reports: the newly chosen tab. */
class VTabSelectionTitleBarListener
{
public:
    virtual ~VTabSelectionTitleBarListener() = default;
    virtual void VtabSelectionChanged (int tabIndex, const juce::String& tabName) = 0;
};

/**
    A row of tabs at the top of the site manager and Lua driver panels. Each tab
    holds an empty placeholder (the panel shows the real page itself); a change of
    the current tab is reported to every listener, the most recently added first.
    Message thread only.
*/
class VTabSelectionTitleBar : public juce::TabbedComponent
{
public:
    static constexpr int tabBarDepth = 25;

    VTabSelectionTitleBar (const juce::StringArray& tabNames, juce::Colour tabColour);
    ~VTabSelectionTitleBar() override;

    void VaddListener (VTabSelectionTitleBarListener* listener)     { listeners.Vadd (listener); }
    void VremoveListener (VTabSelectionTitleBarListener* listener)  { listeners.Vremove (listener); }

    /** The index of the current tab as last reported. */
    int VgetCurrentTab() const noexcept                             { return currentTab; }

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void paint (juce::Graphics&) override;

private:
    int currentTab = 0;
    VListenerArray<VTabSelectionTitleBarListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTabSelectionTitleBar)
};
