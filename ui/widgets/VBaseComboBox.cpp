/*
 * Keeps a combo box, its stored index and the list of accepted entries in step, with combo-box
 * index n standing for entries[n - 1] and index 0 for the mixed-values mark. A value set by code
 * is turned into an index, which is stored before the combo box is told. A pick by the user
 * arrives in comboBoxChanged, which stores the new index and calls VcommitSelection; the subclass
 * then reads the entry back, compares it with its value and notifies the listeners.
 */
#include "ui/widgets/VBaseComboBox.h"

#include <set>

VBaseComboBox::VBaseComboBox()
    : comboBox (juce::String())
{
    comboBox.addListener (this);
}

VBaseComboBox::~VBaseComboBox()
{
    comboBox.removeListener (this);
}

void VBaseComboBox::VsetEnabled (bool enabled)
{
    comboBox.setEnabled (enabled);
    comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (enabled ? enabledColour : disabledColour));
}

void VBaseComboBox::VshowMixedValues()
{
    selectedIndex = 0;
    comboBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void VBaseComboBox::VsetItemList (const juce::StringArray& texts, const juce::Array<int>& ids)
{
    // Compares the lists as the owner gave them, including entries that were skipped, so a
    // repeated call with the same lists keeps the selection.
    if (texts == itemTexts && ids == itemIDs)
        return;
    vfillList (texts, ids, nullptr);
}

void VBaseComboBox::vfillList (const juce::StringArray& texts, const juce::Array<int>& ids, const ImageMaker& makeImage)
{
    comboBox.clear (juce::dontSendNotification);
    itemTexts = texts;
    itemIDs = ids;
    entries.clear();

    comboBox.addItem (mixedValuesText, mixedValuesItemID);

    std::set<int> usedIDs;
    const int count = juce::jmin (texts.size(), ids.size());
    for (int i = 0; i < count; ++i)
    {
        const Entry entry { texts[i], ids[i] };
        // The ID is recorded only after the other tests pass, so a skipped empty text does not use
        // up its ID. With IDs 5, 0, 7 and non-empty texts, 7 lands at index 2, directly after 5.
        if (entry.text.isEmpty() || entry.id == 0 || entry.id == mixedValuesItemID || ! usedIDs.insert (entry.id).second)
            continue;

        if (makeImage != nullptr)
            comboBox.getRootMenu()->addItem (entry.id, entry.text, true, false, makeImage (entry));
        else
            comboBox.addItem (entry.text, entry.id);
        entries.push_back (entry);
    }

    comboBox.setItemEnabled (mixedValuesItemID, false);
    selectedIndex = 0;
    comboBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void VBaseComboBox::VsetSelectedIndex (int index)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    comboBox.setSelectedItemIndex (index, juce::sendNotificationAsync);
}

void VBaseComboBox::comboBoxChanged (juce::ComboBox*)
{
    // A choice longer than the box can show is read in full from its tooltip.
    comboBox.setTooltip (comboBox.getSelectedItemIndex() > 0 ? comboBox.getText() : juce::String());
    const int index = comboBox.getSelectedItemIndex();
    // After VsetSelectedIndex (3) the delayed report finds 3 on both sides and stops here; a pick
    // of 2 by the user differs and goes on to commit.
    if (index <= 0 || index == selectedIndex)
        return;

    selectedIndex = index;
    VcommitSelection (comboBox);
}

const VBaseComboBox::Entry* VBaseComboBox::vgetEntry (int index) const
{
    if (index < 1 || index > (int) entries.size())
        return nullptr;
    return &entries[(size_t) index - 1];
}

int VBaseComboBox::vfindText (const juce::String& text, bool ignoreCase) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (ignoreCase ? entries[i].text.equalsIgnoreCase (text) : entries[i].text == text)
            return (int) i + 1;
    return 0;
}

int VBaseComboBox::vfindID (int id) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return (int) i + 1;
    return 0;
}

//==============================================================================
void VStringComboBox::VsetText (const juce::String& text)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    // Refilling the list resets the index to 0 but leaves the value, so an unchanged text must
    // still be looked up again while the mark is shown.
    if (text == value && VgetSelectedIndex() != 0)
        return;

    value = text;
    VsetSelectedIndex (vfindText (text, false));
}

void VStringComboBox::VcommitSelection (juce::ComboBox&)
{
    const auto* entry = vgetEntry (VgetSelectedIndex());
    if (entry == nullptr || entry->text == mixedValuesText)
        return;

    // With mixed values the stored value may happen to equal the pick, so equality alone must not
    // suppress the notification.
    if (entry->text != value || VhasMixedValues())
    {
        value = entry->text;
        VnotifyListeners (value);
    }
}

//==============================================================================
void VNumberComboBox::VsetValue (int newValue)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    if (newValue == value && VgetSelectedIndex() != 0)
        return;

    value = newValue;
    if (const int index = vfindID (newValue); index > 0)
        VsetSelectedIndex (index);
}

void VNumberComboBox::VcommitSelection (juce::ComboBox&)
{
    const auto* entry = vgetEntry (VgetSelectedIndex());
    if (entry == nullptr || entry->id == mixedValuesItemID)
        return;

    if (entry->id != value || VhasMixedValues())
    {
        value = entry->id;
        VnotifyListeners (value);
    }
}

//==============================================================================
namespace
{
struct BooleanChoices
{
    juce::StringArray texts { "True", "False" };
    juce::Array<int> ids { 1, 2 };
};

const BooleanChoices& booleanChoices()
{
    // Built on first use and shared by all boolean boxes.
    static const BooleanChoices choices;
    return choices;
}
} // namespace

VBooleanComboBox::VBooleanComboBox()
{
    VsetItemList (booleanChoices().texts, booleanChoices().ids);
    // Index 2 is "False", after the mark at 0 and "True" at 1, and matches the initial value.
    VsetSelectedIndex (2);
}

void VBooleanComboBox::VsetValue (bool newValue)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    // An index of 0 means the mark is shown, so even an unchanged value has to be selected again.
    if (newValue != value || VgetSelectedIndex() == 0)
    {
        value = newValue;
        VsetSelectedIndex (newValue ? 1 : 2);
    }
}

void VBooleanComboBox::VcommitSelection (juce::ComboBox&)
{
    const auto* entry = vgetEntry (VgetSelectedIndex());
    if (entry == nullptr || entry->text == mixedValuesText)
        return;

    const bool chosen = entry->id == 1;
    if (chosen != value || VhasMixedValues())
    {
        value = chosen;
        VnotifyListeners (value);
    }
}
