#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    How wide a text button must be for its caption to show whole in one line, with
    the font and the side margins its look-and-feel draws the caption with. Captions
    come from the text tables and differ by language: a layout that gives a button a
    fixed width cuts the longer ones ("D..." for "Done").
*/
namespace VButtonCaption
{
/** The width at which `text` fits a text button of this height (at least `minimumWidth`). */
int VwidthToFit (juce::TextButton& button, const juce::String& text, int height, int minimumWidth);

/** The widest of the widths at which each text fits. */
int VwidthToFitAll (juce::TextButton& button, const juce::StringArray& texts, int height, int minimumWidth);
} // namespace VButtonCaption
