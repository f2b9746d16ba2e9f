#pragma once

#include "model/ids/VUnique16BitID.h"
#include "model/ids/VUnique32BitID.h"
#include "model/ids/VUniqueName.h"
#include "model/containers/VContainerListener.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

class VBaseObject;
class VComponent;
namespace VUtility { class VXmlPieces; }

/**
    Owns an ordered set of objects (its children) and builds them from XML.

    The children of a model container are components; the children of a display
    (the views that show a container's components) are views, which are
    `VBaseObject`s but no components. The child list, `VaddChild`, `VremoveChild`,
    the look-ups and the listener calls therefore take `VBaseObject*`; every step
    that needs more (names, links, the extent, the modified flag) applies only to
    children of the class it needs. A view is registered under its model's
    `COMP_ID`, so a display finds the view of a model child by that ID.

    Each child gets a component ID (`COMP_ID`, 16 bits) unique in the container; a
    container with a name registry also keeps the children's names unique (names
    compared without regard to case). The container keeps a display order among the
    children, tells its listeners of additions, removals, size changes and undo
    steps, and keeps optional editing attributes (`EDIT_ATTR`) for its editor.

    It has no base class: container classes combine it with a component (the
    container's object part, which is the children's parent and is written as the
    container's element). The container owns its children, editing attributes and
    registries; listeners are not owned. A removed child is deleted unless it is
    held by undo. Message thread only; it holds no lock.
*/
class VBaseContainer
{
public:
    VBaseContainer();
    virtual ~VBaseContainer();

    //==============================================================================
    // Virtual operations

    /** Clones every child (and nested children) into the target, keeping IDs,
        names and display orders, then re-connects the target's links. */
    virtual bool VcloneChildrenTo (VBaseContainer* target);

    /** Builds the children from the element's accepted child elements, then the
        editing attributes, then re-connects the links. An unknown child type stops
        the load with false; children built before it stay. An element whose children
        would take the container past `maxChildren` is refused (false, one log line
        with the count) before any child is built. Of the children that carry an ID
        another child has (or 0xFFFF), the first is logged and the rest in one line at
        the end. */
    virtual bool VloadContainerXML (const juce::XmlElement& element);

    /** Writes every child, then the editing attributes; false at the first failure. */
    virtual bool VwriteChildrenXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB);

    /** The base cannot load from a resource: logs and answers false. */
    virtual bool VloadContainerXMLFromResource (const juce::String& resourceName);
    /** The base cannot load from a data buffer: logs and answers false. */
    virtual bool VloadContainerXMLFromDataBuffer (const juce::MemoryBlock& data);

    /** Builds the AW DSP modules a processor-platform device reports (a JSON array of
        `mod_name`, hexadecimal `classID` and optional `ctrlList` of `ctrl_name` and
        hexadecimal `size`), after the children already there, in one column at x 10
        from y 10, 100 by 60, 70 apart. The channel count is the size of the last
        control named by the definition's `CHANNEL_PARAM`, else 0. The text may be
        wrapped in double quotes. False for text that is not JSON or a type that cannot
        be built or is not an AW module; modules built before a failure stay. Elements
        lacking `mod_name` or `classID` and controls lacking `ctrl_name` or `size` are
        skipped; a value that is not an array builds nothing and answers true. */
    bool VloadAWModuleListFromJSON (const void* data, size_t size);

    /** Creates the container's editor; the base has none (logged, false). */
    virtual bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors);
    /** Creates the run-time control panel: its displays (pages) and their names, in
        step; the base has none (logged, false). */
    virtual bool VcreateObjectControlPanel (VBaseObject* panelParent, juce::Array<VBaseObject*>& panels,
                                            juce::StringArray& names);
    /** Creates an editor for one child; the base has none (logged, nullptr). */
    virtual VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child);

    /** Whether the container's own kind bit is set in the mask; the base answers false. */
    virtual bool VisContainerKindInMask (uint32_t mask) const;

    virtual VBaseObject* VgetChildByCompID (uint16_t id) const;
    /** The name of a named child registered under the ID; empty otherwise. */
    virtual juce::String VgetChildNameByCompID (uint16_t id) const;

    /** Stores a changed size and tells the main listeners; an unchanged size tells nobody. */
    virtual void VsetContainerSize (int width, int height);

    /** Adds a child: unique name, component ID, display order, listeners told. A
        child that carries the out-of-range ID 65535 gets a free one (logged). */
    virtual void VaddChild (VBaseObject* child);
    virtual void VremoveChildByCompID (uint16_t id);
    /** Removes a child: links, name and ID released, display orders renumbered,
        removal listeners told; deleted unless held by undo. */
    virtual void VremoveChild (VBaseObject* child);
    /** Removes every child through `VremoveChild`, as one bulk change. */
    virtual void VremoveAllChildren();

    /** While one lives, adding and removing children of the container may leave
        work that every change would redo over all children (a document's fit of its
        drawing area) to the end of the outermost scope, in place of once per child.
        For code that adds or removes many children in a row. Scopes nest; a null
        container is allowed and changes nothing. The container outlives the scope. */
    class BulkChange
    {
    public:
        explicit BulkChange (VBaseContainer* container);
        ~BulkChange();

    private:
        VBaseContainer* container;
        JUCE_DECLARE_NON_COPYABLE (BulkChange)
    };

    bool VisInBulkChange() const noexcept                   { return bulkChanges > 0; }

    /** Creates the container's fixed children; the base has none and answers false. */
    virtual bool VcreateDefaultChild();

    //==============================================================================
    // Names

    /** The first of name, its next name, and so on, that the name registry does
        not hold (the name itself without a registry). Registers nothing. */
    juce::String VgetUniqueChildName (const juce::String& name) const;
    /** The first half of a rename: false when the registry lacks the name. */
    bool VreleaseChildName (const juce::String& name);
    /** The second half of a rename: false when the registry holds the name already. */
    bool VreserveChildName (const juce::String& name);

    /** Replaces the name registry and/or the handle allocator by new empty ones. */
    void VcreateUniqueRegistries (bool names, bool handles);
    VUniqueName* VgetNameRegistry() const noexcept          { return nameRegistry.get(); }
    VUnique32BitID* VgetHandleAllocator() const noexcept    { return handleAllocator.get(); }

    //==============================================================================
    // Display order

    /** Renumbers the placed children 0..n-1 keeping their relative order; returns n-1. */
    int VnormalizeDisplayOrder();
    /** The first child whose display order equals the counter (or nullptr); the
        counter is incremented either way. */
    VBaseObject* VgetNextChildByOrder (int& counter) const;
    int VgetHighestDisplayOrder() const noexcept            { return highestDisplayOrder; }

    //==============================================================================
    // Children

    int VgetChildCount() const noexcept                     { return children.size(); }
    /** The child at an index, nullptr out of range. */
    VBaseObject* VgetChild (int index) const noexcept       { return children[index]; }
    /** Moves the child at `from` to `to` in the child list; indices out of range
        change nothing. Display orders are left as they are. */
    void VmoveChild (int from, int to);

    /** The largest x + width and y + height over the sizable children; 0 without any. */
    void VgetChildrenExtent (int& right, int& bottom) const;

    /** `VsetModifiedWithChildren` (flag) on every child; the last answer (false without children). */
    bool VforwardToChildren (bool flag);

    /** Every child control that a driver can be bound to (`VDriverProtocolControl`)
        whose first parameter is a generic parameter becomes a control of the Lua
        driver with that definition ID. */
    void VsetGenericControlsProtocol (int32_t protocolID);

    /** False when a child CAN panel page (`VCANBusPage`) already uses the bus ID. */
    bool VisCANBusIDFree (uint8_t busID) const;

    /** Makes the container the parent component of every connectivity child. */
    void VupdateChildParentContainer();

    /** Re-connects every connectivity child's links; false when any child failed. */
    bool VreConnectChildComponentLinks();

    /** False when a tagged link of a child's output point (other than the excluded
        point) already uses the tag name. */
    bool VcheckLinkTagName (const juce::String& tagName, const VBaseObject* excludedOutputPoint);

    //==============================================================================
    // Size

    int VgetContainerWidth() const noexcept                 { return width; }
    int VgetContainerHeight() const noexcept                { return height; }

    /** Writes `CONTAINER_WIDTH` and `CONTAINER_HEIGHT`; false when a write fails. */
    bool VwriteContainerSizeAttributes (juce::OutputStream& stream) const;
    /** Reads both sizes, 0 when absent; always true. */
    bool VloadContainerSizeAttributes (const juce::XmlElement& element);

    /** The page-size choices a panel page offers its size dialog. */
    struct SizePresets
    {
        juce::StringArray names;
        juce::Array<int> widths, heights;
        bool customSizeAllowed = false;
        int count() const noexcept { return names.size(); }
    };
    const SizePresets& VgetSizePresets() const noexcept     { return sizePresets; }

    bool VisGrowToFit() const noexcept                      { return growToFit; }
    void VsetGrowToFit (bool grow) noexcept                 { growToFit = grow; }

    /** Page containers (the project's system view, a DSP schematic) draw no block of
        their own in a DXF export: their children form the drawing page. */
    bool VisDrawingPage() const noexcept                    { return drawingPage; }
    void VsetDrawingPage (bool page) noexcept               { drawingPage = page; }

    /** The component palette library (0 to 6) that an editor showing this container
        switches the palette to: 0 none, 1 devices and system components, 2 DSP
        modules, 3 control-logic modules, 4 panel controls, 5 project presets, 6 Lua
        user-interface components. 0 unless the container class sets another. */
    int VgetPaletteLibraryType() const noexcept             { return paletteLibraryType; }
    void VsetPaletteLibraryType (int type) noexcept         { paletteLibraryType = type; }

    //==============================================================================
    // Editing attributes

    /** The editing attributes, created through the factory (231001) on first use. */
    VBaseObject* VgetEditingAttributes();
    /** Whether the editing attributes exist (loaded or made by a first use). */
    bool VhasEditingAttributes() const noexcept             { return editingAttributes != nullptr; }

    //==============================================================================
    // Listeners

    void VaddContainerListener (VContainerListener* listener);
    void VremoveContainerListener (VContainerListener* listener);
    void VaddChildRemovalListener (VContainerListener* listener);
    void VremoveChildRemovalListener (VContainerListener* listener);

    /** Object-type ID of the container editing attributes. */
    static constexpr int32_t editingAttributesTypeID = 231001;

    /** The most children one container holds: one for each 16-bit component ID but 0
        and 0xFFFF. `VloadContainerXML` refuses an element whose children would take
        the container past it, before it builds any of them. */
    static constexpr int maxChildren = 65534;

    /** How many accepted child elements (with a `DEF_ID`) the element holds: what
        `VloadContainerXML` would build from it. */
    int VcountChildElements (const juce::XmlElement& element) const;

protected:
    /** The container's object part (the children's parent), or nullptr. */
    VBaseObject* vgetContainerObject();
    /** The container's component part, or nullptr. */
    VComponent* vgetContainerComponent();

    /** Creates an object through the object factory. */
    virtual VBaseObject* vcreateObject (int32_t objectTypeID, VBaseObject* parent);

    void vsetAcceptedChildElementNames (const juce::StringArray& names)  { acceptedChildNames = names; }
    /** True when `VloadContainerXML` builds a child from an element of that name. */
    bool vacceptsChildElement (const juce::String& tagName) const       { return acceptedChildNames.contains (tagName); }
    /** While set, `VloadContainerXML` has the file reader parse a child element that
        it left out of the parsed document (a placeholder) when the load comes to it,
        builds the child from the whole element and hands the element back to the
        reader. Not owned; set only for one load. */
    void vsetChildPieces (VUtility::VXmlPieces* pieces) noexcept         { childPieces = pieces; }
    void vsetSizePresets (const SizePresets& presets)                   { sizePresets = presets; }
    void vsetInitialSize (int w, int h) noexcept                        { width = w; height = h; }

    /** Calls every listener of the main list, the most recently added first. */
    void vcallContainerListeners (const std::function<void (VContainerListener&)>& call);

    /** Deletes every child without telling listeners (destruction). */
    void vdeleteAllChildren();

    /** Called when the outermost bulk change ends; the base has nothing left to do. */
    virtual void vbulkChangeEnded() {}

private:
    static void callListeners (juce::Array<VContainerListener*>& list,
                               const std::function<void (VContainerListener&)>& call);

    juce::OwnedArray<VBaseObject> children;
    juce::StringArray acceptedChildNames;
    int highestDisplayOrder = -1;
    int width = 3000, height = 2000;
    SizePresets sizePresets;
    juce::Array<VContainerListener*> listeners;
    bool growToFit = false;
    bool drawingPage = false;
    int paletteLibraryType = 0;
    std::unordered_map<uint16_t, VBaseObject*> childByID;
    VUnique16BitID componentIDs;
    std::unique_ptr<VUniqueName> nameRegistry;
    std::unique_ptr<VUnique32BitID> handleAllocator;
    juce::Array<VContainerListener*> removalListeners;
    std::unique_ptr<VBaseObject> editingAttributes;
    int bulkChanges = 0;
    VUtility::VXmlPieces* childPieces = nullptr;
    // While a load builds children: a file can hold thousands of children under one
    // ID (or one no allocator hands out), and a line for each would rotate the whole
    // log away. The first is logged, the rest are counted and told in one line when
    // the load ends.
    bool loadingChildren = false;
    int idFaultsInLoad = 0;

    JUCE_DECLARE_NON_COPYABLE (VBaseContainer)
};
