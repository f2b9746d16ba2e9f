#pragma once

#include "model/definitions/VObjectDefinition.h"

#include <atomic>
#include <memory>
#include <vector>

/**
    Holds the definitions of one kind: owns them, finds them by ID and by the 64-bit
    hash code of their NAME, and keeps removed or exchanged ones in a retired list
    until cleared, so that pointers handed out before stay valid.

    Libraries are filled from a built-in resource or a file whose root `PELORA` holds
    `LIBRARY` elements of `DEFINITION` elements; each subclass turns one element into
    its own definition class in `vloadComponentDefinition`.

    Thread safety: every operation takes the library's lock (the manager's one lock
    for the libraries it holds, else the library's own): reads share it, changes
    take it alone, so look-ups are safe from any thread. A definition is never
    changed once it is in the library (a reload exchanges it for a new object; only
    its deleted mark may still be set), so what a reader got stays as it was: a plain
    pointer until the library is cleared, a shared one (`VfindDefinition...`) for as
    long as the reader holds it.
*/
class VObjectDefinitionLibrary
{
public:
    VObjectDefinitionLibrary();
    /** Deletes every definition still held. */
    virtual ~VObjectDefinitionLibrary();

    /** Makes the library guard itself with the given lock (the manager's) from now on;
        the lock must outlive the library. Called once, before the library is used. */
    void VshareLock (juce::ReadWriteLock& sharedLock) noexcept { lock = &sharedLock; }
    /** The lock every operation takes. */
    juce::ReadWriteLock& VgetLock() const noexcept { return *lock; }

    //==============================================================================
    /** Lets go of every definition (also the retired ones) and empties both maps.
        A definition still held through a shared pointer lives on with its holder. */
    virtual void VclearLibrary();

    /** Takes the definition. A null one or one whose ID is already present is refused
        with a log line and freed (false). A name already present is logged and the
        definition is kept reachable by ID only. */
    virtual bool vaddDefinition (std::unique_ptr<VObjectDefinition> definition);

    /** Takes a held definition out of both maps into the retired list (not deleted). */
    virtual void vremoveDefinition (VObjectDefinition* definition);

    /** Turns one `DEFINITION` element into a definition of the library's class and
        adds it; false (logged) when the element was refused. */
    virtual bool vloadComponentDefinition (const juce::XmlElement& element) = 0;

    //==============================================================================
    /** The held definition; valid and unchanged until the library is cleared. */
    VObjectDefinition* VgetDefinitionByID (int definitionID) const;
    VObjectDefinition* VgetDefinitionByName (const juce::String& name) const;
    /** The same, shared: stays valid for as long as the caller holds it. */
    VSharedDefinition VfindDefinitionByID (int definitionID) const;
    VSharedDefinition VfindDefinitionByName (const juce::String& name) const;
    bool VhasDefinitionName (const juce::String& name) const;

    /** Counts every change of any library's ID table (an add, an exchange, a removal,
        a clear), so a cache of look-ups can tell it is out of date. */
    static uint64_t VgetChangeCount() noexcept   { return changeCount.load(); }

    /** False when no definition has the ID; else retires it and returns true. */
    bool VremoveDefinitionByID (int definitionID);

    /** Exchanges the definition with that ID for the new one. False (nothing changed,
        the new definition stays with the caller) when another definition already
        owns the new definition's NAME. */
    bool VreplaceDefinition (int definitionID, std::unique_ptr<VObjectDefinition>& newDefinition);

    /** One entry per definition, in the ID map's order. */
    juce::Array<int> VgetDefinitionIDList() const;
    juce::StringArray VgetDefinitionDescriptionList() const;

    int VgetNumDefinitions() const;
    int VgetNumRetiredDefinitions() const;

    //==============================================================================
    /** Loads a library file: a name starting with '/' is a path, else the file of
        that name in "ConfigXML" of the data folder. A missing file is no failure. */
    bool VloadLibraryConfigFile (const juce::String& fileName);

    /** Loads the built-in resource of that name. */
    bool VloadLibraryXML (const juce::String& resourceName);

    /** Loads a library document held as text, logged as the resource of that name. */
    bool VloadLibraryText (const juce::String& text, const juce::String& resourceName);

    /** Loads a library document parsed from the resource of that name (what
        `VloadLibraryText` does once the text has parsed). */
    bool VloadParsedLibrary (const juce::XmlElement& root, const juce::String& resourceName);

    /** The built-in text of a library resource: its bytes up to the first zero byte,
        empty when there is no such resource. */
    static juce::String VreadResourceText (const juce::String& resourceName);

    /** Walks a parsed library document; false at the first refused definition. */
    bool VloadLibraryDocument (const juce::XmlElement& root);

    /** 64-bit hash code by which names are keyed. */
    static juce::int64 VgetNameKey (const juce::String& name) { return name.hashCode64(); }

protected:
    /** Puts a freshly loaded definition in the place of the held one with the same ID
        (which it first takes over the reload state from, `VtakeOverReloadState`);
        the old one is retired. By NAME the new definition is found when the old one
        was, or when no other definition holds its NAME. Without a held definition of
        that ID it is added. Returns the definition now held. */
    VObjectDefinition* vexchangeDefinition (std::unique_ptr<VObjectDefinition> replacement);

private:
    using Held = std::shared_ptr<VObjectDefinition>;

    juce::ReadWriteLock ownLock;
    juce::ReadWriteLock* lock = &ownLock;
    static std::atomic<uint64_t> changeCount;
    juce::HashMap<int, Held> idMap;
    juce::HashMap<juce::int64, Held> nameMap;
    std::vector<Held> retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VObjectDefinitionLibrary)
};

/** Logs at error level the library's class name followed by
    "->vloadComponentDefinition: Invalid definition detected!! Skipping definition!". */
void VlogInvalidLibraryDefinition (const juce::String& libraryClassName);

/**
    A library whose loader makes definitions of one class and logs refusals under the
    library's class name. Most libraries are this with their name.
*/
template <class DefinitionClass>
class VTypedDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    explicit VTypedDefinitionLibrary (const char* libraryClassName) : className (libraryClassName) {}

    bool vloadComponentDefinition (const juce::XmlElement& element) override
    {
        auto definition = std::make_unique<DefinitionClass>();
        if (definition->VloadXML (&element) == 0)
        {
            VlogInvalidLibraryDefinition (className);
            return false;
        }
        vaddDefinition (std::move (definition));
        return true;
    }

    const juce::String& VgetLibraryClassName() const noexcept { return className; }

private:
    juce::String className;
};
