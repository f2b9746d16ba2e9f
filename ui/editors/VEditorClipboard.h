#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VComponent;

/**
    The editors' shared clipboard: one ordered list of copied model objects (copies
    without parent, owned here) and the paste counter, shared by every editor of the
    run, so that what is copied in one editor can be pasted into any editor whose
    container accepts it.

    Copying replaces the whole list and sets the counter to 1; every paste raises the
    counter by 1 (the editors move each paste further from the copied objects).

    One instance for the whole run (`VgetInstance`). It must be emptied (`Vclear`)
    before the definition libraries and the object factory go at shut-down: the
    copies know their definitions. Message thread only.
*/
class VEditorClipboard
{
public:
    static VEditorClipboard& VgetInstance();

    /** Deletes every copy; the counter becomes 1. */
    void Vclear();
    /** Appends a copy, which the clipboard owns from now on; null is ignored. */
    void Vadd (std::unique_ptr<VComponent> copy);

    int VgetObjectCount() const noexcept            { return objects.size(); }
    /** The copy at an index, null outside the list. */
    VComponent* VgetObject (int index) const noexcept { return objects[index]; }

    int VgetPasteCounter() const noexcept           { return pasteCounter; }
    void VsetPasteCounter (int counter) noexcept    { pasteCounter = counter; }

private:
    VEditorClipboard();
    ~VEditorClipboard();

    juce::OwnedArray<VComponent> objects;
    int pasteCounter = 1;

    JUCE_DECLARE_NON_COPYABLE (VEditorClipboard)
};
