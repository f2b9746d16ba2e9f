/*
 * Puts off the select-all after a focus gain with a timer.
 */
#include "ui/widgets/VTextEditor.h"

VTextEditor::VTextEditor()
    : juce::TextEditor (juce::String())
{
}

VTextEditor::~VTextEditor()
{
    stopTimer();
}

void VTextEditor::focusGained (FocusChangeType cause)
{
    if (selectAllOnFocus)
        startTimer (selectAllDelayMs);
    juce::TextEditor::focusGained (cause);
}

void VTextEditor::focusLost (FocusChangeType cause)
{
    setHighlightedRegion ({ getCaretPosition(), getCaretPosition() });
    juce::TextEditor::focusLost (cause);
}

void VTextEditor::timerCallback()
{
    // A JUCE timer repeats until stopped; without this the text would be selected again every 50
    // ms.
    stopTimer();
    if (! isEmpty())
        selectAll();
}
