#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    What a drag carries: a kind number (what is dragged) and an ID as wide as an
    object reference (an entry number, or a reference to the dragged object where
    the drag source carries one, as the palette and the editors do).

    It travels as the `juce::var` drag description and lives as long as some `var`
    or pointer still refers to it. The ID is never dereferenced here: only the drop
    target that knows the kind knows what it refers to. Message thread only.
*/
class VDragAndDropData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDragAndDropData>;

    /** The kinds of drag the system knows. */
    enum Kind
    {
        nothingKind = 0,                  ///< an inactive palette entry: nobody takes it
        deviceDefinitionKind = 1,         ///< a first-line or third-party device definition
        systemComponentKind = 2,          ///< a system component definition
        dspModuleKind = 4,                ///< a DSP module definition
        controlLogicModuleKind = 5,       ///< a control-logic module definition
        panelControlKind = 6,             ///< a panel control definition
        viewListKind = 7,                 ///< a list of views dragged out of a display
        linkSourceKind = 8,               ///< the source IO point of a link being drawn
        danteTileKind = 9,                ///< a device tile of the Dante overview (reordering)
        pageTreeItemKind = 10,            ///< a page tree item: the only kind tree branches take
        thirdPartyControlKind = 11,       ///< a third-party control definition
        genericProtocolControlKind = 12,  ///< a generic-protocol control definition
        luaUIComponentKind = 13,          ///< a Lua user-interface component definition
        projectPresetKind = 14            ///< a project preset
    };

    /** A drag of this kind with ID 0. */
    explicit VDragAndDropData (int kind) noexcept : kind (kind) {}

    int VgetKind() const noexcept                   { return kind; }
    void VsetID (intptr_t newID) noexcept           { id = newID; }
    intptr_t VgetID() const noexcept                { return id; }

    /** The data a drag description holds, or null when it holds something else
        (nothing, a string, another kind of object). */
    static VDragAndDropData* VfromDescription (const juce::var& description);

    /** A drag description holding new data of this kind and ID. */
    static juce::var VmakeDescription (int kind, intptr_t id);

private:
    const int kind;
    intptr_t id = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDragAndDropData)
};
