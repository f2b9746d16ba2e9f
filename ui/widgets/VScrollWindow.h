#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VScrollWindow;

/** What a scroll window reports: its own resizing and every scroll. */
class VScrollWindowListener
{
public:
    virtual ~VScrollWindowListener() = default;
    virtual void VscrollWindowResized (VScrollWindow* window) = 0;
    /** `x`, `y`: the new top-left of the visible area, in content coordinates. */
    virtual void VscrollWindowScrolled (VScrollWindow* window, int x, int y) = 0;
};

/**
    The scrolling viewport of the workspace panels and most dialog screens: 12-pixel
    scroll bars, an optional background (none until a colour is set), and reports of
    resizing and scrolling to its listeners, the most recently added first. The
    content component is set and owned as with any JUCE viewport. Message thread only.
*/
class VScrollWindow : public juce::Viewport
{
public:
    static constexpr int scrollBarThickness = 12;

    VScrollWindow();
    ~VScrollWindow() override;

    /** Sets the colour and turns background painting on. */
    void VsetBackgroundColour (juce::Colour colour);
    bool VpaintsBackground() const noexcept                         { return paintBackground; }

    void VaddListener (VScrollWindowListener* listener)             { listeners.Vadd (listener); }
    void VremoveListener (VScrollWindowListener* listener)          { listeners.Vremove (listener); }

    /** A vertical bar when needed, never a horizontal one; both directions still scroll. */
    void VshowVerticalScrollBarOnly();

    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void paint (juce::Graphics&) override;

private:
    /** Follows the scroll bars' showing and hiding. */
    struct VScrollBarWatch : juce::ComponentListener
    {
        explicit VScrollBarWatch (VScrollWindow& w) : window (w) {}
        void componentVisibilityChanged (juce::Component&) override { window.vupdateOpaque(); }
        VScrollWindow& window;
    };

    /** Opaque exactly while the background fills the whole window: a set opaque colour
        and neither scroll bar shown (the bars paint over what lies beneath them). */
    void vupdateOpaque();

    bool paintBackground = false;
    juce::Colour backgroundColour { 0xffffffff };
    VListenerArray<VScrollWindowListener> listeners;
    VScrollBarWatch scrollBarWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VScrollWindow)
};
