#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Mouse and key input at screen coordinates for whole-window tests, entering each
    window the way the window system's events enter it: through its peer's mouse and
    key entry points. A press goes to the window under the point and that window keeps
    the pointer until the release (as the window system's implicit grab does); keys
    go to the window that holds the keyboard focus. Between events the message loop
    runs, so timers, asynchronous updates and drags see the events as they would.

    Nothing here calls the model or an editor: a test finds where to click by looking
    at the components on screen, as a user looks at the screen. Message thread only.

    Through the peers the display's own pointer does not move, so components that
    poll it instead of their events (JUCE's popup menus do) do not see these events.
    `Route::windowSystem` makes every event in the X server instead (XTEST): the
    pointer moves, and the windows get the events a user's hand makes, in the
    server's order and with its time stamps (a double-click is one however busy the
    machine is). Use it on a display no other process draws on: the server delivers
    the events to whatever window is under the pointer or holds the focus.
*/
class VScreenInput
{
public:
    enum class Route
    {
        componentPeers, ///< the windows' peers' entry points
        windowSystem    ///< the X server's own events (XTEST)
    };

    explicit VScreenInput (Route route = Route::componentPeers) : route (route) {}

    /** Whether the route can be taken on this display. */
    static bool VcanRoute (Route route);

    /** Moves the pointer (a drag while a button is held). */
    void Vmove (juce::Point<int> screen);
    void Vpress (juce::Point<int> screen, bool right = false);
    void Vrelease (juce::Point<int> screen);
    void Vclick (juce::Point<int> screen, bool right = false);
    /** A left click with the control key held, as a user adds to a selection. */
    void VcontrolClick (juce::Point<int> screen);
    void VdoubleClick (juce::Point<int> screen);
    /** Press at `from`, move there in steps, release at `to`. */
    void Vdrag (juce::Point<int> from, juce::Point<int> to, int steps = 10);

    /** Characters typed one by one into the focused window. */
    void Vtype (const juce::String& text);
    void Vkey (const juce::KeyPress& key);

    /** The centre of a component on screen. */
    static juce::Point<int> VcentreOf (const juce::Component& component);

    /** Runs the message loop for this long. */
    static void Vpump (int milliseconds);

private:
    juce::ComponentPeer* vpeerAt (juce::Point<int> screen) const;
    void vfocusWindowAt (juce::Point<int> screen);
    void vsend (juce::ComponentPeer* peer, juce::Point<int> screen, juce::ModifierKeys buttons);

    const Route route;
    juce::Component::SafePointer<juce::Component> grabbed;
    juce::ModifierKeys held;
    int pressedButton = 0; ///< held in the server (1 left, 3 right), 0 none
    juce::int64 time = 1000;
};
