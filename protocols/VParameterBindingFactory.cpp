/*
 * Turns a parameter identifier and its family number into a binding object, and keeps the tables
 * that tie families to XML names. Binding checks the identifier's class with a cast, looks up a
 * definition where the family needs one, and falls back to a plain binding of the same family
 * instead of null. For loading, an empty identifier is created by family, and a generic one is
 * completed afterwards with a description and value table. Definitions come from the shared
 * library manager.
 */
#include "protocols/VParameterBindingFactory.h"

#include "core/VLog.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VDefinitionParameterBinding.h"
#include "model/params/VThirdPartyParameterBinding.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericParameterBinding.h"
#include "protocols/VGenericProtocolDefinition.h"

namespace
{
/** The parameter definition of a processor parameter: DSP modules first, then
    control-logic modules; null when either is unknown. */
VParameterDefinition* bindingFindProcessorParameter (const juce::String& moduleName, int parameterNumber)
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    // The first library with a module of this name decides. If that module lacks the parameter,
    // its answer is returned as it is and the second library is not tried. A definition of another
    // class fails the cast and counts as not found.
    for (auto slot : { VDefinitionLibraryManager::dspLibrary, VDefinitionLibraryManager::ctlLibrary })
        if (auto* module = dynamic_cast<VDSPModuleDefinition*> (manager.VgetLibrary (slot).VgetDefinitionByName (moduleName)))
            return module->VgetParameterDefinition (parameterNumber);
    return nullptr;
}

// Finds the parameter by its handle within the named module, unlike processor parameters, which go
// by number. An unknown module name or a definition of another class gives null.
VParameterDefinition* bindingFindPlatformParameter (const VDSPGrenmoorParameterID& parameter)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::awdspLibrary);
    auto* module = dynamic_cast<VAWDSPModuleDefinition*> (library.VgetDefinitionByName (parameter.VgetModuleDefinitionName()));
    return module != nullptr ? module->VgetParameterByHandle (parameter.VgetHandle()) : nullptr;
}

// Logs the failure and still returns an object, so callers of Vbind get a binding on this path as
// well.
std::unique_ptr<VParameterBinding> bindingMissing (int32_t family, const char* message)
{
    VUtility::VlogMessage (1, message);
    return VParameterBindingFactory::Vunbound (family);
}

// Shared by the three protocol families, so the log line alone does not tell which of them failed.
constexpr const char* bindingProtocolCacheError = "VControlBaseComponent->vobtainDSPParameterCache: Error obtaining 3rd party parameter cache";
} // namespace

// moduleTypeOne is written only in the default branch; for the other families the caller's value
// stays, so it must be initialised before the call.
std::unique_ptr<VParameterBinding> VParameterBindingFactory::Vbind (int32_t family, VDSPParameterID& parameter, bool& moduleTypeOne)
{
    switch (family)
    {
        case VParameterBinding::thirdPartyFamily:
            if (auto* third = dynamic_cast<VDSP3rdPartyParameterID*> (&parameter))
                return std::make_unique<VThirdPartyParameterBinding> (*third);
            return bindingMissing (family, bindingProtocolCacheError);

        case VParameterBinding::genericFamily:
            if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (&parameter))
                return std::make_unique<VGenericParameterBinding> (*generic);
            return bindingMissing (family, bindingProtocolCacheError);

        // Lua driver parameters use the same identifier class as generic ones, so the cast cannot
        // tell them apart; the family number alone picks the binding class.
        case VParameterBinding::luaDriverFamily:
            if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (&parameter))
                return std::make_unique<VLuaDriverParameterBinding> (*generic);
            return bindingMissing (family, bindingProtocolCacheError);

        case VParameterBinding::platformFamily:
        {
            // A failed cast and an unknown definition end in the same fallback; the null test
            // keeps the look-up from dereferencing a missing identifier.
            auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (&parameter);
            if (auto* definition = platform != nullptr ? bindingFindPlatformParameter (*platform) : nullptr)
                return std::make_unique<VDefinitionParameterBinding> (family, *definition);
            return bindingMissing (family, "VControlBaseComponent->vobtainDSPParameterCache: Error obtaining Grenmoor parameter cache");
        }

        // Takes the processor family and every number without a case of its own. A missing
        // definition gives an unbound binding here without a log entry, unlike the cases above.
        default:
            // Set before the look-up, so the caller gets it even when no definition is found.
            moduleTypeOne = parameter.VisModuleType1();
            if (auto* definition = bindingFindProcessorParameter (parameter.VgetModuleDefinitionName(), parameter.VgetParamID()))
                return std::make_unique<VDefinitionParameterBinding> (family, *definition);
            return Vunbound (family);
    }
}

std::unique_ptr<VParameterBinding> VParameterBindingFactory::Vunbound (int32_t family)
{
    return std::make_unique<VParameterBinding> (family);
}

// The concrete class must match the one Vbind casts to for the same family, otherwise binding
// falls back to unbound. An unknown family gives null, while Vbind treats such a number like a
// processor parameter.
std::unique_ptr<VDSPParameterID> VParameterBindingFactory::VcreateParameterID (int32_t family)
{
    switch (family)
    {
        case VParameterBinding::processorFamily:  return std::make_unique<VDSPPeloraParameterID>();
        case VParameterBinding::thirdPartyFamily: return std::make_unique<VDSP3rdPartyParameterID>();
        case VParameterBinding::genericFamily:
        case VParameterBinding::luaDriverFamily:  return std::make_unique<VDSPGenericParameterID>();
        case VParameterBinding::platformFamily:   return std::make_unique<VDSPGrenmoorParameterID>();
        default:                                  return nullptr;
    }
}

// Row order matters: the search by family stops at the first match, so the third-party family
// yields "THIRD_PARTY" and the second spelling is never returned by it. A new alias belongs below
// the preferred name.
const VParameterBindingFactory::FamilyFlag VParameterBindingFactory::familyFlags[5] = {
    { "THIRD_PARTY", VParameterBinding::thirdPartyFamily },
    { "3RD_PARTY", VParameterBinding::thirdPartyFamily },
    { "GENERIC", VParameterBinding::genericFamily },
    { "LUA_DRIVER", VParameterBinding::luaDriverFamily },
    { "GRENMOOR", VParameterBinding::platformFamily },
};

// Null for the processor family, which has no row, and for unknown numbers; callers must test
// before using the result as text.
const char* VParameterBindingFactory::VgetFamilyFlag (int32_t family) noexcept
{
    for (const auto& flag : familyFlags)
        if (flag.family == family)
            return flag.attribute;
    return nullptr;
}

// Each row joins a child element name, the family for creating its identifier, and the message for
// a failed load. Two names lead to the third-party family, and the Lua driver family has no row of
// its own.
const VParameterBindingFactory::ParameterChild VParameterBindingFactory::parameterChildren[5] = {
    { "DSP_CONTROL", VParameterBinding::processorFamily,
      "VControlBaseComponent->VloadXML: Error loading parameter ID from XML. XML read aborted!" },
    { "THIRD_PARTY_CONTROL", VParameterBinding::thirdPartyFamily,
      "VControlBaseComponent->VloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
    { "3RD_PARTY_CONTROL", VParameterBinding::thirdPartyFamily,
      "VControlBaseComponent->VloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
    { "GENERIC_CONTROL", VParameterBinding::genericFamily,
      "VControlBaseComponent->VloadXML: Error loading generic parameter ID from XML. XML read aborted!" },
    { "GRENMOOR_CONTROL", VParameterBinding::platformFamily,
      "VControlBaseComponent->VloadXML: Error loading grenmoor parameter ID from XML. XML read aborted!" },
};

// Works on generic identifiers, the class that Lua driver parameters share; others are left as
// they are. It needs the protocol and message IDs already loaded, since they select the table.
void VParameterBindingFactory::VcompleteLoadedParameter (VDSPParameterID& parameter, const juce::String& controlDescription)
{
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (&parameter);
    if (generic == nullptr)
        return;
    // A description that came with the identifier wins; the control's text only fills a gap.
    if (generic->VgetDescription().isEmpty())
        generic->VsetDescription (controlDescription);
    // The protocol's value table serves the conversions. The library may replace the
    // protocol at any time: the identifier holds the definition with its table.
    const auto protocolID = generic->VgetProtocolID();
    // Both ends belong to the range. Identifiers outside it get their description but no value
    // table.
    if (protocolID < 2000000 || protocolID > 3999999)
        return;
    // The pointer handed over addresses the table but shares ownership of the protocol, so holding
    // it keeps the whole definition alive. A plain pointer to the table would dangle once the
    // library dropped the protocol. If the protocol is unknown, of another class, or has no table
    // for these four messages, the identifier is left without a new one.
    if (auto protocol = std::dynamic_pointer_cast<const VGenericProtocolDefinition> (
            VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary).VfindDefinitionByID (protocolID)))
        if (auto* table = protocol->VgetValueTableForMessages (generic->VgetWriteMsgID(), generic->VgetWriteReplyID(),
                                                              generic->VgetReadMsgID(), generic->VgetReadReplyID()))
            generic->VsetValueTable (std::shared_ptr<const VGenericValueTable> (protocol, table));
}
