#include "ui/editors/VEditorClipboard.h"

#include "model/object/VComponent.h"

VEditorClipboard& VEditorClipboard::VgetInstance()
{
    static VEditorClipboard clipboard;
    return clipboard;
}

VEditorClipboard::VEditorClipboard() = default;

VEditorClipboard::~VEditorClipboard()
{
    Vclear();
}

void VEditorClipboard::Vclear()
{
    // Taken out of the list first: a copy's destructor never finds itself listed.
    juce::OwnedArray<VComponent> going;
    going.swapWith (objects);
    going.clear (true);
    pasteCounter = 1;
}

void VEditorClipboard::Vadd (std::unique_ptr<VComponent> copy)
{
    if (copy != nullptr)
        objects.add (copy.release());
}
