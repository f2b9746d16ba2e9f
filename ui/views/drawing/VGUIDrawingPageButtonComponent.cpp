/*
 * Turns a press and release on a page button into a request to the registered listeners, and draws
 * the button as text or picture. The type and the picture are taken from the model at
 * initialisation and again at a refresh, so a changed type shows only after a refresh. The release
 * calls vsendRequest, which the two logout views override: the three kinds share loading, painting
 * and mouse handling and differ in the request they send.
 */
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"

#include "control/panel/VDrawingPageButtonComponent.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
const juce::Colour pageButtonPressedFrame { 0xffff0000 };
constexpr int pageButtonFrameThickness = 5;
constexpr int pageButtonMaximumLines = 5;
} // namespace

VGUIDrawingPageButtonComponent::VGUIDrawingPageButtonComponent (VComponent* model) : VGUIDrawingComponent (model) {}

void VGUIDrawingPageButtonComponent::VaddPageButtonListener (VGUIDrawingPageButtonListener* listener)
{
    if (listener != nullptr)
        pageListeners.addIfNotAlreadyThere (listener);
}

void VGUIDrawingPageButtonComponent::VremovePageButtonListener (VGUIDrawingPageButtonListener* listener)
{
    // Adding refuses duplicates, so one removal is enough; a listener that is not in the list
    // leaves it unchanged.
    pageListeners.removeFirstMatchingValue (listener);
}

void VGUIDrawingPageButtonComponent::VobjectInitialize()
{
    pressed = false;
    VGUIDrawingComponent::VobjectInitialize();
    // Type 0 stays when the model is not a page button, and then no picture is loaded.
    buttonType = 0;
    if (auto* button = dynamic_cast<VDrawingPageButtonComponent*> (VgetModelObject()))
    {
        buttonType = button->VgetButtonType();
        vloadButtonImage();
    }
}

void VGUIDrawingPageButtonComponent::vloadButtonImage()
{
    auto* button = dynamic_cast<VDrawingPageButtonComponent*> (VgetModelObject());
    if (button == nullptr)
        return;

    juce::Image picture;
    juce::String message;
    // Bytes already held are decoded as they are; with none, or with a load pending, the model is
    // asked to load first. The blank picture stands in only for a failed load, and if it is not
    // valid either, the view keeps the picture it has.
    if (! button->VgetImageData().isEmpty() && ! button->VisImageLoadPending())
        picture = vdecodePicture (button->VgetImageData());
    else if (button->VloadImageData (message))
        picture = vdecodePicture (button->VgetImageData());
    else
    {
        picture = VUtility::VgetEmbeddedImage ("BlankImage_png");
        if (! picture.isValid())
            return;
    }
    vtakePicture (picture);
}

void VGUIDrawingPageButtonComponent::VobtainDataFromModel()
{
    VGUIDrawingComponent::VobtainDataFromModel();
    auto* button = dynamic_cast<VDrawingPageButtonComponent*> (VgetModelObject());
    if (button == nullptr)
        return;
    // A new type can swap the text face for the picture face, so the view is also laid out and
    // redrawn; with the same type only the picture is taken again.
    if (button->VgetButtonType() != buttonType)
    {
        buttonType = button->VgetButtonType();
        vloadButtonImage();
        resized();
        repaint();
        return;
    }
    vloadButtonImage();
}

void VGUIDrawingPageButtonComponent::vcontrolMouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void VGUIDrawingPageButtonComponent::vcontrolMouseUp (const juce::MouseEvent&)
{
    // The request goes out wherever the mouse is released: the press chose the button.
    pressed = false;
    vsendRequest();
    repaint();
}

bool VGUIDrawingPageButtonComponent::vsendRequest()
{
    auto* model = VgetModelObject();
    auto* button = dynamic_cast<VDrawingPageButtonComponent*> (model);
    // Logout models are refused here even if they pass the page button cast, so no page request
    // goes out for them.
    if (button == nullptr || dynamic_cast<VDrawingPageLogoutButtonComponent*> (model) != nullptr
        || dynamic_cast<VDrawingPanelLogoutButtonComponent*> (model) != nullptr)
        return false;
    // A copy, so each listener gets the same name even if one of them changes the model.
    const auto pageName = button->VgetPageName();
    vcallPageListeners ([&pageName] (VGUIDrawingPageButtonListener& l) { l.VpageButtonClicked (pageName); });
    return true;
}

bool VGUIDrawingPageLogoutButtonComponent::vsendRequest()
{
    if (dynamic_cast<VDrawingPageLogoutButtonComponent*> (VgetModelObject()) == nullptr)
        return false;
    vcallPageListeners ([] (VGUIDrawingPageButtonListener& l) { l.VpageLogoutClicked(); });
    return true;
}

bool VGUIDrawingPanelLogoutButtonComponent::vsendRequest()
{
    if (dynamic_cast<VDrawingPanelLogoutButtonComponent*> (VgetModelObject()) == nullptr)
        return false;
    vcallPageListeners ([] (VGUIDrawingPageButtonListener& l) { l.VpanelLogoutClicked(); });
    return true;
}

void VGUIDrawingPageButtonComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (buttonType == VDrawingPageButtonComponent::textButton ? VgetComponentColour()
                                                                             : juce::Colours::transparentBlack);
    vpaintDrawingBase (g);

    auto* button = dynamic_cast<VDrawingPageButtonComponent*> (VgetModelObject());
    if (button == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    if (buttonType == VDrawingPageButtonComponent::textButton)
    {
        g.setColour (VgetTextColour());
        g.setFont (juce::Font ((float) button->VgetFontSize()));
        const auto& text = button->VgetButtonLabel().isNotEmpty() ? button->VgetButtonLabel() : button->VgetPageName();
        g.drawFittedText (text, 0, 0, w, h, juce::Justification::centred, pageButtonMaximumLines);
    }
    else if (buttonType == VDrawingPageButtonComponent::pictureButton)
    {
        const auto& icon = VgetIconImage();
        // The whole picture is stretched to the view's size, without keeping its proportions.
        if (icon.isValid())
            g.drawImage (icon, 0, 0, w, h, 0, 0, icon.getWidth(), icon.getHeight());
    }
    if (pressed)
    {
        g.setColour (pageButtonPressedFrame.withAlpha (0.3f));
        g.drawRect (0, 0, w, h, pageButtonFrameThickness);
    }
}
