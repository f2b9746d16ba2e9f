/*
 * Draws a workspace panel's title bar and turns mouse, button and slider input into listener
 * calls. A fixed table maps each button ID to its image and tooltip, and a control is built from
 * it when first shown, then kept. Existence and being shown are tracked apart: hiding clears a
 * flag and keeps the object, and resized() gives room to controls whose flag is set. Showing or
 * hiding moves nothing by itself, so a layout pass must follow. The wide helpers at the end serve
 * bars that place their slider in a side margin instead.
 */
#include "ui/widgets/VTitleBar.h"

#include "core/VLog.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VEmbeddedImage.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
struct ButtonImage
{
    // Null means the ID gets no button: VcreateImageButton then returns null and VshowButton
    // leaves the slot empty.
    const char* imageName;
    int tooltipNumber;
};

// Per button ID: its embedded image and tooltip (-1: none).
constexpr ButtonImage buttonImages[VTitleBar::numButtons] = {
    { "CloseButton_png", 37 },
    { "SaveButton_png", 17 },
    { "PinButton_png", -1 },
    { "PinnedButton_png", -1 },
    { "TileButton_png", 21 },
    { "TileResumeButton_png", 22 },
    { "MuteButton_png", 18 },
    { "UnmuteButton_png", 19 },
    { "MaximizeButton_png", 38 },
    { "MinimizeButton_png", 40 },
    { "ResumeButton_png", 39 },
    { nullptr, -1 },   // 11: none
    { nullptr, -1 },   // 12: the text buttons of the project and Lua editor bars
    { "DeviceResource_png", 41 },
};

constexpr int imageButtonSize = 13;
// One 13 pixel button plus a 1 pixel gap.
constexpr int buttonStep = 14;
constexpr int narrowSliderWidth = 70;
// Equals 40 + 70 + 1: the slider's smallest left edge, its full width and the gap to the buttons.
constexpr int narrowSliderRoom = 111;
} // namespace

//==============================================================================
VTitleBar::VTitleBar() = default;

VTitleBar::~VTitleBar() = default;

const char* VTitleBar::VgetButtonImageName (int buttonId)
{
    // The range test must come first, since the ID indexes the table directly.
    return buttonId >= 0 && buttonId < numButtons ? buttonImages[buttonId].imageName : nullptr;
}

int VTitleBar::VgetButtonTooltipNumber (int buttonId)
{
    return buttonId >= 0 && buttonId < numButtons ? buttonImages[buttonId].tooltipNumber : -1;
}

void VTitleBar::VsetTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void VTitleBar::VsetBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    repaint();
}

void VTitleBar::VsetActive (bool shouldBeActive)
{
    active = shouldBeActive;
    repaint();
}

//==============================================================================
std::unique_ptr<juce::ImageButton> VTitleBar::VcreateImageButton (int buttonId, int tooltipNumber)
{
    const char* imageName = VgetButtonImageName (buttonId);
    if (imageName == nullptr)
        return {};

    const auto image = VUtility::VgetEmbeddedImage (imageName);
    if (! image.isValid())
        return {};

    // The component name is the image name without its suffix: "CloseButton_png" gives
    // "CloseButton".
    auto button = std::make_unique<juce::ImageButton> (juce::String (imageName).upToLastOccurrenceOf ("_png", false, false));
    // The first false keeps JUCE from resizing the button to the image, so the size is set
    // separately below. The transparent overlays leave the image colours unchanged.
    button->setImages (false, true, true,
                       image, 0.7f, juce::Colours::transparentBlack,
                       image, 1.0f, juce::Colours::transparentBlack,
                       image, 0.7f, juce::Colours::transparentBlack);
    button->setSize (imageButtonSize, imageButtonSize);
    if (tooltipNumber >= 0)
        button->setTooltip (VUtility::VgetTooltipText (tooltipNumber));
    // The button holds a plain pointer to this bar and must not outlive it.
    button->addListener (this);
    return button;
}

void VTitleBar::VshowButton (int buttonId)
{
    if (! visValidButtonId (buttonId))
        return;

    // A reference to the slot, so the assignment below stores the new button in the array.
    auto& button = buttons[(size_t) buttonId];
    if (button == nullptr)
    {
        // On failure the slot stays null and the shown flag is not set, so a later call tries
        // again.
        button = VcreateImageButton (buttonId, VgetButtonTooltipNumber (buttonId));
        if (button == nullptr)
            return; // no image for this ID: no button
        addChildComponent (*button);
    }
    buttonShown[(size_t) buttonId] = true;
    button->setVisible (true);
}

void VTitleBar::VhideButton (int buttonId)
{
    if (! visValidButtonId (buttonId))
        return;

    // The flag is cleared even when no button exists; an existing one is kept for the next show.
    buttonShown[(size_t) buttonId] = false;
    if (auto& button = buttons[(size_t) buttonId])
        button->setVisible (false);
}

juce::ImageButton* VTitleBar::VgetButton (int buttonId) const
{
    return visValidButtonId (buttonId) ? buttons[(size_t) buttonId].get() : nullptr;
}

bool VTitleBar::VisButtonShown (int buttonId) const
{
    return visValidButtonId (buttonId) && buttons[(size_t) buttonId] != nullptr && buttonShown[(size_t) buttonId];
}

//==============================================================================
void VTitleBar::VshowZoomSlider()
{
    if (zoomSlider == nullptr)
    {
        zoomSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        zoomSlider->setRange (minZoom, maxZoom, 0.01);
        // Set silently and before the bar starts listening, so creating the slider reports no zoom
        // change.
        zoomSlider->setValue (1.0, juce::dontSendNotification);
        zoomSlider->addListener (this);
        zoomSlider->setSize (narrowSliderWidth, imageButtonSize);
        addChildComponent (*zoomSlider);
        // Creation puts the zoom back to 1.0, so a zoom meant to last must be set after the first
        // show.
        zoom = 1.0;
    }
    zoomSliderShown = true;
    zoomSlider->setVisible (true);
}

void VTitleBar::VhideZoomSlider()
{
    zoomSliderShown = false;
    if (zoomSlider != nullptr)
        zoomSlider->setVisible (false);
}

void VTitleBar::VsetZoomValue (double newZoom)
{
    // 0.1 becomes 0.3 and 2.0 becomes 1.0. The slider snaps to steps of 0.01, so 0.504 is stored
    // here at first, and sliderValueChanged later replaces it with 0.50 if the slider moved.
    zoom = juce::jlimit (minZoom, maxZoom, newZoom);
    if (zoomSlider != nullptr)
        zoomSlider->setValue (zoom, juce::sendNotificationAsync);
}

//==============================================================================
void VTitleBar::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    // The half-opaque white goes over the background but under the title, which keeps its full
    // strength; the default grey 0x55 turns to about 0xaa. The cast selects the 0 to 255 alpha
    // overload instead of the 0 to 1 one.
    if (! active)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 128)); // an inactive bar is paler

    if (title.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (juce::Font (gUIFontHeight12));
        g.drawText (title, juce::Rectangle<int> (10, 0, 400, getHeight()), juce::Justification::centredLeft, true);
    }
}

void VTitleBar::resized()
{
    // Packs the shown buttons from the right edge in ID order; hidden ones leave no gap. At width
    // 300 with IDs 0, 1 and 4 shown they land at 286, 272 and 258; without ID 1, ID 4 moves to
    // 272.
    int x = getWidth();
    for (int id = 0; id < numButtons; ++id)
    {
        if (auto& button = buttons[(size_t) id]; button != nullptr && buttonShown[(size_t) id])
        {
            x -= buttonStep;
            button->setTopLeftPosition (x, 1);
        }
    }

    if (zoomSlider != nullptr && zoomSliderShown)
    {
        // x is now the left edge of the last placed button. At x = 111 the slider starts at 40
        // with width 70; at x = 110 it stays at 40 and shrinks to 69, reaching 0 at x = 41.
        if (x >= narrowSliderRoom)
            zoomSlider->setBounds (x - narrowSliderWidth - 1, 1, narrowSliderWidth, 10);
        else
            zoomSlider->setBounds (40, 1, juce::jmax (0, x - 41), 10);
    }
}

//==============================================================================
void VTitleBar::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    listeners.VcallNewestFirst ([] (VTitleBarListener& l) { l.VbringToFront(); });
    // Set between the two rounds, so the bar already counts as active when listeners hear
    // VtitleDragStarted.
    active = true;
    repaint();
    listeners.VcallNewestFirst ([] (VTitleBarListener& l) { l.VtitleDragStarted(); });
}

void VTitleBar::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // Measured from the press, not from the previous drag event: pressed at (20, 5) and now at
    // (32, 5) gives dx 12, dy 0.
    const auto offset = e.position - e.mouseDownPosition;
    const int dx = juce::roundToInt (offset.x);
    const int dy = juce::roundToInt (offset.y);
    listeners.VcallNewestFirst ([dx, dy] (VTitleBarListener& l) { l.VtitleDragged (dx, dy); });
}

void VTitleBar::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still lists the released button in the modifiers of a mouse-up, so this test holds for
    // a left release.
    if (e.mods.isLeftButtonDown())
        listeners.VcallNewestFirst ([] (VTitleBarListener& l) { l.VtitleDragEnded(); });
}

void VTitleBar::buttonClicked (juce::Button* button)
{
    for (int id = 0; id < numButtons; ++id)
    {
        // The null test keeps a null pointer from matching an empty slot.
        if (button != nullptr && buttons[(size_t) id].get() == button)
        {
            VreportButton (id);
            return;
        }
    }
    VUtility::VlogMessage (1, "VTitleBar::buttonClicked: Unknown Button clicked!");
}

void VTitleBar::sliderValueChanged (juce::Slider* slider)
{
    // Before the slider exists both pointers could be null and compare equal, hence the second
    // test.
    if (slider != zoomSlider.get() || slider == nullptr)
        return;

    zoom = slider->getValue();
    // A copy, so each listener gets the same value even if one changes the zoom during the round.
    const double value = zoom;
    listeners.VcallNewestFirst ([value] (VTitleBarListener& l) { l.VtitleZoomChanged (value); });
}

void VTitleBar::VreportButton (int buttonId)
{
    listeners.VcallNewestFirst ([buttonId] (VTitleBarListener& l) { l.VtitleButtonActionHandler (buttonId); });
}

void VTitleBar::VreportComboBoxItem (int itemId)
{
    listeners.VcallNewestFirst ([itemId] (VTitleBarListener& l) { l.VtitleComboBoxActionHandler (itemId); });
}

//==============================================================================
void VTitleBar::VlayoutWideZoomSlider()
{
    if (zoomSlider == nullptr || ! zoomSliderShown)
        return;

    const int f = VgetSideMargin();
    // The slider sits in the right margin. Width 1000 gives f = 180, so x = 825 and width 100;
    // width 800 gives f = 144, so x = 656 and width 69. From f = 75 down its width is 0.
    zoomSlider->setBounds (getWidth() - juce::jmin (f, 175), 5, juce::jmax (0, f >= 176 ? 100 : f - 75), 10);
}

void VTitleBar::VpaintWideBackground (juce::Graphics& g, bool highlighted) const
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = VgetSideMargin();

    g.fillAll (backgroundColour);
    g.setColour (highlighted ? juce::Colour (0xffffc0cb) : juce::Colour (0xffffffff));
    // Leaves f pixels free at each side, 3 above and 4 below: a 1000 x 40 bar gets a 640 x 33
    // field at (180, 3).
    g.fillRoundedRectangle (juce::Rectangle<int> (f, 3, juce::jmax (0, w - 2 * f), juce::jmax (0, h - 7)).toFloat(), 10.0f);
}

void VTitleBar::VpaintWideZoomCaption (juce::Graphics& g) const
{
    if (zoomSlider == nullptr || ! zoomSliderShown)
        return;

    const int f = VgetSideMargin();
    g.setColour (juce::Colour (0xff555555));
    g.setFont (juce::Font (gUIFontHeight15));
    // Must use the same x and width as VlayoutWideZoomSlider to stay centred under the slider. For
    // whole numbers f > 175 and f >= 176 are the same test.
    g.drawText (VUtility::VgetCaptionText (346),
                juce::Rectangle<int> (getWidth() - juce::jmin (f, 175), 13, juce::jmax (0, f > 175 ? 100 : f - 75), 15),
                juce::Justification::centred, true);
}
