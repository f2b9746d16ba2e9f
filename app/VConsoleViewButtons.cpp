/*
 * Builds the menu bar's buttons and status label, then recolours, hides and places them as the
 * view or width changes. Clicks go straight to the listener, which can turn the button into a view
 * mode with VgetViewModeOf. VshowViewMode touches neither positions nor the capture stop button,
 * and VlayOut does not touch visibility.
 */
#include "app/VConsoleViewButtons.h"
#include "app/Console.h"

#include "texts/VTextTables.h"

VConsoleViewButtons::VConsoleViewButtons (juce::Component* menuBarComponent, juce::Button::Listener& buttonListener)
    : menuBar (menuBarComponent), listener (buttonListener)
{
    auto tooltip = [] (int number) { return VUtility::VgetTooltipText (number); };
    networkViewButton = vmakeButton (VUtility::VgetCaptionText (0), tooltip (168), true);
    projectViewButton = vmakeButton (VUtility::VgetCaptionText (1), tooltip (170), false);

    statusLabel = std::make_unique<juce::Label> ("Status", juce::String());
    statusLabel->setJustificationType (juce::Justification::centredRight);
    statusLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel->setColour (juce::Label::textColourId, juce::Colours::black);
    if (menuBar != nullptr)
        menuBar->addChildComponent (*statusLabel);

    captureStopButton = vmakeButton (VUtility::VgetCaptionText (771) + VUtility::VgetCaptionText (773), {}, false);
    captureStopButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    captureStopButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    danteViewButton = vmakeButton (VUtility::VgetCaptionText (167), tooltip (169), true);

    // The same grey for both the on and off states, until the first VshowViewMode tells the views
    // apart.
    for (auto* button : { networkViewButton.get(), projectViewButton.get(), danteViewButton.get() })
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId })
            button->setColour (id, juce::Colour (0xff808080));
}

VConsoleViewButtons::~VConsoleViewButtons() = default;

// Makes a button that is already wired to the listener. The caller owns it; the menu bar only
// refers to it as a child.
std::unique_ptr<juce::TextButton> VConsoleViewButtons::vmakeButton (const juce::String& text, const juce::String& tooltip, bool visible)
{
    auto button = std::make_unique<juce::TextButton> (text, tooltip);
    button->addListener (&listener);
    button->setVisible (visible);
    // addChildComponent keeps the visibility set above, whereas addAndMakeVisible would show every
    // button.
    if (menuBar != nullptr)
        menuBar->addChildComponent (*button);
    return button;
}

juce::Button* VConsoleViewButtons::VgetViewButton (int viewMode) const noexcept
{
    switch (viewMode)
    {
        case Console::networkViewMode: return networkViewButton.get();
        case Console::danteViewMode:   return danteViewButton.get();
        case Console::projectViewMode: return projectViewButton.get();
        default:                       return nullptr;
    }
}

// The reverse of VgetViewButton, found by trying the three modes. The capture stop button and null
// both give -1.
int VConsoleViewButtons::VgetViewModeOf (const juce::Button* button) const noexcept
{
    for (int mode : { Console::networkViewMode, Console::projectViewMode, Console::danteViewMode })
        if (button != nullptr && button == VgetViewButton (mode))
            return mode;
    return -1;
}

void VConsoleViewButtons::VshowViewMode (int viewMode, bool hasProject)
{
    // Sets the on and off colours alike, so a button's toggle state does not change its look.
    auto colourButton = [] (juce::Button& button, bool active)
    {
        const juce::Colour background (active ? 0xff808080 : 0xffd3d3d3);
        const juce::Colour text (active ? 0xff000000 : 0xff555555);
        button.setColour (juce::TextButton::buttonColourId, background);
        button.setColour (juce::TextButton::buttonOnColourId, background);
        button.setColour (juce::TextButton::textColourOffId, text);
        button.setColour (juce::TextButton::textColourOnId, text);
    };
    // The project button ignores this flag: it depends on the project alone.
    const bool luaView = viewMode == Console::luaDriverViewMode;
    networkViewButton->setVisible (! luaView);
    colourButton (*networkViewButton, viewMode == Console::networkViewMode);
    danteViewButton->setVisible (! luaView);
    colourButton (*danteViewButton, viewMode == Console::danteViewMode);
    projectViewButton->setVisible (hasProject);
    colourButton (*projectViewButton, viewMode == Console::projectViewMode);
    statusLabel->setVisible (hasProject);
}

// Hidden buttons keep their place, so nothing moves when the view changes. For a width of 1000 the
// buttons start at 919, 839 and 759, the status label covers 539 to 739 and the capture stop
// button starts at 425.
void VConsoleViewButtons::VlayOut (int width)
{
    // The view buttons right to left on the menu bar, the status label left of them.
    int x = width - 1;
    for (auto* button : { danteViewButton.get(), networkViewButton.get(), projectViewButton.get() })
    {
        x -= 80;
        button->setBounds (x, 1, 80, 22);
    }
    statusLabel->setBounds (x - 220, 1, 200, 22);
    captureStopButton->setBounds ((width - 150) / 2, 1, 150, 22);
}
