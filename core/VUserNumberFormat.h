#pragma once

#include <juce_core/juce_core.h>

/**
    Numbers formatted by a printf format that a user typed (a protocol field's
    `STR_FORMAT`, for instance). Such a format cannot go to printf as it stands:
    "%n" writes to memory, "%s" reads it, and a second conversion or a length
    modifier reads an argument that was never passed. So a format is used only when
    it is plain text with exactly one conversion of the number's kind:

    - integer: d i u x X o; floating point: f F e E g G;
    - optional flags "-+ #0", then width digits, then "." and precision digits, each
      at most `maxFormatWidth`; no '*' and no length modifier;
    - "%%" may stand anywhere and writes one percent sign.

    Any other format is refused, and the caller writes its default text. Pure and
    safe from any thread.
*/
namespace VUtility
{
    /** The largest width or precision accepted in a user's number format. */
    inline constexpr int maxFormatWidth = 1024;

    enum class VNumberFormatKind { integer, floatingPoint };

    /** True when the format holds exactly one conversion of the kind, as above. */
    bool VisSafeNumberFormat (const juce::String& format, VNumberFormatKind kind);

    /** The integer by the format (u x X o show its 32 bits unsigned); false and
        the text untouched when the format is refused. */
    bool VformatIntegerByUserFormat (const juce::String& format, int value, juce::String& text);

    /** The double by the format; false and the text untouched when it is refused. */
    bool VformatDoubleByUserFormat (const juce::String& format, double value, juce::String& text);
}
