/*
 * Keeps the Lua driver definitions together with three indexes beside the base library's own maps:
 * sign hashes of user drivers, used names and used descriptions. Definitions arrive from a whole
 * driver file or as a single element. An ID not yet held goes through vaddDefinition, which fills
 * the indexes, while an ID already held is exchanged for a freshly loaded object. Changes to the
 * indexes happen under the library's write lock and lookups under its read lock. The writing
 * methods call one another with the lock held, which works because a JUCE write lock can be taken
 * again by the thread that owns it.
 */
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"

#include "model/ids/VUniqueName.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionXml.h"

namespace
{
constexpr int luaDriverFileType = 15;

// The boundary ID itself counts as a user driver. Only IDs that pass this test ever get an entry
// in the sign map.
bool isUserDriverID (int driverID) noexcept
{
    return driverID >= VLuaDeviceDriverDefinition::firstUserDriverID;
}
} // namespace

//==============================================================================
juce::String VLuaDeviceDriverDefinitionLibrary::VgetCacheFolder()
{
    return VSystemSettings::get().VgetApplicationDataPath() + "/" + "LuaDriverCache";
}

juce::String VLuaDeviceDriverDefinitionLibrary::VgetCacheFileName (int driverID)
{
    return "Lua_" + juce::String (driverID) + ".xml";
}

juce::String VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (int driverID)
{
    return VgetCacheFolder() + "/" + VgetCacheFileName (driverID);
}

// "Lua_4000123.xml" is cut to "4000123" and parsed to that number. The match is case-sensitive.
// Without "Lua_" the number text is empty, but a missing ".xml" does no harm, since everything
// after the prefix is then kept.
int VLuaDeviceDriverDefinitionLibrary::VgetDriverIDFromCacheFileName (const juce::String& fileName)
{
    const auto number = fileName.fromFirstOccurrenceOf ("Lua_", false, false).upToFirstOccurrenceOf (".xml", false, false);
    return VDefinitionXml::VparseDecimal (number);
}

juce::String VLuaDeviceDriverDefinitionLibrary::VgetFileNameOfPath (const juce::String& path)
{
    // Driver paths may have been made on another system; either separator ends a folder.
    const int cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // lastIndexOfChar gives -1 when a separator is absent, so a bare file name has cut = -1 and is
    // returned whole from index 0. For "a/b\Lua_7.xml" the larger index is 3 and the result starts
    // at 4.
    return path.substring (cut + 1);
}

//==============================================================================
bool VLuaDeviceDriverDefinitionLibrary::vloadComponentDefinition (const juce::XmlElement& element)
{
    auto definition = std::make_unique<VLuaDeviceDriverDefinition>();
    // A load result of 0 means the element was refused. The half-filled object is then freed here
    // and never reaches the library.
    if (definition->VloadXML (&element) == 0)
    {
        VlogInvalidLibraryDefinition ("VLuaDeviceDriverDefinitionLibrary");
        return false;
    }
    vaddDefinition (std::move (definition));
    return true;
}

bool VLuaDeviceDriverDefinitionLibrary::vaddDefinition (std::unique_ptr<VObjectDefinition> definition)
{
    // The lock spans the base add and the index updates, so a reader holding the read lock cannot
    // meet a new driver whose name or sign is still missing from the indexes.
    const juce::ScopedWriteLock sl (VgetLock());
    // The plain pointer is taken before ownership moves to the base, and is used only after the
    // base has accepted the definition.
    auto* held = definition.get();
    if (! VObjectDefinitionLibrary::vaddDefinition (std::move (definition)))
        return false;

    nameRegistry.VaddName (held->VgetName());
    descriptionRegistry.VaddName (held->VgetDescription());

    // The stored sign is what lets VgetDriverIDBySign find the driver later. VsetSignForID takes
    // the write lock a second time on this thread.
    if (auto* driver = dynamic_cast<VLuaDeviceDriverDefinition*> (held))
        if (driver->VgetSign().isNotEmpty() && isUserDriverID (driver->VgetDefinitionID()))
            VsetSignForID (driver->VgetDefinitionID(), driver->VgetSign());
    return true;
}

void VLuaDeviceDriverDefinitionLibrary::vremoveDefinition (VObjectDefinition* definition)
{
    const juce::ScopedWriteLock sl (VgetLock());
    if (definition != nullptr)
    {
        // Signs and names are looked up through the definition's own ID and texts, so this must
        // come before the base call takes the definition out. Official IDs are passed over because
        // VsetSignForID never stores them.
        if (isUserDriverID (definition->VgetDefinitionID()))
            vforgetSignsOf (definition->VgetDefinitionID());
        nameRegistry.VremoveName (definition->VgetName());
        descriptionRegistry.VremoveName (definition->VgetDescription());
    }
    VObjectDefinitionLibrary::vremoveDefinition (definition);
}

void VLuaDeviceDriverDefinitionLibrary::VclearLibrary()
{
    const juce::ScopedWriteLock sl (VgetLock());
    VObjectDefinitionLibrary::VclearLibrary();
    signMap.clear();
    nameRegistry.Vclear();
    descriptionRegistry.Vclear();
}

// The caller must hold the write lock, as both callers here do. Keys are gathered first and
// removed afterwards, because removing an entry while the iterator walks the map would pull the
// entry from under it.
void VLuaDeviceDriverDefinitionLibrary::vforgetSignsOf (int driverID)
{
    juce::Array<juce::int64> keys;
    for (juce::HashMap<juce::int64, int>::Iterator it (signMap); it.next();)
        if (it.getValue() == driverID)
            keys.add (it.getKey());
    for (auto key : keys)
        signMap.remove (key);
}

bool VLuaDeviceDriverDefinitionLibrary::VsetSignForID (int driverID, const juce::String& sign)
{
    if (! isUserDriverID (driverID))
        return false;
    const juce::ScopedWriteLock sl (VgetLock());
    // The old entry goes first, so an ID has at most one sign: after signing with "A" and then
    // "B", only the key of "B" leads to it. If another driver already holds the same key, set()
    // hands that key to this ID.
    vforgetSignsOf (driverID);
    signMap.set (VgetNameKey (sign), driverID);
    return true;
}

// Returns an ID only when the hash is known, the ID is a user ID, and the driver is still held and
// not marked deleted. A failure at any of these steps gives 0.
int VLuaDeviceDriverDefinitionLibrary::VgetDriverIDBySign (const juce::String& sign) const
{
    const juce::ScopedReadLock sl (VgetLock());
    const auto key = VgetNameKey (sign);
    if (! signMap.contains (key))
        return 0;
    const int driverID = signMap[key];
    if (! isUserDriverID (driverID))
        return 0;
    auto* driver = VgetDriver (driverID);
    return driver != nullptr && ! driver->VisDeleted() ? driverID : 0;
}

VLuaDeviceDriverDefinition* VLuaDeviceDriverDefinitionLibrary::VgetDriver (int driverID) const
{
    // The cast gives null both for an unknown ID and for a definition of another type.
    // VinstallLuaDriverXML tells the two apart with a second lookup by ID.
    return dynamic_cast<VLuaDeviceDriverDefinition*> (VgetDefinitionByID (driverID));
}

//==============================================================================
bool VLuaDeviceDriverDefinitionLibrary::VinstallLuaDriverXML (const juce::String& path)
{
    const auto fileName = VgetFileNameOfPath (path);
    // A relative path becomes an empty File, which does not exist on disk, so it ends in the "not
    // found" branch instead of being resolved against some working folder.
    const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    if (path.isEmpty() || ! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: Driver file not found. Skipping config file : " + fileName);
        return false;
    }

    if (VUtility::VreadXMLFileHeader (file) != luaDriverFileType)
    {
        VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: invalid XML Type detected in file:" + fileName);
        return false;
    }

    juce::String parseError;
    auto root = VUtility::VparseXmlFile (file, &parseError);
    if (root == nullptr)
    {
        VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: Cannot Parse XML from file:" + fileName + " *** Error : " + parseError);
        return false;
    }

    // A file of the right type without this root tag counts as an empty library: it is logged, but
    // the result is still true.
    if (! VDefinitionXml::VhasTag (*root, "PELORA"))
    {
        VUtility::VlogMessageString (2, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: Empty library, no definition found" + fileName);
        return true;
    }

    // A bad definition does not stop the loop or undo earlier ones. With three definitions of
    // which the second has ID 0, the first and third are still processed and the result is false.
    bool failed = false;
    for (auto* library : root->getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*library, "LIBRARY"))
            continue;
        for (auto* driverElement : library->getChildIterator())
        {
            if (! VDefinitionXml::VhasTag (*driverElement, "DRIVER_DEF"))
                continue;
            for (auto* element : driverElement->getChildIterator())
            {
                if (! VDefinitionXml::VhasTag (*element, "DEFINITION"))
                    continue;

                const int driverID = VDefinitionXml::VreadInt (*element, "ID", 0);
                if (driverID == 0)
                {
                    VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: Cannot obtain proper protocol ID for file : " + fileName);
                    failed = true;
                    continue;
                }
                if (! VLuaDeviceDriverDefinition::VisDriverID (driverID))
                {
                    VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary->VinstallLuaDriverXML: ID " + juce::String (driverID)
                                                        + " is not a Lua driver ID, definition skipped in file : " + fileName);
                    failed = true;
                    continue;
                }

                // The lock is held from the check for an existing driver to the exchange or add,
                // so no other thread can bring in the same ID in between. It is released after
                // each element, which lets readers in between definitions.
                const juce::ScopedWriteLock sl (VgetLock());
                if (VgetDriver (driverID) != nullptr)
                {
                    // Readers may hold the driver now held: a new one takes its place.
                    auto reloaded = std::make_unique<VLuaDeviceDriverDefinition>();
                    if (reloaded->VloadXML (element) == 0)
                    {
                        failed = true;
                        continue;
                    }
                    // The sign is copied out now because the move in the next statement leaves the
                    // pointer null.
                    const auto sign = reloaded->VgetSign();
                    vexchangeDefinition (std::move (reloaded));
                    if (isUserDriverID (driverID))
                        VsetSignForID (driverID, sign);
                    continue;
                }

                if (VgetDefinitionByID (driverID) != nullptr)
                {
                    // Held, but not as a driver: nothing can be reloaded into it.
                    VlogInvalidLibraryDefinition ("VLuaDeviceDriverDefinitionLibrary");
                    failed = true;
                    continue;
                }

                // This path ends in vaddDefinition, which registers name, description and sign, so
                // nothing more is needed here for a new driver.
                if (! vloadComponentDefinition (*element))
                    failed = true;
            }
        }
    }
    return ! failed;
}

bool VLuaDeviceDriverDefinitionLibrary::VreloadComponentDefinition (const juce::XmlElement& element)
{
    const int driverID = VDefinitionXml::VreadInt (element, "ID", 0);
    if (driverID == 0)
        return false;
    if (! VLuaDeviceDriverDefinition::VisDriverID (driverID))
    {
        VUtility::VlogMessageString (1, "VLuaDeviceDriverDefinitionLibrary::VreloadComponentDefinition: ID " + juce::String (driverID)
                                            + " is not a Lua driver ID. Skipping definition!");
        return false;
    }

    // The new object is loaded and its installed state updated before the lock is taken, so
    // readers wait only for the swap. If loading fails, the held driver stays as it was.
    auto definition = std::make_unique<VLuaDeviceDriverDefinition>();
    if (definition->VloadXML (&element) == 0)
    {
        VUtility::VlogMessage (1, "VLuaDeviceDriverDefinitionLibrary::VreloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    definition->VupdateInstalledState();

    const juce::ScopedWriteLock sl (VgetLock());
    if (VgetDriver (driverID) == nullptr)
        return vaddDefinition (std::move (definition));

    // Readers may hold the driver now held: a new one takes its place, and its NAME
    // and DESC are registered when the registries do not hold them yet.
    auto* reloaded = vexchangeDefinition (std::move (definition));
    // The check keeps a reload with an unchanged name from registering the same text twice.
    if (! nameRegistry.VhasName (reloaded->VgetName()))
        nameRegistry.VaddName (reloaded->VgetName());
    if (! descriptionRegistry.VhasName (reloaded->VgetDescription()))
        descriptionRegistry.VaddName (reloaded->VgetDescription());
    return true;
}

//==============================================================================
bool VLuaDeviceDriverDefinitionLibrary::VisNameUsed (const juce::String& name) const
{
    const juce::ScopedReadLock sl (VgetLock());
    return nameRegistry.VhasName (name);
}

bool VLuaDeviceDriverDefinitionLibrary::VisDescriptionUsed (const juce::String& description) const
{
    const juce::ScopedReadLock sl (VgetLock());
    return descriptionRegistry.VhasName (description);
}

juce::String VLuaDeviceDriverDefinitionLibrary::VmakeUniqueName (const juce::String& name) const
{
    // This only asks for a free name and registers nothing. The name counts as used once a
    // definition carrying it has been added, so two calls before that can give the same answer.
    const juce::ScopedReadLock sl (VgetLock());
    return nameRegistry.VgetFreeName (name);
}

juce::String VLuaDeviceDriverDefinitionLibrary::VmakeUniqueDescription (const juce::String& description) const
{
    const juce::ScopedReadLock sl (VgetLock());
    return descriptionRegistry.VgetFreeName (description);
}
