#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VProjectContainer;

/**
    The plain panel the workspace shows for an open project until the project editor
    panel exists: the project's name, its file path and a mark while it is modified,
    so a user sees which project is open. It never goes online. It re-reads the
    project whenever it is refreshed and twice a second, so the mark follows edits.

    Does not own the project; the owner deletes the panel before the project.
    Message thread only.
*/
class VProjectPanelStandIn : public juce::Component,
                             private juce::Timer
{
public:
    explicit VProjectPanelStandIn (VProjectContainer& project);
    ~VProjectPanelStandIn() override;

    void VsetTitle (const juce::String& title);
    const juce::String& VgetTitle() const noexcept { return title; }
    /** Whether the title bar's save button shows (a modified project). */
    void VshowSaveButton (bool show);
    bool VisSaveButtonShown() const noexcept        { return saveButtonShown; }
    /** Always false: this panel has no online state. */
    bool VisOnline() const noexcept                 { return false; }
    /** The text the panel shows: name, path and modified mark. */
    juce::String VgetShownText() const;
    void Vrefresh();

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { Vrefresh(); }

    VProjectContainer& project;
    juce::String title;
    bool saveButtonShown = false;
    juce::Label text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectPanelStandIn)
};
