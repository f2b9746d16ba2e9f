#pragma once

#include <cstddef>
#include <cstdint>

class VBaseObject;

/** What the factory does with an object-type ID. */
enum class VObjectOutcome
{
    create,          ///< builds the row's class
    notImplemented,  ///< refused: "Not Yet Implemented"
    refused,         ///< refused: a DSP processor object
    unknown          ///< no row holds the ID
};

/** A class the factory can create: its name and, once the class is built, its
    creator. The creator receives the factory's context; classes without one ignore it. */
struct VObjectClass
{
    const char* name;
    VBaseObject* (*create) (void* context);
};

/** Creator of a class whose constructor takes no context. */
template <class ObjectClass>
VBaseObject* VnewObject (void*)
{
    return new ObjectClass();
}

/** Creator of a class whose constructor takes the factory's context as a `Context*`. */
template <class ObjectClass, class Context>
VBaseObject* VnewObjectWithContext (void* context)
{
    return new ObjectClass (static_cast<Context*> (context));
}

/** Creators of view classes that the table names but that live above `model/`: each
    is declared here and defined beside its view, so that no model file includes a
    view header. The context is the model object the view shows. */
VBaseObject* VcreateGUIIOObject (void* context);
VBaseObject* VcreateGUILinkObject (void* context);
VBaseObject* VcreateGUIDSPModuleComponentObject (void* context);
VBaseObject* VcreateGUIDSPIOModuleComponentObject (void* context);
VBaseObject* VcreateGUIDSPPhysicalIOCardComponentObject (void* context);
VBaseObject* VcreateGUIDSPFeedbackModuleComponentObject (void* context);
/** The network view's device tile; the context is the physical device it shows. */
VBaseObject* VcreateNVDeviceGUIObject (void* context);

/** One row of the object-type table: a range of IDs with one outcome. */
struct VObjectTypeRow
{
    enum Flags
    {
        noFlags = 0,
        withContext = 1,    ///< the constructor takes the factory's context
        nameRegistry = 2,   ///< a created container gets a fresh name registry
        idAllocator = 4     ///< a created container gets a fresh 32-bit ID allocator
    };

    int32_t first, last;
    VObjectOutcome outcome;
    const VObjectClass* objectClass;   ///< for created IDs
    int32_t viewTypeID;                ///< GUI object type ID stored after initialisation
    int flags;

    bool VtakesContext() const noexcept     { return (flags & withContext) != 0; }
    bool VhasNameRegistry() const noexcept  { return (flags & nameRegistry) != 0; }
    bool VhasIDAllocator() const noexcept   { return (flags & idAllocator) != 0; }
};

/**
    The table behind the object factory: for every object-type ID its outcome and,
    for created objects, the class, the view type ID, whether the constructor takes
    the context and which registries a container receives.

    The IDs are stable: they are the `DEF_ID` of every file and the `ID` of the
    built-in definitions. The table is constant data fixed at build time, so lookup
    is a pure function of the ID, safe from any thread.
*/
class VObjectTypeTable
{
public:
    /** The row holding the ID, or nullptr when the ID is unknown (negative IDs included). */
    static const VObjectTypeRow* VfindRow (int32_t objectTypeID) noexcept;

    /** The outcome for the ID. */
    static VObjectOutcome VgetOutcome (int32_t objectTypeID) noexcept;

    /** All rows, sorted by ID and not overlapping. */
    static const VObjectTypeRow* VgetRows (size_t& numRows) noexcept;
};
