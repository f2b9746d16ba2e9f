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
    creator. The creator receives the factory's context; classes without one ignore it.
    The classes of the table are constant but for the creator of a class defined above
    the lower model, which its room's registration function fills in once at start-up
    (`VObjectTypeTable::VregisterCreator`). */
struct VObjectClass
{
    using Creator = VBaseObject* (*) (void* context);

    const char* name;
    mutable Creator create;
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
    built-in definitions. The rows are constant data fixed at build time. The classes
    of the lower model carry their creators here; every room above registers the
    creators of the classes it defines in one function of its own, and
    `VregisterAllKinds` (app/) calls those in floor order before any other thread
    starts: in the application's start-up, the test, benchmark and fuzzing mains.
    From then on the table is read-only, and lookup is a pure function of the ID,
    safe from any thread. A class whose creator nobody registered takes the
    not-implemented path.
*/
class VObjectTypeTable
{
public:
    /** Gives every class of that name its creator. Only for the registration
        functions, before any other thread starts; false (and an assertion) when no
        row names the class. */
    static bool VregisterCreator (const char* className, VObjectClass::Creator create);

    /** `VregisterCreator` for each class of a list (name and creator). */
    template <size_t numClasses>
    static void VregisterCreators (const VObjectClass (&classes)[numClasses])
    {
        for (const auto& objectClass : classes)
            VregisterCreator (objectClass.name, objectClass.create);
    }

    /** The row holding the ID, or nullptr when the ID is unknown (negative IDs included). */
    static const VObjectTypeRow* VfindRow (int32_t objectTypeID) noexcept;

    /** The outcome for the ID. */
    static VObjectOutcome VgetOutcome (int32_t objectTypeID) noexcept;

    /** All rows, sorted by ID and not overlapping. */
    static const VObjectTypeRow* VgetRows (size_t& numRows) noexcept;

    /** False for the IDs no definition library holds by design: no type (9999999),
        the project's preset, schedule and third-party lists (78100 to 78105) and the
        device proxies and physical devices (300000 to 320015). An object of such a
        type is not looked up; any other ID may be defined by a library. */
    static bool VmayHaveDefinition (int32_t objectTypeID) noexcept;
};
