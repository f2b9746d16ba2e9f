#include "ui/widgets/VButtonCaption.h"

#include <cmath>

namespace VButtonCaption
{
int VwidthToFit (juce::TextButton& button, const juce::String& text, int height, int minimumWidth)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, height);
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    // The margins of the look-and-feel's caption drawing: each side keeps
    // min (0.6 x font height, 2 + corner / 2), the corner being half the smaller side.
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    int width = juce::jmax (minimumWidth, textWidth + 4);
    for (int pass = 0; pass < 3; ++pass)
    {
        const int corner = juce::jmin (height, width) / 2;
        const int indent = juce::jmin (fontHeight, 2 + corner / 2);
        width = juce::jmax (minimumWidth, textWidth + 2 * indent + 2);
    }
    return width;
}

int VwidthToFitAll (juce::TextButton& button, const juce::StringArray& texts, int height, int minimumWidth)
{
    int width = minimumWidth;
    for (const auto& text : texts)
        width = juce::jmax (width, VwidthToFit (button, text, height, minimumWidth));
    return width;
}
} // namespace VButtonCaption
