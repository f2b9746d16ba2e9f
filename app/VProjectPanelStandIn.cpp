/*
 * Shows an open project as one label of text. The constructor, both setters and the timer go
 * through Vrefresh, which builds the text anew from the project and writes the label only when it
 * differs.
 */
#include "app/VProjectPanelStandIn.h"

#include "project/VProjectContainer.h"

VProjectPanelStandIn::VProjectPanelStandIn (VProjectContainer& p)
    : project (p)
{
    setName ("ProjectPanel");
    text.setJustificationType (juce::Justification::topLeft);
    text.setFont (juce::Font (16.0f));
    text.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (text);
    Vrefresh();
    startTimer (500);
}

VProjectPanelStandIn::~VProjectPanelStandIn()
{
    stopTimer();
}

void VProjectPanelStandIn::VsetTitle (const juce::String& newTitle)
{
    title = newTitle;
    Vrefresh();
}

// The flag leaves the shown text alone: the star follows the project's own modified state.
void VProjectPanelStandIn::VshowSaveButton (bool show)
{
    saveButtonShown = show;
    Vrefresh();
}

// Title "A" and a modified, unsaved project "B" give "A *", an empty line, "B" and "(not saved
// yet)".
juce::String VProjectPanelStandIn::VgetShownText() const
{
    juce::String shown = title;
    if (project.VisModified())
        shown << " *";
    shown << "\n\n" << project.VgetName();
    const auto path = project.VgetProjectFile().getFullPathName();
    shown << "\n" << (path.isEmpty() ? juce::String ("(not saved yet)") : path);
    return shown;
}

void VProjectPanelStandIn::Vrefresh()
{
    const auto shown = VgetShownText();
    if (text.getText() != shown)
        text.setText (shown, juce::dontSendNotification);
}

void VProjectPanelStandIn::resized()
{
    text.setBounds (getLocalBounds().reduced (20));
}

void VProjectPanelStandIn::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}
