/*
 * Keeps definitions in two maps, by ID and by name hash, that share ownership of the same objects.
 * Built-in resources go through text, parsed document and element walk; config files join at the
 * walk, and each element ends in the subclass's loader, which hands its result back to be added.
 * Changes run under the write lock, raise the shared change counter and move displaced objects to
 * the retired list, which keeps plain pointers valid until a clear. Some changing methods call
 * others while holding the lock, which works because JUCE's ReadWriteLock lets the writing thread
 * enter again.
 */
#include "model/definitions/VObjectDefinitionLibrary.h"

#include "core/VAppDataFolder.h"
#include "core/VAttributeLookupScope.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionXml.h"

void VlogInvalidLibraryDefinition (const juce::String& libraryClassName)
{
    VUtility::VlogMessageString (1, libraryClassName + "->vloadComponentDefinition: Invalid definition detected!! Skipping definition!");
}

// One counter serves all libraries. It is atomic because libraries with different locks may raise
// it at the same time.
std::atomic<uint64_t> VObjectDefinitionLibrary::changeCount { 0 };

VObjectDefinitionLibrary::VObjectDefinitionLibrary() = default;

VObjectDefinitionLibrary::~VObjectDefinitionLibrary() = default;

void VObjectDefinitionLibrary::VclearLibrary()
{
    // This is the one place where retired definitions are let go, so plain pointers obtained
    // earlier must no longer be used after it.
    const juce::ScopedWriteLock sl (*lock);
    ++changeCount;
    idMap.clear();
    nameMap.clear();
    retired.clear();
}

bool VObjectDefinitionLibrary::vaddDefinition (std::unique_ptr<VObjectDefinition> definition)
{
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectDefinitionLibrary::vaddDefinition: Null definition to add, skipping");
        return false;
    }

    const juce::ScopedWriteLock sl (*lock);
    const int definitionID = definition->VgetDefinitionID();
    // The ID decides whether a definition is taken. The test comes before any change, so a refusal
    // leaves both maps and the counter as they were.
    if (idMap.contains (definitionID))
    {
        // The refused definition is freed here rather than leaked.
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition id=" + juce::String (definitionID));
        return false;
    }

    Held held (std::move (definition));
    ++changeCount;
    idMap.set (definitionID, held);

    const auto nameKey = VgetNameKey (held->VgetName());
    // The first holder keeps the name. If IDs 7 and 8 are both called "Amp", a look-up by name
    // finds 7, while 8 is reached by its ID; the add still returns true.
    if (nameMap.contains (nameKey))
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition name=" + held->VgetName());
    else
        nameMap.set (nameKey, held);
    return true;
}

void VObjectDefinitionLibrary::vremoveDefinition (VObjectDefinition* definition)
{
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectDefinitionLibrary::vremoveDefinition: Null definition to remove, skipping");
        return;
    }

    // Only a definition this library holds is retired; anything else is not ours to delete.
    const juce::ScopedWriteLock sl (*lock);
    // Both keys are worked out again from the definition itself, so its ID and name must not
    // change while it is held, or its map entries would be missed.
    const int definitionID = definition->VgetDefinitionID();
    const auto held = idMap[definitionID];
    // Compares addresses, not IDs: another object that merely carries the same ID is left alone,
    // as is one already retired.
    if (held.get() != definition)
        return;

    ++changeCount;
    idMap.remove (definitionID);
    const auto nameKey = VgetNameKey (definition->VgetName());
    // The name entry may belong to another definition with the same name, so it is removed only if
    // it points to this one.
    if (nameMap[nameKey] == held)
        nameMap.remove (nameKey);
    retired.push_back (held);
}

VObjectDefinition* VObjectDefinitionLibrary::vexchangeDefinition (std::unique_ptr<VObjectDefinition> replacement)
{
    if (replacement == nullptr)
        return nullptr;

    const juce::ScopedWriteLock sl (*lock);
    const int definitionID = replacement->VgetDefinitionID();
    // This copy keeps the old definition alive after the map entry is overwritten, until the
    // retired list takes it. An unknown ID gives a null pointer, as HashMap returns a default
    // value for a missing key.
    const auto old = idMap[definitionID];
    if (old == nullptr)
    {
        // The plain pointer is taken before the move, which empties the unique_ptr.
        auto* added = replacement.get();
        return vaddDefinition (std::move (replacement)) ? added : nullptr;
    }

    // Must come before the new object enters the maps: from then on readers can find it, and its
    // kept state has to be complete.
    replacement->VtakeOverReloadState (*old);
    Held held (std::move (replacement));

    // HashMap::set on a present key keeps the entry's place, so the ID list keeps its order.
    ++changeCount;
    idMap.set (definitionID, held);

    const auto oldKey = VgetNameKey (old->VgetName());
    // The old name is released before the new one is tested. If a reload keeps the name "Amp", the
    // entry is freed and then set to the new object; in the other order the name would look taken
    // and the entry would be lost. A new name that another definition holds stays with that
    // holder.
    if (nameMap[oldKey] == old)
        nameMap.remove (oldKey);
    const auto newKey = VgetNameKey (held->VgetName());
    if (! nameMap.contains (newKey))
        nameMap.set (newKey, held);

    retired.push_back (old);
    return held.get();
}

VObjectDefinition* VObjectDefinitionLibrary::VgetDefinitionByID (int definitionID) const
{
    const juce::ScopedReadLock sl (*lock);
    // The map returns a copy of the shared pointer, which ends with this statement. The plain
    // pointer stays valid because the map, and later the retired list, holds its own reference.
    return idMap[definitionID].get();
}

VObjectDefinition* VObjectDefinitionLibrary::VgetDefinitionByName (const juce::String& name) const
{
    const juce::ScopedReadLock sl (*lock);
    return nameMap[VgetNameKey (name)].get();
}

VSharedDefinition VObjectDefinitionLibrary::VfindDefinitionByID (int definitionID) const
{
    const juce::ScopedReadLock sl (*lock);
    // The reference is copied while the read lock is held, so the caller's share exists before a
    // clear can drop the library's.
    return idMap[definitionID];
}

VSharedDefinition VObjectDefinitionLibrary::VfindDefinitionByName (const juce::String& name) const
{
    const juce::ScopedReadLock sl (*lock);
    return nameMap[VgetNameKey (name)];
}

bool VObjectDefinitionLibrary::VhasDefinitionName (const juce::String& name) const
{
    const juce::ScopedReadLock sl (*lock);
    return nameMap.contains (VgetNameKey (name));
}

bool VObjectDefinitionLibrary::VremoveDefinitionByID (int definitionID)
{
    // One write lock spans the look-up and the removal, so no other thread can exchange the
    // definition between them.
    const juce::ScopedWriteLock sl (*lock);
    auto* definition = idMap[definitionID].get();
    if (definition == nullptr)
        return false;
    vremoveDefinition (definition);
    return true;
}

// Unlike vexchangeDefinition, this removes and then adds, and does not call VtakeOverReloadState,
// so the old deleted mark is not carried over. The new definition is filed under its own ID.
bool VObjectDefinitionLibrary::VreplaceDefinition (int definitionID, std::unique_ptr<VObjectDefinition>& newDefinition)
{
    if (newDefinition == nullptr)
        return false;

    const juce::ScopedWriteLock sl (*lock);
    auto* nameOwner = VgetDefinitionByName (newDefinition->VgetName());
    // A name held by the definition about to be replaced is no conflict. On refusal the unique_ptr
    // has not been moved from, so the caller still owns the new definition.
    if (nameOwner != nullptr && nameOwner->VgetDefinitionID() != definitionID)
        return false;

    if (auto* old = idMap[definitionID].get())
        vremoveDefinition (old);
    vaddDefinition (std::move (newDefinition));
    return true;
}

juce::Array<int> VObjectDefinitionLibrary::VgetDefinitionIDList() const
{
    // The lock covers the whole walk, since a change to the map would upset the iterator. The
    // order follows the hash table, not the ID values or the order of loading.
    const juce::ScopedReadLock sl (*lock);
    juce::Array<int> list;
    for (juce::HashMap<int, Held>::Iterator it (idMap); it.next();)
    {
        if (auto definition = it.getValue())
        {
            list.add (definition->VgetDefinitionID());
        }
        else
        {
            VUtility::VlogMessage (1, "VObjectDeifnitionLibrary->VgetDefinitionIDList: Detected Null definition in hashmap");
            list.add (0);
        }
    }
    return list;
}

juce::StringArray VObjectDefinitionLibrary::VgetDefinitionDescriptionList() const
{
    const juce::ScopedReadLock sl (*lock);
    juce::StringArray list;
    for (juce::HashMap<int, Held>::Iterator it (idMap); it.next();)
    {
        if (auto definition = it.getValue())
        {
            list.add (definition->VgetDescription());
        }
        else
        {
            VUtility::VlogMessage (1, "VObjectDeifnitionLibrary->VgetDefinitionDescriptionList: Detected Null definition in hashmap");
            // The empty text keeps the place, as the 0 does in the ID list. Equal indexes in the
            // two lists thus mean the same definition, provided that the library has not changed
            // between the two calls.
            list.add ({});
        }
    }
    return list;
}

int VObjectDefinitionLibrary::VgetNumDefinitions() const
{
    const juce::ScopedReadLock sl (*lock);
    // Counted by ID, so definitions that share a name are counted separately.
    return idMap.size();
}

int VObjectDefinitionLibrary::VgetNumRetiredDefinitions() const
{
    const juce::ScopedReadLock sl (*lock);
    return (int) retired.size();
}

// Elements with other tags are passed over. A refused definition ends the walk, but those added
// before it remain, so false can leave a partly filled library.
bool VObjectDefinitionLibrary::VloadLibraryDocument (const juce::XmlElement& root)
{
    for (auto* library : root.getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*library, "LIBRARY"))
            continue;

        for (auto* element : library->getChildIterator())
        {
            if (! VDefinitionXml::VhasTag (*element, "DEFINITION"))
                continue;
            // A definition reads a score of its element's attributes, most of them absent.
            const VAttributeLookupScope attributes (*element);
            if (! vloadComponentDefinition (*element))
                return false;
        }
    }
    return true;
}

bool VObjectDefinitionLibrary::VloadLibraryConfigFile (const juce::String& fileName)
{
    juce::File file;
    // "/data/devices.xml" is used as it stands, while "devices.xml" is looked up in the ConfigXML
    // folder.
    if (fileName.startsWithChar ('/'))
        file = juce::File (fileName);
    else if (fileName.isNotEmpty())
        file = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML").getChildFile (fileName);

    if (fileName.isEmpty() || ! file.existsAsFile())
    {
        VUtility::VlogMessageString (2, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Config file not found. Skipping config file : " + fileName);
        return true;
    }

    // A wrong header type is refused before parsing, and this method logs nothing for it.
    if (VUtility::VreadXMLFileHeader (file) != 4)
        return false;

    juce::String parseError;
    auto root = VUtility::VparseXmlFile (file, &parseError);
    if (root == nullptr)
    {
        VUtility::VlogMessageString (1, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Cannot Parse XML from file:" + fileName
                                            + " *** Error : " + parseError);
        return false;
    }

    if (! VDefinitionXml::VhasTag (*root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VObjectDefinitionLibrary->VloadLibraryConfigFile: Empty library, no definition found" + fileName);
        return true;
    }

    return VloadLibraryDocument (*root);
}

juce::String VObjectDefinitionLibrary::VreadResourceText (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = static_cast<const char*> (VUtility::VgetEmbeddedResource (resourceName.toRawUTF8(), size));
    if (data == nullptr || size <= 0)
        return {};

    // The resource is 8-bit text that may end in a zero byte.
    size_t length = 0;
    // The bound is tested before the byte is read, so a resource without a closing zero is not
    // read past its end. Five bytes holding "<a/>" and a zero give a length of 4.
    while (length < (size_t) size && data[length] != 0)
        ++length;
    return juce::String::fromUTF8 (data, (int) length);
}

bool VObjectDefinitionLibrary::VloadLibraryXML (const juce::String& resourceName)
{
    return VloadLibraryText (VreadResourceText (resourceName), resourceName);
}

bool VObjectDefinitionLibrary::VloadLibraryText (const juce::String& text, const juce::String& resourceName)
{
    juce::String error;
    // Empty text skips the parser and gets its own error message. A missing resource therefore
    // fails, whereas a missing config file does not.
    auto root = text.isEmpty() ? nullptr : VUtility::VparseXml (text, &error);
    if (root == nullptr)
    {
        if (text.isEmpty())
            error = "resource not found or empty";
        VUtility::VlogMessageString (1, "VObjectDeifnitionLibrary->VloadLibraryXML: Cannot Parse XML from resource:" + resourceName
                                            + " *** Error : " + error);
        return false;
    }

    return VloadParsedLibrary (*root, resourceName);
}

bool VObjectDefinitionLibrary::VloadParsedLibrary (const juce::XmlElement& root, const juce::String& resourceName)
{
    // A foreign root is logged and counts as an empty library, the same answer that
    // VloadLibraryConfigFile gives.
    if (! VDefinitionXml::VhasTag (root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VObjectDeifnitionLibrary->VloadLibraryXML: Empty library, no definition found" + resourceName);
        return true;
    }

    return VloadLibraryDocument (root);
}
