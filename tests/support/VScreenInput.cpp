#include "support/VScreenInput.h"

#include "app/VWindowEventWake.h"
#include "support/VWaitBound.h"
#include "support/VWindowSystemInput.h"

namespace
{
/** Lets the application read and handle what the server sent it. The toolkit's
    connection may have read the events into its queue while it waited for a reply
    (a timer asking where the pointer is), where they stay until its socket is
    readable again: a wake-up message to each window makes it so. */
void vscreenInputSettle()
{
    for (int round = 0; round < 2; ++round)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            VWindowEventWake::VwakeWindow (juce::ComponentPeer::getPeer (i)->getNativeHandle());
        VScreenInput::Vpump (15);
    }
}

/** Lets the application read the press (or the release) the server made, before the
    test goes on: the toolkit notes the buttons held as it reads each button event, so
    a click's press and release both reach the window, however late a busy machine lets
    it read them. Only over a window of the application: no other window's events
    reach it. */
void vawaitButtons (juce::Point<int> screen, bool down)
{
    if (juce::Desktop::getInstance().findComponentAt (screen) == nullptr)
        return;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (0);
    while (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() != down
           && juce::Time::getMillisecondCounter() < end)
        vscreenInputSettle();
}
} // namespace

bool VScreenInput::VcanRoute (Route route)
{
    return route == Route::componentPeers || VWindowSystemInput::Vavailable();
}

juce::ComponentPeer* VScreenInput::vpeerAt (juce::Point<int> screen) const
{
    if (auto* under = juce::Desktop::getInstance().findComponentAt (screen))
        return under->getPeer();
    return nullptr;
}

void VScreenInput::vsend (juce::ComponentPeer* peer, juce::Point<int> screen, juce::ModifierKeys buttons)
{
    if (peer == nullptr)
        return;
    held = buttons;
    juce::ModifierKeys::currentModifiers = buttons;
    // Real event times: the double-click and drag rules compare them with the clock.
    time = juce::jmax (time + 1, juce::Time::currentTimeMillis());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    Vpump (15);
}

void VScreenInput::vfocusWindowAt (juce::Point<int> screen)
{
    // As a click-to-focus window manager does before the window sees the press: the
    // toolkit focuses an unfocused window itself while handling the press, and the
    // focus event that follows gives the keyboard back to the window's last focused
    // component, taking it from the one just clicked.
    auto* peer = vpeerAt (screen);
    if (peer == nullptr || peer->isFocused())
        return;
    peer->grabFocus();
    for (int i = 0; i < 50 && ! peer->isFocused(); ++i)
        Vpump (10);
    Vpump (20);
}

void VScreenInput::Vmove (juce::Point<int> screen)
{
    if (route == Route::windowSystem)
    {
        VWindowSystemInput::VmovePointer (screen);
        vscreenInputSettle();
        return;
    }
    auto* peer = grabbed != nullptr ? grabbed->getPeer() : vpeerAt (screen);
    vsend (peer, screen, held);
}

void VScreenInput::Vpress (juce::Point<int> screen, bool right)
{
    if (route == Route::windowSystem)
    {
        Vmove (screen);
        vfocusWindowAt (screen);
        pressedButton = right ? 3 : 1;
        VWindowSystemInput::Vbutton (pressedButton, true);
        vscreenInputSettle();
        vawaitButtons (screen, true);
        return;
    }
    auto* peer = vpeerAt (screen);
    grabbed = peer != nullptr ? &peer->getComponent() : nullptr;
    // The pointer arrives before it presses, as a real one does.
    vsend (peer, screen, {});
    vsend (peer, screen, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
}

void VScreenInput::Vrelease (juce::Point<int> screen)
{
    if (route == Route::windowSystem)
    {
        Vmove (screen);
        const bool pressed = pressedButton != 0;
        if (pressed)
            VWindowSystemInput::Vbutton (pressedButton, false);
        pressedButton = 0;
        vscreenInputSettle();
        if (pressed)
            vawaitButtons (screen, false);
        return;
    }
    auto* peer = grabbed != nullptr ? grabbed->getPeer() : vpeerAt (screen);
    vsend (peer, screen, {});
    grabbed = nullptr;
}

void VScreenInput::Vclick (juce::Point<int> screen, bool right)
{
    Vpress (screen, right);
    Vrelease (screen);
}

void VScreenInput::VcontrolClick (juce::Point<int> screen)
{
    if (route == Route::windowSystem)
    {
        Vmove (screen);
        VWindowSystemInput::VholdControl (true);
        vscreenInputSettle();
        Vclick (screen);
        VWindowSystemInput::VholdControl (false);
        vscreenInputSettle();
        return;
    }
    auto* peer = vpeerAt (screen);
    grabbed = peer != nullptr ? &peer->getComponent() : nullptr;
    const auto control = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    vsend (peer, screen, control);
    vsend (peer, screen, control.withFlags (juce::ModifierKeys::leftButtonModifier));
    vsend (peer, screen, control);
    vsend (peer, screen, {});
    grabbed = nullptr;
}

void VScreenInput::VdoubleClick (juce::Point<int> screen)
{
    if (route == Route::windowSystem)
    {
        Vmove (screen);
        vfocusWindowAt (screen);
        VWindowSystemInput::VclickTimes (1, 2);
        vscreenInputSettle();
        return;
    }
    Vclick (screen);
    Vclick (screen);
}

void VScreenInput::Vdrag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    Vpress (from);
    steps = juce::jmax (2, steps);
    for (int i = 1; i <= steps; ++i)
    {
        const auto at = from + (to - from) * i / steps;
        Vmove (at);
        Vpump (20);
    }
    Vpump (50);
    Vrelease (to);
    Vpump (50);
}

void VScreenInput::Vtype (const juce::String& text)
{
    for (auto character : text)
        Vkey (juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

void VScreenInput::Vkey (const juce::KeyPress& key)
{
    if (route == Route::windowSystem)
    {
        VWindowSystemInput::Vkey (key);
        vscreenInputSettle();
        return;
    }
    juce::ComponentPeer* peer = nullptr;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        peer = focused->getPeer();
    if (peer == nullptr && juce::ComponentPeer::getNumPeers() > 0)
        peer = juce::ComponentPeer::getPeer (juce::ComponentPeer::getNumPeers() - 1);
    if (peer == nullptr)
        return;
    peer->handleKeyPress (key);
    Vpump (10);
}

juce::Point<int> VScreenInput::VcentreOf (const juce::Component& component)
{
    return component.localPointToGlobal (component.getLocalBounds().getCentre());
}

void VScreenInput::Vpump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
