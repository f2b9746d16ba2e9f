/*
 * Keeps the visibility and bounds given to a box and passes each change straight on to the
 * component that VgetComponent returns, if it returns one. Committed values go out to the
 * listeners through VnotifyListeners.
 */
#include "ui/widgets/VPropertyInputBox.h"

const juce::String VPropertyInputBox::mixedValuesText ("<-->");

void VPropertyInputBox::VsetVisible (bool shouldBeVisible)
{
    visible = shouldBeVisible;
    if (auto* component = VgetComponent())
        component->setVisible (shouldBeVisible);
}

void VPropertyInputBox::VsetBounds (int newX, int newY, int newWidth, int newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    vapplyBounds();
}

void VPropertyInputBox::VsetSize (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    vapplyBounds();
}

void VPropertyInputBox::VsetPosition (int newX, int newY)
{
    x = newX;
    y = newY;
    vapplyBounds();
}

void VPropertyInputBox::vapplyBounds()
{
    if (auto* component = VgetComponent())
        component->setBounds (x, y, width, height);
}

void VPropertyInputBox::VnotifyListeners (const juce::var& value)
{
    // Copied before the first call, so every listener gets the same ID even if one of them gives
    // the box another.
    const int id = propertyID;
    const juce::var sent = value; // a listener may change what the reference points at
    listeners.VcallNewestFirst ([id, &sent] (VPropertyInputBoxListener& l) { l.VpropertyInputBoxValueChanged (id, sent); });
}
