#pragma once

#include "ui/widgets/VPropertyInputBox.h"

#include <functional>
#include <memory>
#include <vector>

/**
    The combo-box input boxes: a fixed list of choices given by the owner, always led
    by the disabled mixed-values entry "<-->" (item ID 0x80000001), so the user can
    never choose the mark.

    Index 0 of the combo box is the mark; the owner's entries follow from index 1.
    Entries with an empty text or ID 0 are left out of the combo box (as are a second
    entry with an ID already present and an entry with the mark's ID, which the combo
    box could not tell apart). A commit takes the chosen entry's own text and ID, kept
    per entry, so an entry left out cannot shift the ones after it.

    A choice of the user reaches `VcommitSelection` when it differs from the stored
    selected index. Programmatic selections store their index first and are sent
    asynchronously, so when the message loop delivers them they find the index equal
    and never commit. Background 0xffededed when enabled, 0xff9a9a9a when disabled.
    Message thread only.
*/
class VBaseComboBox : public VPropertyInputBox,
                      public juce::ComboBox::Listener
{
public:
    static constexpr int mixedValuesItemID = (int) 0x80000001;

    VBaseComboBox();
    ~VBaseComboBox() override;

    void VsetEnabled (bool enabled) override;
    juce::Component* VgetComponent() override               { return &comboBox; }
    /** Selects the mark (index 0). */
    void VshowMixedValues() override;

    virtual void VcommitSelection (juce::ComboBox& source) = 0;

    /** Replaces the choices, unless both lists equal the stored ones position by
        position (then the selection stays). The combo box then shows "<-->" until a
        value is set. */
    void VsetItemList (const juce::StringArray& texts, const juce::Array<int>& ids);

    /** Selects the entry at a combo-box index (0 the mark). Under the show-mixed-values
        condition shows the mark instead; the stored index changes nothing. */
    void VsetSelectedIndex (int index);
    int VgetSelectedIndex() const noexcept                  { return selectedIndex; }

    juce::ComboBox& VgetComboBox() noexcept                 { return comboBox; }
    const juce::StringArray& VgetItemTexts() const noexcept { return itemTexts; }
    const juce::Array<int>& VgetItemIDs() const noexcept    { return itemIDs; }

    void comboBoxChanged (juce::ComboBox*) override;

protected:
    /** One entry of the combo box after the mark. */
    struct Entry
    {
        juce::String text;
        int id;
    };

    /** The entry at a combo-box index; null for the mark and beyond the list. */
    const Entry* vgetEntry (int index) const;
    /** The combo-box index of the first entry with that text, 0 when none has it. */
    int vfindText (const juce::String& text, bool ignoreCase) const;
    /** The combo-box index of the first entry with that ID, 0 when none has it. */
    int vfindID (int id) const;

    using ImageMaker = std::function<std::unique_ptr<juce::Drawable> (const Entry&)>;
    /** Clears the combo box, stores the lists, adds the mark and the entries (each with
        an image when `makeImage` is given), and selects the mark. */
    void vfillList (const juce::StringArray& texts, const juce::Array<int>& ids, const ImageMaker& makeImage);

private:
    juce::ComboBox comboBox;
    int selectedIndex = 0;
    juce::StringArray itemTexts;
    juce::Array<int> itemIDs;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseComboBox)
};

//==============================================================================
/** Choices by text; a commit sends the chosen text. */
class VStringComboBox : public VBaseComboBox
{
public:
    /** Selects the first entry with exactly this text; a text not offered shows "<-->". */
    void VsetText (const juce::String& text);
    const juce::String& VgetValue() const noexcept          { return value; }

    void VcommitSelection (juce::ComboBox& source) override;

private:
    juce::String value;
};

/** Choices by number: an entry's value is its item ID, and a commit sends it as an `int`. */
class VNumberComboBox : public VBaseComboBox
{
public:
    static constexpr int noValue = mixedValuesItemID;

    /** Selects the first entry with this ID; with none the selection stays as it is. */
    void VsetValue (int newValue);
    int VgetValue() const noexcept                          { return value; }

    void VcommitSelection (juce::ComboBox& source) override;

private:
    int value = noValue;
};

/** "True" (ID 1) and "False" (ID 2), "False" chosen at first; a commit sends a `bool`. */
class VBooleanComboBox : public VBaseComboBox
{
public:
    VBooleanComboBox();

    void VsetValue (bool newValue);
    bool VgetValue() const noexcept                         { return value; }

    void VcommitSelection (juce::ComboBox& source) override;

private:
    bool value = false;
};
