#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The text editor of the input boxes and table cells. When it gains the keyboard
    focus it selects its whole text 50 ms later (so that a mouse click that gave the
    focus does not undo the selection), unless select-all-on-focus is turned off; when
    it loses the focus it clears the selection. Message thread only.
*/
class VTextEditor : public juce::TextEditor,
                    private juce::Timer
{
public:
    static constexpr int selectAllDelayMs = 50;

    VTextEditor();
    ~VTextEditor() override;

    void VsetSelectAllOnFocus (bool shouldSelectAll) noexcept   { selectAllOnFocus = shouldSelectAll; }
    bool VgetSelectAllOnFocus() const noexcept                  { return selectAllOnFocus; }

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void timerCallback() override;

    bool selectAllOnFocus = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTextEditor)
};
