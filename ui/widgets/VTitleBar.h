#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

/**
    What a title bar reports to its workspace panel: presses and drags of the bar
    (the panel moves itself), button clicks by button ID, preset choices and zoom
    changes. `VtitleNotified` is part of the interface but no title bar calls it.
*/
class VTitleBarListener
{
public:
    virtual ~VTitleBarListener() = default;

    virtual void VtitleDragStarted() = 0;
    virtual void VtitleDragEnded() = 0;
    virtual void VtitleDragged (int dx, int dy) = 0;
    virtual void VtitleNotified() = 0;
    virtual void VbringToFront() = 0;
    virtual void VtitleButtonActionHandler (int buttonId) = 0;
    virtual void VtitleComboBoxActionHandler (int itemId) = 0;
    virtual void VtitleZoomChanged (double zoom) = 0;
};

/**
    The plain title bar of a workspace panel: a title, up to 14 small image buttons
    chosen by button ID, and an optional zoom slider (0.3 to 1.0). It decides nothing
    itself; it reports to its listeners, the most recently added first.

    Button IDs: 0 close, 1 save, 2 pin, 3 pinned, 4 tile, 5 resume from tile, 6 mute,
    7 unmute, 8 maximise, 9 minimise, 10 restore, 13 device resource monitor. IDs 11
    and 12 have no image button, and a button whose embedded image is missing is not
    created; showing, hiding or looking up any of these, or an ID outside 0 to 13,
    changes nothing. The buttons and the slider are created on first show and owned
    by the bar. Message thread only.
*/
class VTitleBar : public juce::Component,
                  public juce::Button::Listener,
                  public juce::Slider::Listener
{
public:
    static constexpr int numButtons = 14;
    static constexpr double minZoom = 0.3;
    static constexpr double maxZoom = 1.0;

    enum ButtonID
    {
        closeButtonID = 0,
        saveButtonID = 1,
        pinButtonID = 2,
        pinnedButtonID = 3,
        tileButtonID = 4,
        tileResumeButtonID = 5,
        muteButtonID = 6,
        unmuteButtonID = 7,
        maximizeButtonID = 8,
        minimizeButtonID = 9,
        restoreButtonID = 10,
        onlineButtonID = 12,
        deviceResourceButtonID = 13
    };

    VTitleBar();
    ~VTitleBar() override;

    void VaddListener (VTitleBarListener* listener)     { listeners.Vadd (listener); }
    void VremoveListener (VTitleBarListener* listener)  { listeners.Vremove (listener); }

    void VsetTitle (const juce::String& newTitle);
    juce::String VgetTitle() const                      { return title; }
    void VsetBackgroundColour (juce::Colour colour);
    juce::Colour VgetBackgroundColour() const noexcept  { return backgroundColour; }
    void VsetActive (bool shouldBeActive);
    bool VisActive() const noexcept                     { return active; }

    /** Creates the button on first use, marks it shown and makes it visible. The
        caller lays the bar out again afterwards. */
    virtual void VshowButton (int buttonId);
    /** Marks the button not shown and hides it. */
    virtual void VhideButton (int buttonId);
    /** Creates the slider on first use (zoom 1.0), marks it shown and makes it visible. */
    virtual void VshowZoomSlider();
    virtual void VhideZoomSlider();

    /** Stores the zoom clamped into 0.3 to 1.0; an existing slider takes it with an
        asynchronous notification, so the listeners later hear `VtitleZoomChanged`. */
    void VsetZoomValue (double zoom);
    double VgetZoomValue() const noexcept               { return zoom; }

    /** The image button of an ID, null when it was never created. */
    juce::ImageButton* VgetButton (int buttonId) const;
    bool VisButtonShown (int buttonId) const;
    /** The zoom slider, null before the first `VshowZoomSlider`. */
    juce::Slider* VgetZoomSlider() const noexcept       { return zoomSlider.get(); }
    bool VisZoomSliderShown() const noexcept            { return zoomSliderShown; }

    /** The embedded image name of a button ID, null for IDs without an image. */
    static const char* VgetButtonImageName (int buttonId);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

protected:
    /** A 13 x 13 image button with the embedded image of `buttonId`, drawn at opacity
        0.7 except under the mouse, reporting its clicks to this bar; `tooltipNumber`
        below 0 means no tooltip. Null when the ID has no image or the image is missing. */
    std::unique_ptr<juce::ImageButton> VcreateImageButton (int buttonId, int tooltipNumber);

    /** The tooltip number of a button ID, -1 for none. */
    static int VgetButtonTooltipNumber (int buttonId);

    /** Calls `VtitleButtonActionHandler (buttonId)` on every listener. */
    void VreportButton (int buttonId);
    /** Calls `VtitleComboBoxActionHandler (itemId)` on every listener. */
    void VreportComboBoxItem (int itemId);

    //==============================================================================
    // The wide layout and painting shared by the project and Lua editor bars.

    /** 0.18 of the width, whole pixels: the side margin of the wide bars. */
    int VgetSideMargin() const                          { return (int) (0.18 * getWidth()); }
    /** Places the zoom slider of a wide bar, when it is shown. */
    void VlayoutWideZoomSlider();
    /** Fills the bar and its white (or `highlighted` pink) centre field. */
    void VpaintWideBackground (juce::Graphics&, bool highlighted) const;
    /** Draws "-   Zoom   +" under the wide bar's slider, when it is shown. */
    void VpaintWideZoomCaption (juce::Graphics&) const;

    VListenerArray<VTitleBarListener> listeners;

private:
    bool visValidButtonId (int buttonId) const noexcept { return buttonId >= 0 && buttonId < numButtons; }

    juce::String title;
    juce::Colour backgroundColour { 0xff555555 };
    std::unique_ptr<juce::Slider> zoomSlider;
    double zoom = 1.0;
    bool zoomSliderShown = false;
    std::array<std::unique_ptr<juce::ImageButton>, numButtons> buttons;
    std::array<bool, numButtons> buttonShown {};
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTitleBar)
};
