#include "support/VScreenInput.h"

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

void VScreenInput::Vmove (juce::Point<int> screen)
{
    auto* peer = grabbed != nullptr ? grabbed->getPeer() : vpeerAt (screen);
    vsend (peer, screen, held);
}

void VScreenInput::Vpress (juce::Point<int> screen, bool right)
{
    auto* peer = vpeerAt (screen);
    grabbed = peer != nullptr ? &peer->getComponent() : nullptr;
    // The pointer arrives before it presses, as a real one does.
    vsend (peer, screen, {});
    vsend (peer, screen, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
}

void VScreenInput::Vrelease (juce::Point<int> screen)
{
    auto* peer = grabbed != nullptr ? grabbed->getPeer() : vpeerAt (screen);
    vsend (peer, screen, {});
    grabbed = nullptr;
}

void VScreenInput::Vclick (juce::Point<int> screen, bool right)
{
    Vpress (screen, right);
    Vrelease (screen);
}

void VScreenInput::VdoubleClick (juce::Point<int> screen)
{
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
