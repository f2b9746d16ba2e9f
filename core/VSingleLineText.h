#pragma once

#include <juce_core/juce_core.h>

/** Puts a multi-line text on one line, as web-panel scripts need their captions. */
namespace VUtility
{
/** A copy with every line feed replaced by one space; carriage returns and
    everything else stay as they are. */
juce::String VreplaceLineFeedsWithSpaces (const juce::String& text);
} // namespace VUtility
