/*
 * Keeps a second index, from boot ID to definition, in step with the base library's own store. A
 * loaded definition first goes to the base, which takes ownership, and only then into the index as
 * a plain pointer. Removal and clearing go the other way round, index first, under the write lock,
 * while lookups share the read lock.
 */
#include "model/definitions/VDeviceModelDefinitionLibrary.h"

#include "core/VLog.h"

VDeviceModelDefinitionLibrary::~VDeviceModelDefinitionLibrary()
{
    bootIDMap.clear();
}

void VDeviceModelDefinitionLibrary::VclearLibrary()
{
    const juce::ScopedWriteLock sl (VgetLock());
    bootIDMap.clear();
    VObjectDefinitionLibrary::VclearLibrary();
}

void VDeviceModelDefinitionLibrary::vremoveDefinition (VObjectDefinition* definition)
{
    // The entry must go before the base releases the definition, or a lookup would return a
    // dangling pointer. A definition loaded with an already used boot ID has no entry, so the
    // search may find nothing.
    const juce::ScopedWriteLock sl (VgetLock());
    for (auto it = bootIDMap.begin(); it != bootIDMap.end(); ++it)
    {
        if (it->second == definition)
        {
            bootIDMap.erase (it);
            break;
        }
    }
    VObjectDefinitionLibrary::vremoveDefinition (definition);
}

bool VDeviceModelDefinitionLibrary::vloadComponentDefinition (const juce::XmlElement& element)
{
    auto definition = std::make_unique<VDeviceModelDefinition>();
    if (definition->VloadXML (&element) == 0)
    {
        VlogInvalidLibraryDefinition ("VDeviceModelDefinitionLibrary");
        return false;
    }

    auto* loaded = definition.get();
    // Read before the move, because a refused definition is already freed when vaddDefinition
    // returns.
    const auto bootID = loaded->VgetBootID();
    const juce::ScopedWriteLock sl (VgetLock());
    if (! vaddDefinition (std::move (definition)))
        return true; // refused as a duplicate ID and freed; the walk goes on

    // The first definition keeps the boot ID; the later one stays in the library and can still be
    // found by its definition ID. Models without BOOT_ID all read as 0 and compete for that one
    // key.
    if (bootIDMap.count (bootID) != 0)
    {
        VUtility::VlogMessageString (1, "VDeviceModelDefinitionLibrary::vloadComponentDefinition: try to add in duplicate boot ID=" + juce::String ((int) bootID));
        return true;
    }

    bootIDMap[bootID] = loaded;
    return true;
}

VDeviceModelDefinition* VDeviceModelDefinitionLibrary::VgetDefinitionByBootID (juce::uint16 bootID) const
{
    const juce::ScopedReadLock sl (VgetLock());
    const auto it = bootIDMap.find (bootID);
    return it != bootIDMap.end() ? it->second : nullptr;
}

std::shared_ptr<const VDeviceModelDefinition> VDeviceModelDefinitionLibrary::VfindDefinitionByBootID (juce::uint16 bootID) const
{
    // Held across both lookups so that the definition cannot be removed between them; JUCE lets a
    // thread that is already reading take the read lock again. The index holds plain pointers, so
    // the shared one comes from the base's lookup by definition ID.
    const juce::ScopedReadLock sl (VgetLock());
    if (auto* definition = VgetDefinitionByBootID (bootID))
        return std::dynamic_pointer_cast<const VDeviceModelDefinition> (VfindDefinitionByID (definition->VgetDefinitionID()));
    return {};
}
