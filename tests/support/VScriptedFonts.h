#pragma once

#include "ui/widgets/VLookAndFeel.h"

/**
    Makes the look-and-feels see `names` as the installed typefaces for as long as it
    lives, so that font choices do not depend on the fonts of the test machine.
*/
struct VScriptedFonts
{
    explicit VScriptedFonts (juce::StringArray names)
    {
        VInstalledFonts::VsetSource ([names] { return names; });
    }

    ~VScriptedFonts() { VInstalledFonts::VsetSource (nullptr); }

    JUCE_DECLARE_NON_COPYABLE (VScriptedFonts)
};
