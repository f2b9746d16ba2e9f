/*
 * Shows a placeholder for a browser item and keeps a row of image buttons driven by four flags of
 * the model. A refresh compares the wanted flags with the shown ones, touches just the buttons
 * whose flag differs and then lays the row out. The home flag decides for the whole row: without
 * it the layout is skipped and the picture in paint gets the row's height as well.
 */
#include "ui/views/drawing/VGUIDrawingWebBrowserComponent.h"

#include "control/panel/VDrawingWebBrowserComponent.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
const char* const webNavigationPictures[] = { "WebHome_png", "WebBack_png", "WebForward_png", "WebRefresh_png" };
constexpr int webButtonSize = 25;
constexpr int webButtonGap = 20;
constexpr int webButtonRow = 30;
} // namespace

VGUIDrawingWebBrowserComponent::VGUIDrawingWebBrowserComponent (VComponent* model) : VGUIDrawingComponent (model) {}

VGUIDrawingWebBrowserComponent::~VGUIDrawingWebBrowserComponent()
{
    for (auto& button : buttons)
        if (button != nullptr)
            button->removeListener (this);
}

juce::ImageButton* VGUIDrawingWebBrowserComponent::VgetButton (int which) const
{
    return juce::isPositiveAndBelow (which, (int) numNavigationButtons) ? buttons[which].get() : nullptr;
}

void VGUIDrawingWebBrowserComponent::VobjectInitialize()
{
    url.clear();
    for (auto& flag : shown)
        flag = false;
    VGUIDrawingComponent::VobjectInitialize();
    const auto blank = VUtility::VgetEmbeddedImage ("BlankImage_png");
    if (blank.isValid())
        vtakePicture (blank);
}

void VGUIDrawingWebBrowserComponent::VobtainDataFromModel()
{
    VGUIDrawingComponent::VobtainDataFromModel();
    auto* web = dynamic_cast<VDrawingWebBrowserComponent*> (VgetModelObject());
    if (web == nullptr)
        return;

    url = web->VgetWebURL();
    // The order must match NavigationButton and webNavigationPictures, since one index serves them
    // all.
    const bool wanted[numNavigationButtons] = { web->VisMenuShown(), web->VisBackShown(), web->VisForwardShown(),
                                                web->VisReloadShown() };
    for (int i = 0; i < numNavigationButtons; ++i)
    {
        if (wanted[i] == shown[i])
            continue;
        shown[i] = wanted[i];
        auto& button = buttons[i];
        if (shown[i] && button == nullptr)
        {
            button = std::make_unique<juce::ImageButton> (juce::String());
            button->addListener (this);
            const auto picture = VUtility::VgetEmbeddedImage (webNavigationPictures[i]);
            if (picture.isValid())
                VUtility::VsetPlainButtonImage (*button, picture);
            addAndMakeVisible (*button);
        }
        else if (button != nullptr)
        {
            button->removeListener (this);
            removeChildComponent (button.get());
            button.reset();
        }
    }
    // Called directly because buttons can come or go with no change in the view's size, and a new
    // button has no bounds until this runs.
    resized();
}

void VGUIDrawingWebBrowserComponent::resized()
{
    VGUIDrawingComponent::resized();
    if (! shown[homeButton])
        return;

    const int w = getWidth(), h = getHeight();
    int n = buttons[homeButton] != nullptr ? 1 : 0;
    for (int i = backButton; i < numNavigationButtons; ++i)
        if (shown[i] && buttons[i] != nullptr)
            ++n;

    // The row is centred in the width less 4 pixels. With a width of 200 and three buttons, spare
    // is 196 - 75 - 40 = 81, so the row starts at x = 40 with gaps of 20.
    const int spare = (w - 4) - webButtonSize * n - webButtonGap * (n - 1);
    int x = 0, gap = 0;
    if (spare >= 0)
    {
        x = spare / 2;
        gap = webButtonGap;
    }
    else if (n >= 2)
    {
        // Too narrow for full gaps: the row starts at 0 and the gap shrinks. Four buttons in a
        // width of 120 get (116 - 100) / 3 = 5. The limit of 0 keeps buttons from overlapping, and
        // n >= 2 guards the division.
        gap = juce::jmax (0, ((w - 4) - webButtonSize * n) / (n - 1));
    }

    for (int i = 0; i < numNavigationButtons; ++i)
    {
        if (buttons[i] == nullptr || ! shown[i])
            continue;
        buttons[i]->setBounds (x, h - 29, webButtonSize, webButtonSize);
        x += webButtonSize + gap;
    }
}

void VGUIDrawingWebBrowserComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    vpaintDrawingBase (g);
    const int w = getWidth(), h = getHeight();
    const auto& picture = VgetIconImage();
    if (picture.isValid())
    {
        // The buttons start at h - 29. With the row shown the picture is h - 34 high from y = 2,
        // so it ends at h - 32, just above them.
        const int bottom = shown[homeButton] ? webButtonRow + 4 : 4;
        g.drawImage (picture, juce::Rectangle<int> (2, 2, w - 4, h - bottom).toFloat());
    }
    g.drawText ("Embedded Web Browser", 0, 0, w, h, juce::Justification::centred, true);
}

void VGUIDrawingWebBrowserComponent::buttonClicked (juce::Button*)
{
    // No page is loaded in the view, so navigation has nothing to act on.
}
