#include "model/definitions/VDefinitionLibraryBuild.h"

#include "core/VEmbeddedResources.h"
#include "model/definitions/VDefinitionLibraryManager.h"

VDefinitionLibraryBuild::VDefinitionLibraryBuild() = default;

void VDefinitionLibraryBuild::VbeginBuild()
{
    jassert (! finished && ! builder.joinable());
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (! manager.VareBuiltInLibrariesEmpty())
        return;

    resourceChanges = VUtility::VgetTestResourceChangeCount();
    builder = std::thread ([this] { builtOK = vbuild(); });
}

VDefinitionLibraryBuild::~VDefinitionLibraryBuild()
{
    if (! builder.joinable())
        return;
    stopping = true;
    builder.join();
    // Nobody asked for the libraries: they go back to empty, as they were.
    VDefinitionLibraryManager::VgetInstance().VclearBuiltInLibraries();
}

bool VDefinitionLibraryBuild::vbuild()
{
    return VDefinitionLibraryManager::VgetInstance().VloadBuiltInDefinitions (
        [this] (VObjectDefinitionLibrary& library, const juce::String& resourceName)
        {
            if (stopping)
                return false;
            if (auto root = documents.Vtake (resourceName))
            {
                const bool loaded = library.VloadParsedLibrary (*root, resourceName);
                documents.Vdispose (std::move (root));
                return loaded;
            }
            return library.VloadLibraryXML (resourceName);
        });
}

bool VDefinitionLibraryBuild::VfinishLoad()
{
    jassert (! finished);
    finished = true;
    auto& manager = VDefinitionLibraryManager::VgetInstance();

    if (builder.joinable())
    {
        builder.join();
        builtAhead = true;
        if (VUtility::VgetTestResourceChangeCount() == resourceChanges)
            return builtOK && manager.VloadCustomProtocols();

        // A resource changed while the build ran: what it built may hold the old
        // bytes, so the libraries are built again, from the resources as they are now.
        manager.VclearBuiltInLibraries();
    }

    // The documents not taken yet are still good; the others are read again.
    return manager.VloadAllDefinitions (documents);
}
