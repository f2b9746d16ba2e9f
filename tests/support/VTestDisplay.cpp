// Kept apart from the other helpers: the X headers define macros (None, Bool, Status)
// that clash with ordinary code.
#include "support/VTestEnvironment.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
int ignoreProtocolError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

bool VTestEnvironment::VopenTestDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;
    static const bool installed = [] { XSetErrorHandler (ignoreProtocolError); return true; }();
    return installed;
}
