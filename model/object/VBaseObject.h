#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <type_traits>

class VObjectPropertyTable;

/**
    The root of every object the system builds from a numeric object-type ID: model
    components, devices, containers, IO points, links, views, editors, proxies,
    physical devices, editing attributes and presets.

    It holds the object-type ID (`DEF_ID`), the parent, the object ID within the
    container (`COMP_ID`, 16 bits), the display order, the type ID of the view class
    that shows the object and the held-by-undo flag, and declares the virtual
    operations through which objects are initialised, cloned, loaded, saved,
    shown in the property display, edited and drawn without knowing their class.

    Objects are created by `VcreateObject`, owned by their parent or a manager and
    deleted through the virtual destructor; an object held by undo belongs to the
    undo record that holds it. Model objects live on the message thread.

    Saving writes text pieces onto a stream (no DOM): each class writes its base
    class's attributes first, `DEF_ID` always first; loading reads a parsed element.
    Cloning: the caller creates the target through the factory with the source's
    type ID, then calls source.VobjectClone (target, deep); every override calls its
    base first and logs "<Class>::VobjectClone: Invalid object type!" when the
    target is not of its class.
*/
class VBaseObject
{
public:
    /** The single no-type value of both type-ID fields and of an absent `DEF_ID`. */
    static constexpr int32_t noObjectType = 9999999;

    VBaseObject();
    virtual ~VBaseObject();

    //==============================================================================
    // Virtual operations

    /** Display order -1, GUI object type ID 9999999, held-by-undo off; type ID,
        parent and object ID stay. The factory calls it after storing type and parent. */
    virtual void VobjectInitialize();

    /** Copies GUI object type ID, object ID and display order into the target. */
    virtual void VobjectClone (VBaseObject* target, bool deep);

    virtual bool VloadXML (const juce::XmlElement& element);
    /** The base reads nothing (`DEF_ID` is read by whoever creates the object). */
    virtual bool VloadXMLAttribute (const juce::XmlElement& element);

    /** The attributes, then ">"; false at the first failed write. The mode and the
        two contexts are handed on unchanged to base classes and owned objects. */
    virtual bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB);
    /** Writes `DEF_ID` (always). */
    virtual bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB);

    /** Adds property 0, the object ID, read-only. */
    virtual bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2);
    /** True when the object changed; the base changes nothing. */
    virtual bool VupdateObjectProperty (int propertyNumber, const juce::var& value);

    /** Draws in opaque black: `VgenerateDXFWithColour` (..., 0xFF000000). */
    virtual bool VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                               int* handleCounter);
    /** The base draws nothing. */
    virtual bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                         int* handleCounter, uint32_t colour);

    virtual void VsetObjectTypeID (int32_t typeID);

    //==============================================================================
    // Families

    /** Classes asked about for every module, point and link, many times over, in a
        compile or a load: each marks its objects from its constructor to its destructor, so that
        a cast to it is a bit test (`VfamilyCast`) in place of a walk of the class
        hierarchy that compares type names. A class's bit set means the object is of
        that class. */
    enum Family : uint16_t
    {
        compilableModuleFamily = 1u << 0,   // VCompilableComponent
        dspModuleFamily        = 1u << 1,   // VDSPCompilableComponent
        compilablePointFamily  = 1u << 2,   // VCompilableIO
        compilableLinkFamily   = 1u << 3,   // VCompilableLink
        ioCardModuleFamily     = 1u << 4,   // VDSPPhysicalIOCardComponent
        componentFamily        = 1u << 5,   // VComponent
        connectivityFamily     = 1u << 6,   // VConnectivityComponent
        pointFamily            = 1u << 7,   // VIO
        linkFamily             = 1u << 8,   // VLink
        undoableFamily         = 1u << 9    // VUndoableContainer
    };

    bool VisInFamily (Family family) const noexcept     { return (families & family) != 0; }

    //==============================================================================
    // The factory

    /** Creates the object of a type ID with its parent, initialised, or nullptr
        (logged) for an ID that is unknown, refused or not built. The caller owns
        the result. The context goes to the constructors that take one. */
    static VBaseObject* VcreateObject (int32_t objectTypeID, VBaseObject* parent, void* context);

    /** The element's `DEF_ID`, 9999999 when it is absent. */
    static int32_t VgetObjectTypeIDFromXML (const juce::XmlElement& element);

    //==============================================================================
    int32_t VgetObjectTypeID() const noexcept           { return objectTypeID; }
    VBaseObject* VgetParent() const noexcept            { return parent; }
    void VsetParent (VBaseObject* newParent) noexcept   { parent = newParent; }
    uint16_t VgetObjectID() const noexcept              { return objectID; }
    /** Only the low 16 bits are stored. */
    void VsetObjectID (uint32_t newID) noexcept         { objectID = (uint16_t) newID; }
    int32_t VgetDisplayOrder() const noexcept           { return displayOrder; }
    void VsetDisplayOrder (int32_t order) noexcept      { displayOrder = order; }
    int32_t VgetGUIObjectTypeID() const noexcept        { return guiObjectTypeID; }
    void VsetGUIObjectTypeID (int32_t typeID) noexcept  { guiObjectTypeID = typeID; }
    bool VisHeldByUndo() const noexcept                 { return heldByUndo; }
    void VsetHeldByUndo (bool held) noexcept            { heldByUndo = held; }

protected:
    void VjoinFamily (Family family) noexcept           { families = (uint16_t) (families | family); }
    void VleaveFamily (Family family) noexcept          { families = (uint16_t) (families & ~family); }

private:
    friend class VObjectFactory; // stores the type ID without the lookups of VsetObjectTypeID overrides

    int32_t objectTypeID = noObjectType;
    VBaseObject* parent = nullptr;
    uint16_t objectID = 0;
    int32_t displayOrder = -1;
    int32_t guiObjectTypeID = noObjectType;
    bool heldByUndo = false;
    uint16_t families = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseObject)
};

/** The object as `Target` when it belongs to `Target`'s family (`Target::family`),
    else nullptr: what a dynamic_cast answers, for the classes that have a family. */
template <class Target, class Source>
Target* VfamilyCast (Source* object) noexcept
{
    static_assert (std::is_base_of_v<std::remove_cv_t<Source>, std::remove_cv_t<Target>>,
                   "a family cast goes down from a base of the family's class");
    return object != nullptr && object->VisInFamily (std::remove_cv_t<Target>::family) ? static_cast<Target*> (object)
                                                                                      : nullptr;
}
