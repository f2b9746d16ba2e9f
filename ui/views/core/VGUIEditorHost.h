#pragma once

namespace juce { class Component; }

/**
    What a view needs of the editor that holds it.

    Views reach their display as a `VComponent` (`VGUIComponent::VgetParentComponent`);
    a display that is an editor also implements this interface, and a view finds it
    with a cast from that `VComponent`. A plain display (one that is no editor) does
    not implement it, and views under it create no thumbs and no editor-side labels.

    The editor's component is the parent of everything a view places above all the
    views: its corner thumbs and the cable labels of the system view. Message thread
    only; the editor outlives the views it holds.
*/
class VGUIEditorHost
{
public:
    virtual ~VGUIEditorHost() = default;

    /** The editor's component, in whose coordinates (the display's) views place
        their thumbs; never null while the editor exists. */
    virtual juce::Component* VgetEditorComponent() = 0;

    /** How many link views the editor has selected; a link view offers its bend
        insertion and its wire-tag items only while it is the one. 0 unless the
        editor keeps a link selection. */
    virtual int VgetSelectedLinkCount()                     { return 0; }
    /** How many component views are selected in the editor (the menus that act on
        exactly one view ask it). */
    virtual int VgetSelectedComponentCount() const = 0;
};
