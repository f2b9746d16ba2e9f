#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Whether a typeface draws a character with a glyph of its own. A face without the
    character draws its missing glyph (the .notdef box), which is what it draws for a
    character of the last private-use plane that no face holds: a character whose
    outline is that one is not covered. White space has no outline and counts as
    covered.
*/
namespace VGlyphCoverage
{
    inline juce::String VoutlineOf (juce::Typeface& typeface, juce::juce_wchar character)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
        juce::Path path;
        if (glyphs.isEmpty() || glyphs[0] < 0 || ! typeface.getOutlineForGlyph (glyphs[0], path))
            return {};
        return path.toString();
    }

    inline bool VdrawsOwnGlyph (juce::Typeface& typeface, juce::juce_wchar character)
    {
        if (juce::CharacterFunctions::isWhitespace (character))
            return true;
        const auto outline = VoutlineOf (typeface, character);
        return outline.isNotEmpty() && outline != VoutlineOf (typeface, (juce::juce_wchar) 0x10fffd);
    }

    /** The characters of `text` the typeface has no glyph for; empty when it draws them all. */
    inline juce::String VmissingCharacters (juce::Typeface& typeface, const juce::String& text)
    {
        juce::String missing;
        for (auto pointer = text.getCharPointer(); ! pointer.isEmpty();)
        {
            const auto character = pointer.getAndAdvance();
            if (! VdrawsOwnGlyph (typeface, character) && ! missing.containsChar (character))
                missing += juce::String::charToString (character);
        }
        return missing;
    }
}
