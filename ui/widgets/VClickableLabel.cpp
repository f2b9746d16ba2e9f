/*
 * Passes mouse presses and releases to the listeners and, when asked, turns the label's inline
 * editor into one for several lines.
 */
#include "ui/widgets/VClickableLabel.h"

VClickableLabel::VClickableLabel() = default;

VClickableLabel::VClickableLabel (MultiLineEditing) : multiLineEditing (true)
{
}

VClickableLabel::~VClickableLabel() = default;

void VClickableLabel::mouseDown (const juce::MouseEvent& event)
{
    listeners.VcallNewestFirst ([&event] (VClickableLabelListener& l) { l.VclickableLabelMouseDown (event); });
}

void VClickableLabel::mouseUp (const juce::MouseEvent& event)
{
    listeners.VcallNewestFirst ([&event] (VClickableLabelListener& l) { l.VclickableLabelMouseUp (event); });
}

juce::TextEditor* VClickableLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    if (multiLineEditing)
    {
        // Both settings are needed: with multi-line alone the text wraps, but Return would still
        // end the edit.
        editor->setMultiLine (true, true);
        editor->setReturnKeyStartsNewLine (true);
    }
    return editor;
}
