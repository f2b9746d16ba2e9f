#include "ui/widgets/VPopupMenuPlacement.h"

namespace VPopupMenuPlacement
{
namespace
{
Shower& installedShower()
{
    static Shower shower;
    return shower;
}

juce::PopupMenu::Options optionsAtScreenPoint (juce::Point<int> point)
{
    // A one-pixel area, not an empty one: an empty target lets the menu open
    // upwards from the point whenever the point is in the lower half of the screen.
    return juce::PopupMenu::Options().withTargetScreenArea ({ point.x, point.y, 1, 1 });
}
} // namespace

juce::Rectangle<int> VtargetAreaAt (const juce::Component& component, juce::Point<float> localPoint)
{
    const auto screen = component.localPointToGlobal (localPoint).roundToInt();
    return { screen.x, screen.y, 1, 1 };
}

juce::PopupMenu::Options VoptionsAt (const juce::MouseEvent& event)
{
    if (event.eventComponent == nullptr)
        return VoptionsAtPointer();
    return juce::PopupMenu::Options().withTargetScreenArea (VtargetAreaAt (*event.eventComponent, event.position));
}

juce::PopupMenu::Options VoptionsAtPointer()
{
    return optionsAtScreenPoint (juce::Desktop::getMousePosition());
}

void VshowAt (const juce::PopupMenu& menu, const juce::MouseEvent& event, std::function<void (int)> done)
{
    const auto options = VoptionsAt (event);
    if (auto& shower = installedShower())
    {
        shower (menu, options, std::move (done));
        return;
    }
    juce::PopupMenu (menu).showMenuAsync (options, std::move (done));
}

juce::Component* VwindowToOpenIn (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;
    juce::Component* inWindow = options.getTargetComponent();
    if (inWindow == nullptr && ! options.getTargetScreenArea().isEmpty())
        inWindow = juce::Desktop::getInstance().findComponentAt (options.getTargetScreenArea().getCentre());
    auto* window = inWindow != nullptr ? inWindow->getTopLevelComponent() : nullptr;
    auto* peer = window != nullptr && window->isShowing() ? window->getPeer() : nullptr;
    // A menu over a temporary window (another menu, a call-out) keeps a window of its
    // own: such windows have no title bar, and are often smaller than the menu.
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
        return nullptr;
    return window;
}

Shower Vinstall (Shower shower)
{
    auto previous = std::move (installedShower());
    installedShower() = std::move (shower);
    return previous;
}
} // namespace VPopupMenuPlacement
