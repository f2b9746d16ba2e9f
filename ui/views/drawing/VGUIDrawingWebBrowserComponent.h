#pragma once

#include "ui/views/drawing/VGUIDrawingComponent.h"

#include <memory>

/**
    The view of an embedded web browser item (type 501316). It loads no page: it
    shows a placeholder picture with the caption "Embedded Web Browser" and, while
    the item's menu is on, a row of navigation buttons (Home, then Back, Forward and
    Refresh as the item asks) centred along the bottom with 20 pixels between them,
    squeezed together when the view is too narrow. Each button exists exactly while
    its flag is set; pressing one changes nothing. Message thread only.
*/
class VGUIDrawingWebBrowserComponent : public VGUIDrawingComponent,
                                       public juce::Button::Listener
{
public:
    enum NavigationButton
    {
        homeButton = 0,
        backButton,
        forwardButton,
        refreshButton,
        numNavigationButtons
    };

    explicit VGUIDrawingWebBrowserComponent (VComponent* model);
    ~VGUIDrawingWebBrowserComponent() override;

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;

    const juce::String& VgetURL() const noexcept { return url; }
    /** The navigation button, when it exists. */
    juce::ImageButton* VgetButton (int which) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::String url;
    bool shown[numNavigationButtons] = {};
    std::unique_ptr<juce::ImageButton> buttons[numNavigationButtons];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingWebBrowserComponent)
};
