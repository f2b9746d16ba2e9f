/*
 * Swaps each line feed for a space, keeping the text's length.
 */
#include "core/VSingleLineText.h"

namespace VUtility
{
juce::String VreplaceLineFeedsWithSpaces (const juce::String& text)
{
    return text.replaceCharacter ('\n', ' ');
}
} // namespace VUtility
