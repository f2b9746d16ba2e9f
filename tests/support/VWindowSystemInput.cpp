// Compiled on its own: the X headers define macros (None, Bool, Status) that clash
// with ordinary code.
#include "support/VWindowSystemInput.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// The X event name, not the toolkit's class.
#undef KeyPress

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
::Display* inputDisplay()
{
    // A connection of its own, opened once: the events come from the server, not
    // from the application's connection.
    static ::Display* display = [] () -> ::Display* {
        // The result is kept for the whole process, null included: a DISPLAY set after the first
        // call changes nothing.
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;
        auto* opened = XOpenDisplay (nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // The events are injected through the XTEST extension, so a server without it counts as no
        // display at all.
        if (opened != nullptr && ! XTestQueryExtension (opened, &event, &error, &major, &minor))
        {
            XCloseDisplay (opened);
            return nullptr;
        }
        return opened;
    }();
    return display;
}

/** The key symbol of a key press: the character's own for printable ones. */
KeySym keySymOf (const juce::KeyPress& key)
{
    struct Named { int code; KeySym sym; };
    // These are matched by key code first: apart from space, none has a printable character, so
    // the fallback below would find no symbol for them.
    const Named named[] = {
        { juce::KeyPress::returnKey, XK_Return },       { juce::KeyPress::escapeKey, XK_Escape },
        { juce::KeyPress::tabKey, XK_Tab },             { juce::KeyPress::backspaceKey, XK_BackSpace },
        { juce::KeyPress::deleteKey, XK_Delete },       { juce::KeyPress::leftKey, XK_Left },
        { juce::KeyPress::rightKey, XK_Right },         { juce::KeyPress::upKey, XK_Up },
        { juce::KeyPress::downKey, XK_Down },           { juce::KeyPress::homeKey, XK_Home },
        { juce::KeyPress::endKey, XK_End },             { juce::KeyPress::spaceKey, XK_space },
    };
    for (const auto& n : named)
        if (key.getKeyCode() == n.code)
            return n.sym;
    // The text character wins because it carries the case: a key with code 'm' and text 'M' yields
    // 'M'.
    const auto character = key.getTextCharacter() != 0 ? (int) key.getTextCharacter() : key.getKeyCode();
    // For printable ASCII the X key symbol equals the character code ('a' is 0x61 in both).
    // Anything else ends as NoSymbol, which Vkey answers with false.
    if (character >= 0x20 && character < 0x7f)
        return (KeySym) character;
    return NoSymbol;
}

// Only queues the event on the connection; the caller has to XSync afterwards.
void fakeKey (::Display* display, KeySym sym, bool down)
{
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, sym), down ? True : False, CurrentTime);
}
} // namespace

bool VWindowSystemInput::Vavailable()
{
    return inputDisplay() != nullptr;
}

void VWindowSystemInput::VmovePointer (juce::Point<int> screen)
{
    if (auto* display = inputDisplay())
    {
        // Screen -1 means the one the pointer is on, and the coordinates count from its root
        // window's corner.
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        // Waits until the server has handled the request. The application still has to run its
        // message loop to receive the event.
        XSync (display, False);
    }
}

void VWindowSystemInput::Vbutton (int button, bool down)
{
    if (auto* display = inputDisplay())
    {
        XTestFakeButtonEvent (display, (unsigned) button, down ? True : False, CurrentTime);
        XSync (display, False);
    }
}

// Queues all the presses and releases without a delay and syncs once, so that they arrive close
// enough together to count as a multiple click.
void VWindowSystemInput::VclickTimes (int button, int count)
{
    if (auto* display = inputDisplay())
    {
        for (int i = 0; i < count; ++i)
        {
            XTestFakeButtonEvent (display, (unsigned) button, True, CurrentTime);
            XTestFakeButtonEvent (display, (unsigned) button, False, CurrentTime);
        }
        XSync (display, False);
    }
}

// The key stays down on the server, and modifies later input, until a second call with false.
void VWindowSystemInput::VholdControl (bool down)
{
    if (auto* display = inputDisplay())
    {
        fakeKey (display, XK_Control_L, down);
        XSync (display, False);
    }
}

// Turns the key into a symbol, then into a key code of the server's current layout, and plays it
// with its modifiers held around it. Returns false, with nothing sent, when any of these steps has
// no answer.
bool VWindowSystemInput::Vkey (const juce::KeyPress& key)
{
    auto* display = inputDisplay();
    const auto sym = keySymOf (key);
    if (display == nullptr || sym == NoSymbol)
        return false;
    const auto code = XKeysymToKeycode (display, sym);
    // Key code 0 means that no key of the layout produces the symbol.
    if (code == 0)
        return false;

    std::vector<KeySym> modifiers;
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown())
        modifiers.push_back (XK_Control_L);
    if (mods.isAltDown())
        modifiers.push_back (XK_Alt_L);
    // Shifted when asked, or when the symbol sits on the key's shifted level ('M', '_').
    if (mods.isShiftDown() || XkbKeycodeToKeysym (display, code, 0, 0) != sym)
        modifiers.push_back (XK_Shift_L);

    for (auto modifier : modifiers)
        fakeKey (display, modifier, true);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    // Released in reverse order, before returning, so that no modifier stays held for the next
    // input.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fakeKey (display, *it, false);
    XSync (display, False);
    return true;
}

// Sends the window a ConfigureNotify that repeats the position and size it already has, as a
// window manager does. Nothing about the window changes on the server.
void VWindowSystemInput::VanswerActivation (void* nativeWindow)
{
    auto* display = inputDisplay();
    const auto window = (::Window) (uintptr_t) nativeWindow;
    XWindowAttributes attributes;
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return;
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. A window at (4, 24) in a frame at (100, 50) has to report (104, 74).
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child);

    XEvent event {};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.send_event = True;
    event.xconfigure.display = display;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = x;
    event.xconfigure.y = y;
    event.xconfigure.width = attributes.width;
    event.xconfigure.height = attributes.height;
    event.xconfigure.border_width = 0;
    event.xconfigure.above = 0;
    event.xconfigure.override_redirect = False;
    // Without propagation, the event reaches just the clients that selected structure events on
    // this window.
    XSendEvent (display, window, False, StructureNotifyMask, &event);
    XSync (display, False);
}

// Reads the first icon stored in the window's property; a null image means there is none or its
// data does not fit its stated size.
juce::Image VWindowSystemInput::VwindowIcon (void* nativeWindow)
{
    auto* display = inputDisplay();
    const auto window = (::Window) (uintptr_t) nativeWindow;
    if (display == nullptr || window == 0)
        return {};
    const auto atom = XInternAtom (display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Width, height, then one ARGB value per pixel, each in a long; at most 1024 x 1024.
    const long most = 2 + 1024 * 1024;
    if (XGetWindowProperty (display, window, atom, 0, most, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success
        || data == nullptr)
        return {};
    juce::Image icon;
    const auto* values = reinterpret_cast<const unsigned long*> (data);
    // Xlib hands over 32-bit items as an array of long, 8 bytes each on 64-bit Linux, hence the
    // pointer type above.
    if (format == 32 && count >= 2)
    {
        const auto width = values[0], height = values[1];
        // The sides are bounded before they are multiplied, so the product cannot overflow. A 16 x
        // 16 icon needs 2 + 256 = 258 values.
        if (width > 0 && height > 0 && width <= 1024 && height <= 1024 && count >= 2 + width * height)
        {
            icon = juce::Image (juce::Image::ARGB, (int) width, (int) height, false);
            for (unsigned long y = 0; y < height; ++y)
                for (unsigned long x = 0; x < width; ++x)
                    icon.setPixelAt ((int) x, (int) y, juce::Colour ((juce::uint32) values[2 + y * width + x]));
        }
    }
    // Reached for rejected data too, since Xlib allocated the buffer either way.
    XFree (data);
    return icon;
}

namespace
{
/** The child of the root that holds the window (the window itself without a frame). */
::Window topOfStack (::Display* display, ::Window window)
{
    // Climbs one parent at a time. With window 7 inside frame 5 inside the root, the first round
    // moves to 5 and the second returns it. 0 means a query failed.
    for (;;)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        // The list is not needed here, but each query allocates one.
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}
} // namespace

// Compares the places of the two windows' topmost ancestors among the root's children, because a
// framed window is not itself in that list. This tells the stacking order, not whether either
// window is visible.
bool VWindowSystemInput::VisStackedAbove (void* upperNativeWindow, void* lowerNativeWindow)
{
    auto* display = inputDisplay();
    if (display == nullptr || upperNativeWindow == nullptr || lowerNativeWindow == nullptr)
        return false;
    XSync (display, False);
    const auto upper = topOfStack (display, (::Window) (std::uintptr_t) upperNativeWindow);
    const auto lower = topOfStack (display, (::Window) (std::uintptr_t) lowerNativeWindow);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (upper == 0 || lower == 0 || XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    // Bottom first.
    int upperIndex = -1, lowerIndex = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == upper)
            upperIndex = (int) i;
        if (children[i] == lower)
            lowerIndex = (int) i;
    }
    if (children != nullptr)
        XFree (children);
    // An index still at -1 was not found and gives false, as do two windows that share one frame,
    // whose indices are equal.
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}
