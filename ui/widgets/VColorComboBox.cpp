/*
 * Offers the named colours with swatches and turns a pick into a colour name. The lists of names
 * and IDs are built once and shared by the boxes. VsetValue looks a name up and moves the
 * selection; VcommitSelection goes the other way, from the selected entry to its name, and
 * notifies when the name is new or the values were mixed.
 */
#include "ui/widgets/VColorComboBox.h"

#include "core/VColourNames.h"

VColourThumb::VColourThumb (juce::Colour colour)
{
    setRectangle (juce::Parallelogram<float> ({ 0.0f, 0.0f }, { 350.0f, 0.0f }, { 0.0f, 150.0f }));
    setFill (juce::FillType (colour));
    setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeThickness (0.0f);
}

namespace
{
struct ColourChoices
{
    ColourChoices()
        : texts (VUtility::VgetColourNames())
    {
        for (int i = 0; i < texts.size(); ++i)
            ids.add (i + 1);
    }

    juce::StringArray texts;
    juce::Array<int> ids;
};

const ColourChoices& colourChoices()
{
    // Built on the first call and kept, so later boxes reuse the same lists.
    static const ColourChoices choices;
    return choices;
}
} // namespace

VColorComboBox::VColorComboBox()
{
    vfillList (colourChoices().texts, colourChoices().ids, [] (const Entry& entry) -> std::unique_ptr<juce::Drawable>
    {
        return std::make_unique<VColourThumb> (juce::Colours::findColourForName (entry.text, juce::Colours::black));
    });
}

void VColorComboBox::VsetValue (const juce::String& name)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    // An equal name is skipped only while an index other than 0 is selected; at index 0 the search
    // runs again to bring the colour back into view.
    if (name == value && VgetSelectedIndex() != 0)
        return;

    value = name;
    // An object without a colour of its own has "DEFAULT" (components store it empty).
    if (const int index = vfindText (name.isEmpty() ? juce::String (defaultColourName) : name, true); index > 0)
        VsetSelectedIndex (index);
}

void VColorComboBox::VcommitSelection (juce::ComboBox&)
{
    const auto* entry = vgetEntry (VgetSelectedIndex());
    // The mixed-values entry is a placeholder, so selecting it must not store its text as a colour
    // name.
    if (entry == nullptr || entry->text == mixedValuesText)
        return;

    if (entry->text != value || VhasMixedValues())
    {
        value = entry->text;
        VnotifyListeners (value);
    }
}
