// Compiled alone: the X11 headers define macros (None, Bool, Status) that clash with
// other sources of the folder.
#include "ui/dialogs/VWindowOwnerHint.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace VWindowOwnerHint
{
namespace
{
// Errors on this connection (a window gone meanwhile) go to the process's X error
// handler, which the window system layer installs at start-up and which only logs.
::Display* hintConnection()
{
    // Kept for the whole run (one connection); closed by the process's end.
    static ::Display* display = XOpenDisplay (nullptr);
    return display;
}

/** A box or a dialog: a window that is owned rather than an owner of its own. */
bool isOwnedKind (const juce::Component& window)
{
    return dynamic_cast<const juce::AlertWindow*> (&window) != nullptr
        || dynamic_cast<const juce::DialogWindow*> (&window) != nullptr;
}
} // namespace

unsigned long VgetNativeWindowID (const juce::Component& window)
{
    const auto* top = window.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    return peer != nullptr ? (unsigned long) (std::uintptr_t) peer->getNativeHandle() : 0ul;
}

juce::Component* VfindBlockedWindow (const juce::Component& box)
{
    const auto* self = box.getTopLevelComponent();

    // The topmost modal window other than the box: the dialog it opens over.
    auto* modals = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modals->getNumModalComponents(); ++i)
    {
        auto* modal = modals->getModalComponent (i);
        auto* top = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
        if (top != nullptr && top != self && top->isOnDesktop() && top->isVisible())
            return top;
    }

    // Else the main window: the first shown window that is not itself a box or dialog.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window != nullptr && window != self && window->isVisible()
            && dynamic_cast<juce::TopLevelWindow*> (window) != nullptr && ! isOwnedKind (*window))
            return window;
    }
    return nullptr;
}

juce::Component* VsetOwnerOf (juce::Component& box)
{
    auto* display = hintConnection();
    auto* owner = VfindBlockedWindow (box);
    const auto boxWindow = VgetNativeWindowID (box);
    const auto ownerWindow = owner != nullptr ? VgetNativeWindowID (*owner) : 0ul;
    if (display == nullptr || boxWindow == 0 || ownerWindow == 0 || boxWindow == ownerWindow)
        return nullptr;

    XSetTransientForHint (display, (::Window) boxWindow, (::Window) ownerWindow);
    // Taken by the server before the window is mapped on the application's connection.
    XSync (display, False);
    return owner;
}

void VrestackModalWindows()
{
    auto* display = hintConnection();
    if (display == nullptr)
        return;

    // Topmost first, each top-level window once.
    std::vector<::Window> order;
    auto* modals = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modals->getNumModalComponents(); ++i)
    {
        auto* modal = modals->getModalComponent (i);
        const auto id = modal != nullptr && modal->isShowing() ? (::Window) VgetNativeWindowID (*modal) : (::Window) 0;
        if (id != 0 && std::find (order.begin(), order.end(), id) == order.end())
            order.push_back (id);
    }
    if (order.empty())
        return;

    // The topmost goes above all, and each next one right below the one before.
    XRaiseWindow (display, order.front());
    if (order.size() > 1)
        XRestackWindows (display, order.data(), (int) order.size());
    XSync (display, False);
}

void VadoptUnownedWindows (juce::Component& mainWindow)
{
    auto* display = hintConnection();
    const auto mainID = VgetNativeWindowID (mainWindow);
    if (display == nullptr || mainID == 0)
        return;

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == &mainWindow || ! window->isVisible() || ! isOwnedKind (*window))
            continue;
        const auto id = VgetNativeWindowID (*window);
        if (id != 0 && id != mainID && VgetOwnerWindowID (*window) == 0)
            XSetTransientForHint (display, (::Window) id, (::Window) mainID);
    }
    XSync (display, False);
    VrestackModalWindows();
}

unsigned long VgetOwnerWindowID (const juce::Component& window)
{
    auto* display = hintConnection();
    const auto id = VgetNativeWindowID (window);
    if (display == nullptr || id == 0)
        return 0;
    ::Window owner = 0;
    if (XGetTransientForHint (display, (::Window) id, &owner) == 0)
        return 0;
    return (unsigned long) owner;
}
} // namespace VWindowOwnerHint
