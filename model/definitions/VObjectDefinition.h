#pragma once

#include "model/identity/VDeviceFamily.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class VObjectDefinition;
class VDSPModuleDefinition;
class VMarwenDeviceDefinition;
class VBorelineDeviceDefinition;

/** Shared ownership of a definition, as readers on other threads hold one: it stays
    valid, and unchanged but for its deleted mark, for as long as it is held. */
using VSharedDefinition = std::shared_ptr<const VObjectDefinition>;

/**
    The base of every definition: a record read from a `DEFINITION` element that
    describes one kind of model object (device, module, IO point, link, container,
    control, editor, mini panel, protocol, Lua driver).

    The definition ID doubles as the object-type ID of the objects it describes; the
    name is the second key of its library. A definition is owned by exactly one
    library once added; everyone else holds plain pointers that stay valid until that
    library is cleared, or shared ones (`VSharedDefinition`). Once added it is never
    changed: a reload builds a new definition and the library exchanges the two. Only
    the deleted mark may still be set later, and it is safe to read from any thread.
*/
class VObjectDefinition
{
public:
    VObjectDefinition() = default;
    virtual ~VObjectDefinition() = default;

    //==============================================================================
    /** Reads the definition from its element; returns the ID, 0 when refused
        (null element, or no usable ID while a zero ID is not allowed). Derived
        classes call their base first and read their own attributes only on a
        non-zero result. */
    virtual int VloadXML (const juce::XmlElement* element);

    /** Writes ` ID`, ` NAME`, ` DESC`, ` CAT1`, ` CAT2` (texts escaped), stopping at
        the first failed write. `HIDDEN` is never written. */
    virtual bool VsaveXML (juce::OutputStream& stream) const;

    /** Copies ID, NAME, DESC, the zero-ID permission, hidden and the categories into
        the target (nothing for null); the deleted mark is not copied. */
    virtual void VcopyTo (VObjectDefinition* target) const;

    /** Turns a fresh definition into a user-made one. */
    virtual void VmarkCustomDefined();

    /** Recomputes flags derived from other fields; nothing in the base. */
    virtual void VrefreshDerivedFlags() {}

    /** This definition when it is a DSP module's, else nullptr: asked for every module
        several times in a compile, where a dynamic_cast's walk of the class hierarchy
        cost more than the rest of the question. */
    virtual const VDSPModuleDefinition* VasDSPModuleDefinition() const noexcept { return nullptr; }
    /** This definition when it is a device model's of the first line (whose form the
        processor platform shares) or of the second line, else nullptr. */
    virtual const VMarwenDeviceDefinition* VasFirstLineDeviceDefinition() const noexcept  { return nullptr; }
    virtual const VBorelineDeviceDefinition* VasSecondLineDeviceDefinition() const noexcept { return nullptr; }

    /** The product family whose device definitions have this form (the platform's
        processors are described in the first line's); none here. */
    virtual VDeviceFamily VgetDefinitionFamily() const noexcept { return VDeviceFamily::none; }
    /** Whether the devices defined take the first line's panel controls; false here. */
    virtual bool VsupportsMarwenControls() const noexcept { return false; }
    /** The Lua driver that drives the defined devices (its library ID in `driverID`);
        false, `driverID` left alone, when no Lua driver drives them. */
    virtual bool VgetLuaDriverID (int& /*driverID*/) const noexcept { return false; }
    /** Whether the user chooses the defined devices' option cards, and how many option
        slots the definition gives them; false and 0 here. */
    virtual bool VhasUserChosenCards() const noexcept { return false; }
    virtual int VgetUserCardSlotCount() const noexcept { return 0; }
    /** Whether a device's schematic keeps the modules the definition gives it (the
        schematic editor adds none); false here. */
    virtual bool VkeepsFixedSchematic() const noexcept { return false; }

    /** Called on a freshly loaded definition that is about to take the place of
        `replaced` (same ID) in its library: takes over what a reload keeps because the
        element does not carry it. The base keeps the deleted mark. */
    virtual void VtakeOverReloadState (const VObjectDefinition& replaced);

    //==============================================================================
    int VgetDefinitionID() const noexcept                 { return definitionID; }
    void VsetDefinitionID (int newID) noexcept            { definitionID = newID; }
    const juce::String& VgetName() const noexcept         { return name; }
    void VsetName (const juce::String& newName)           { name = newName; }
    const juce::String& VgetDescription() const noexcept  { return description; }
    void VsetDescription (const juce::String& text)       { description = text; }
    const juce::String& VgetCategory1() const noexcept    { return category1; }
    const juce::String& VgetCategory2() const noexcept    { return category2; }
    bool VisHidden() const noexcept                       { return hidden; }
    bool VisDeleted() const noexcept                      { return deleted.load(); }
    void VmarkDeleted() noexcept                          { deleted = true; }
    bool VisZeroIDAllowed() const noexcept                { return zeroIDAllowed; }

protected:
    /** Only definitions whose elements may lack an ID (parameters) set this. */
    void VsetZeroIDAllowed (bool allowed) noexcept        { zeroIDAllowed = allowed; }
    void VsetCategories (const juce::String& cat1, const juce::String& cat2)
    {
        category1 = cat1;
        category2 = cat2;
    }
    void VsetHidden (bool isHidden) noexcept              { hidden = isHidden; }

private:
    int definitionID = 0;
    juce::String name;
    juce::String description;
    bool zeroIDAllowed = false;
    std::atomic<bool> deleted { false };
    bool hidden = false;
    juce::String category1;
    juce::String category2;

    JUCE_LEAK_DETECTOR (VObjectDefinition)
};
