// A definition library: the first byte picks the library, the rest is the library
// text, loaded as a user library file and as built-in text into fresh libraries.
#include "fuzz/VFuzzTarget.h"

#include "model/definitions/VDefinitionLibraryManager.h"

VFUZZ_TARGET (definition_library) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto slot = (VDefinitionLibraryManager::LibrarySlot) (data[0] % VDefinitionLibraryManager::numLibrarySlots);
    const auto file = VFuzzTargets::VwriteScratchFile ("library.xml", data + 1, size - 1);

    if (auto fromFile = VDefinitionLibraryManager::VcreateLibrary (slot))
    {
        fromFile->VloadLibraryConfigFile (file.getFullPathName());
        // A second load meets every definition already held.
        fromFile->VloadLibraryConfigFile (file.getFullPathName());
        fromFile->VclearLibrary();
        VFUZZ_CHECK (fromFile->VgetNumDefinitions() == 0);
    }

    if (auto fromText = VDefinitionLibraryManager::VcreateLibrary (slot))
        fromText->VloadLibraryText (VFuzzTargets::VtextOf (data + 1, size - 1), "fuzz input");

    return 0;
}
