#pragma once

#include "ui/widgets/VBaseComboBox.h"

/** A 350 × 150 rectangle filled with one colour, without outline: the swatch of a
    colour choice. */
class VColourThumb : public juce::DrawableRectangle
{
public:
    explicit VColourThumb (juce::Colour colour);
};

/**
    The choice of one of the 140 named colours (IDs 1 to 140, in the order of the
    colour name table), each entry with a swatch of JUCE's colour of that name (black
    when JUCE does not know the name). A commit sends the chosen name as a string.
*/
class VColorComboBox : public VBaseComboBox
{
public:
    VColorComboBox();

    /** Selects the first colour whose name equals `name` ignoring case (an empty
        name selects "DEFAULT"); when none does, the selection stays as it is. */
    void VsetValue (const juce::String& name);

    static constexpr const char* defaultColourName = "DEFAULT";
    const juce::String& VgetValue() const noexcept          { return value; }

    void VcommitSelection (juce::ComboBox& source) override;

private:
    juce::String value;
};
