#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The 140 named colours that drawing and panel elements store by name, in the order
    the colour choice boxes list them (item IDs 1 to 140). "DEFAULT" and
    "TransparentBlack" stand for opaque white; the rest are the web colour names in
    CamelCase, spelled Grey. Names are matched without regard to case, because stored
    documents and default settings carry them in lower case ("red", "default").
    Safe from any thread.
*/
namespace VUtility
{
/** The ARGB value of the first colour whose name equals the text, ignoring case;
    -1 (0xFFFFFFFF) when no name matches. DXF callers keep the low 24 bits. */
int32_t VfindColourByName (const juce::String& name);

/** The 140 names in table order. */
const juce::StringArray& VgetColourNames();

/** The ARGB value of table entry 0..139; -1 beyond the table. */
int32_t VgetColourValue (int index);
} // namespace VUtility
