#pragma once

#include <juce_core/juce_core.h>

namespace VUtility
{
    /** Opens a URL in the desktop's default browser: `xdg-open` started directly
        (never through a shell) with the URL as its one argument. The child is
        reaped in the background. False when it could not be started or the URL is
        empty. */
    bool VopenInDefaultBrowser (const juce::String& url);
}
