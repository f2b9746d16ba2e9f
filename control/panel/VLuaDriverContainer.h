#pragma once

#include "model/containers/VNamedContainer.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"

#include <memory>

class VControlPanelLuaContainer;

/**
    A Lua device driver edited as one document (object type 130026): the driver's
    definition (texts, version, authorship and dates, signature, IO counts, the
    configuration parameters and the script) and the pages of its user interface
    (Lua panel pages, `LUA_PANEL`). The driver and script editors change it only
    through the setters and parameter operations below; each setter stores only a
    changed value and then marks the driver modified.

    Kept as a driver file (`XML_TYPE` 15): inside the common envelope a `LIBRARY`
    element holds the definition in `DRIVER_DEF` and the pages in
    `LUA_INTERFACE_DEF`. The file is written through a temporary file beside it and
    renamed into place, so a failed save leaves the old file as it was.

    The command list is the sorted, duplicate-free list of the key texts of the
    pages' Lua driver controls, one a line, shown read-only in the property display.

    Owns its definition and pages; not undoable. Message thread only.
*/
class VLuaDriverContainer : public VNamedContainer
{
public:
    static constexpr int32_t objectTypeID = 130026;
    static constexpr int32_t pageTypeID = 130027;
    static constexpr int32_t driverEditorTypeID = 220021;
    static constexpr int32_t scriptEditorTypeID = 220020;
    static constexpr int32_t pageEditorTypeID = 220008;
    /** The property entry that shows the command list. */
    static constexpr int commandListEntry = 203;
    static constexpr int driverFileType = 15;

    VLuaDriverContainer();
    ~VLuaDriverContainer() override;

    //==============================================================================
    // Container side

    /** The pages as every container clones them; into another driver container also
        the whole driver definition. */
    bool VcloneChildrenTo (VBaseContainer* target) override;
    /** The multi-page flag 1, then the driver editor, the script editor (both with
        the container as context) and one panel editor per page, each that the
        factory builds; always true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    /** A panel editor for a Lua page of this driver; else logged and none. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** Adds a Lua panel page named "Page 1"; false (logged) when none is built. */
    bool VcreateDefaultChild() override;

    //==============================================================================
    // Component side

    /** Reads a `LIBRARY` element: the first definition of a `DRIVER_DEF` that the
        definition accepts, then the first `LUA_INTERFACE_DEF` that loads (its pages
        replace the present ones); both logged when missing. Clears the modified flags. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** `DRIVER_DEF` with the definition, then `LUA_INTERFACE_DEF` with the attributes
        and pages; false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** Only entry 203, read-only: the command list. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

    //==============================================================================
    // The driver file

    /** Writes the driver file: refreshes the signature, the modification date and the
        pages' bindings, writes it through a temporary file and renames it into
        place. True on success, then the driver is unmodified; false (the target as it
        was) otherwise. */
    bool VsaveDriverXML (const juce::File& target);
    /** Reads a driver file into the container; false when it is missing, does not
        parse, has another root than `PELORA` or no `LIBRARY`, or `VloadXML` fails. */
    bool VloadDriverXML (const juce::File& file);
    /** The same for a parsed document (its root element). */
    bool VloadDriverDocument (const juce::XmlElement& root);

    //==============================================================================
    // Driver fields

    VLuaDeviceDriverDefinition& VgetDriverDefinition() noexcept             { return *definition; }
    const VLuaDeviceDriverDefinition& VgetDriverDefinition() const noexcept { return *definition; }

    void VsetDriverName (const juce::String& text);
    void VsetDriverDescription (const juce::String& text);
    void VsetDriverCategory1 (const juce::String& text);
    void VsetDriverCategory2 (const juce::String& text);
    void VsetDriverManufacturer (const juce::String& text);
    void VsetDriverVersion (const juce::String& text);
    void VsetDriverAuthor (const juce::String& text);
    void VsetScriptText (const juce::String& text);
    void VsetNumInputs (juce::uint16 count);
    void VsetNumOutputs (juce::uint16 count);
    /** Also renews the network-IO flag (on while either network count is above 0). */
    void VsetNumNetInputs (juce::uint16 count);
    void VsetNumNetOutputs (juce::uint16 count);
    /** The driver ID: the definition ID and the control protocol together. */
    void VsetDriverDefinition (int driverID);

    const juce::String& VgetDriverName() const noexcept         { return definition->VgetName(); }
    const juce::String& VgetDriverDescription() const noexcept  { return definition->VgetDescription(); }
    const juce::String& VgetDriverCategory1() const noexcept    { return definition->VgetCategory1(); }
    const juce::String& VgetDriverCategory2() const noexcept    { return definition->VgetCategory2(); }
    const juce::String& VgetDriverManufacturer() const noexcept { return definition->VgetManufacturer(); }
    const juce::String& VgetDriverVersion() const noexcept      { return definition->VgetVersion(); }
    const juce::String& VgetDriverAuthor() const noexcept       { return definition->VgetAuthor(); }
    const juce::String& VgetCreateDate() const noexcept         { return definition->VgetCreateDate(); }
    const juce::String& VgetModifiedDate() const noexcept       { return definition->VgetModifiedDate(); }
    const juce::String& VgetScriptText() const noexcept         { return definition->VgetLuaScript(); }
    juce::uint16 VgetNumInputs() const noexcept                 { return definition->VgetNumIn(); }
    juce::uint16 VgetNumOutputs() const noexcept                { return definition->VgetNumOut(); }
    juce::uint16 VgetNumNetInputs() const noexcept              { return definition->VgetNumNetIn(); }
    juce::uint16 VgetNumNetOutputs() const noexcept             { return definition->VgetNumNetOut(); }
    bool VhasNetworkIO() const noexcept                         { return definition->VhasConfMap(); }
    int VgetDriverID() const noexcept                           { return definition->VgetDefinitionID(); }

    //==============================================================================
    // Parameters and authorship

    int VgetNumParameters() const noexcept                      { return definition->VgetNumParameters(); }
    /** The parameter at the index; none outside the list. */
    VDeviceParameterDefinition* VgetParameter (int index) const { return definition->VgetParameter (index); }
    /** Appends "New Parameter" (text, "Default") with its index as ID; marks modified. */
    VDeviceParameterDefinition* VaddParameter (int& newIndex);
    /** Removes the parameter (later IDs renumbered); marks modified. False outside the list. */
    bool VremoveParameter (int index);
    /** Author the current user, both dates now; marks modified. */
    void VupdateAuthorAndDate();
    /** Makes name and description unique among the drivers'; marks modified when changed. */
    void VmakeUniqueNames();
    /** Recomputes and returns `SIGN`. */
    juce::String VcomputeSignature();
    /** The modification date becomes now; marks modified. */
    void VtouchDriver();
    /** Every page's controls with generic parameters become controls of this driver. */
    void VbindGenericControls();

    //==============================================================================
    // Command list

    /** Rebuilds the command list from the pages' Lua driver controls. */
    void VrebuildCommandList();
    const juce::String& VgetCommandList() const noexcept        { return commandList; }

    /** The pages, in child order. */
    juce::Array<VControlPanelLuaContainer*> VgetPages() const;

protected:
    /** Builds an editor through the object factory. */
    virtual VBaseObject* vcreateEditor (int32_t editorType, VBaseObject* editorParent, void* context);

private:
    void vmarkChanged();
    bool vloadInterface (const juce::XmlElement& interfaceElement);

    std::unique_ptr<VLuaDeviceDriverDefinition> definition;
    juce::String commandList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDriverContainer)
};
