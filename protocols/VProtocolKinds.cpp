/*
 * Hands the definition library manager a function that makes the generic protocol library; no
 * library is built here.
 */
#include "protocols/VProtocolKinds.h"

#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"

void VregisterProtocolKinds()
{
    VDefinitionLibraryManager::VsetProtocolLibraryCreator (
        []() -> std::unique_ptr<VProtocolDefinitionLibrary> { return std::make_unique<VGenericProtocolDefinitionLibrary>(); });
}
