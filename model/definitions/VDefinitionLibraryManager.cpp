#include "model/definitions/VDefinitionLibraryManager.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraries.h"
#include "model/definitions/VDeviceModelDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"

namespace
{
using Slot = VDefinitionLibraryManager::LibrarySlot;

// Where each library comes in the look-up by ID.
constexpr Slot idSearchOrder[] = {
    VDefinitionLibraryManager::dspLibrary,
    VDefinitionLibraryManager::marwenDeviceLibrary,
    VDefinitionLibraryManager::borelineDeviceLibrary,
    VDefinitionLibraryManager::systemComponentLibrary,
    VDefinitionLibraryManager::controlLibrary,
    VDefinitionLibraryManager::thirdPartyControlLibrary,
    VDefinitionLibraryManager::genericControlLibrary,
    VDefinitionLibraryManager::containerLibrary,
    VDefinitionLibraryManager::ioLibrary,
    VDefinitionLibraryManager::linkLibrary,
    VDefinitionLibraryManager::editorLibrary,
    VDefinitionLibraryManager::miniPanelLibrary,
    VDefinitionLibraryManager::deviceModelLibrary,
    VDefinitionLibraryManager::deviceProcessorLibrary,
    VDefinitionLibraryManager::ctlLibrary,
    VDefinitionLibraryManager::awdspLibrary,
    VDefinitionLibraryManager::ioBoardLibrary,
    VDefinitionLibraryManager::genericProtocolLibrary,
};

// The look-up by name differs only in putting AW modules before control-logic ones.
constexpr Slot nameSearchOrder[] = {
    VDefinitionLibraryManager::dspLibrary,
    VDefinitionLibraryManager::marwenDeviceLibrary,
    VDefinitionLibraryManager::borelineDeviceLibrary,
    VDefinitionLibraryManager::systemComponentLibrary,
    VDefinitionLibraryManager::controlLibrary,
    VDefinitionLibraryManager::thirdPartyControlLibrary,
    VDefinitionLibraryManager::genericControlLibrary,
    VDefinitionLibraryManager::containerLibrary,
    VDefinitionLibraryManager::ioLibrary,
    VDefinitionLibraryManager::linkLibrary,
    VDefinitionLibraryManager::editorLibrary,
    VDefinitionLibraryManager::miniPanelLibrary,
    VDefinitionLibraryManager::deviceModelLibrary,
    VDefinitionLibraryManager::deviceProcessorLibrary,
    VDefinitionLibraryManager::awdspLibrary,
    VDefinitionLibraryManager::ctlLibrary,
    VDefinitionLibraryManager::ioBoardLibrary,
    VDefinitionLibraryManager::genericProtocolLibrary,
};

// Kind numbers in slot order; the Lua driver library has none.
constexpr int kindNumbers[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 9, 10, 11, 12, 13, 14, 15, 16, -1 };
} // namespace

//==============================================================================
VDefinitionLibraryManager::VDefinitionLibraryManager()
{
    for (int slot = 0; slot < numLibrarySlots; ++slot)
        libraries[(size_t) slot] = VcreateLibrary ((LibrarySlot) slot);
}

VDefinitionLibraryManager::~VDefinitionLibraryManager()
{
    // Definitions point into other libraries (device models, processors), so every
    // library is emptied before any is destroyed.
    VclearAllLibraries();
}

VDefinitionLibraryManager& VDefinitionLibraryManager::VgetInstance()
{
    static VDefinitionLibraryManager instance;
    return instance;
}

std::unique_ptr<VObjectDefinitionLibrary> VDefinitionLibraryManager::VcreateLibrary (LibrarySlot slot)
{
    // Generic protocols and Lua drivers load as their nearest base class until
    // their own libraries replace these lines.
    using DragableLibrary = VTypedDefinitionLibrary<VDragableDefinition>;
    using ManufacturerLibrary = VTypedDefinitionLibrary<VManufacturerDefinition>;

    switch (slot)
    {
        case ioLibrary:                 return std::make_unique<VIODefinitionLibrary>();
        case linkLibrary:               return std::make_unique<VLinkDefinitionLibrary>();
        case deviceModelLibrary:        return std::make_unique<VDeviceModelDefinitionLibrary>();
        case deviceProcessorLibrary:    return std::make_unique<VDeviceProcessorDefinitionLibrary>();
        case ioBoardLibrary:            return std::make_unique<VIOBoardDefinitionLibrary>();
        case controlLibrary:            return std::make_unique<VControlDefinitionLibrary>();
        case containerLibrary:          return std::make_unique<VContainerDefinitionLibrary>();
        case editorLibrary:             return std::make_unique<VEditorDefinitionLibrary>();
        case miniPanelLibrary:          return std::make_unique<VMiniPanelDefinitionLibrary>();
        case awdspLibrary:              return std::make_unique<VAWDSPDefinitionLibrary>();
        case dspLibrary:                return std::make_unique<VDSPDefinitionLibrary>();
        case ctlLibrary:                return std::make_unique<VCTLDefinitionLibrary>();
        case systemComponentLibrary:    return std::make_unique<VSystemComponentDefinitionLibrary>();
        case borelineDeviceLibrary:     return std::make_unique<VBorelineDeviceDefinitionLibrary>();
        case marwenDeviceLibrary:       return std::make_unique<VMarwenDeviceDefinitionLibrary>();
        case thirdPartyControlLibrary:  return std::make_unique<VControlDefinitionLibrary>();
        case genericControlLibrary:     return std::make_unique<VControlDefinitionLibrary>();
        case genericProtocolLibrary:    return std::make_unique<ManufacturerLibrary> ("VGenericProtocolDefinitionLibrary");
        case luaDriverLibrary:          return std::make_unique<DragableLibrary> ("VLuaDeviceDriverDefinitionLibrary");
        case numLibrarySlots:           break;
    }
    jassertfalse;
    return nullptr;
}

juce::StringArray VDefinitionLibraryManager::VgetResourceNames (LibrarySlot slot)
{
    switch (slot)
    {
        case ioLibrary:                 return { "PeloraIOConf_xml" };
        case linkLibrary:               return { "PeloraLinkConf_xml" };
        case deviceModelLibrary:        return { "PeloraDeviceModelComponentConf_xml" };
        case deviceProcessorLibrary:    return { "PeloraDeviceProcessorConf_xml" };
        case ioBoardLibrary:            return { "PeloraIOBoardConf_xml" };
        case controlLibrary:            return { "PeloraControlComponentConf_xml" };
        case containerLibrary:          return { "PeloraContainerConf_xml" };
        case editorLibrary:             return { "PeloraEditorConf_xml" };
        case miniPanelLibrary:          return { "PeloraMiniPanelConf_xml" };
        case awdspLibrary:              return { "PeloraAWDSPComponentConf_xml" };
        case dspLibrary:                return { "PeloraDSPComponentConf_xml" };
        case ctlLibrary:                return { "PeloraCTLComponentConf_xml" };
        case systemComponentLibrary:    return { "PeloraSystemComponentConf_xml" };
        case borelineDeviceLibrary:     return { "PeloraBorelineDeviceComponentConf_xml" };
        case marwenDeviceLibrary:       return { "PeloraMarwenDeviceComponentConf_xml", "Pelora3rdPartyDeviceConf_xml" };
        case thirdPartyControlLibrary:  return { "Pelora3rdPartyControlComponentConf_xml" };
        case genericControlLibrary:     return { "PeloraGenericControlComponentConf_xml" };
        case genericProtocolLibrary:    return { "PeloraGenericProtocolConf_xml" };
        case luaDriverLibrary:
        case numLibrarySlots:           break;
    }
    return {};
}

int VDefinitionLibraryManager::VgetKindNumber (LibrarySlot slot)
{
    return slot >= 0 && slot < numLibrarySlots ? kindNumbers[slot] : -1;
}

VObjectDefinitionLibrary& VDefinitionLibraryManager::VgetLibrary (LibrarySlot slot) const
{
    jassert (slot >= 0 && slot < numLibrarySlots);
    return *libraries[(size_t) slot];
}

//==============================================================================
VObjectDefinition* VDefinitionLibraryManager::VgetDefinition (int definitionID) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        for (auto slot : idSearchOrder)
            if (auto* definition = libraries[(size_t) slot]->VgetDefinitionByID (definitionID))
                return definition;
    }

    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetDefinition: Definition ID not found: " + juce::String (definitionID));
    return nullptr;
}

VObjectDefinition* VDefinitionLibraryManager::VgetDefinition (const juce::String& name) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        for (auto slot : nameSearchOrder)
            if (auto* definition = libraries[(size_t) slot]->VgetDefinitionByName (name))
                return definition;
    }

    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetDefinition: Definition Name not found: " + name);
    return nullptr;
}

VDeviceModelDefinition* VDefinitionLibraryManager::VgetDeviceModelDefinitionByBootID (juce::uint16 bootID) const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetDeviceModelLibrary().VgetDefinitionByBootID (bootID);
}

VDeviceModelDefinitionLibrary& VDefinitionLibraryManager::VgetDeviceModelLibrary() const
{
    return static_cast<VDeviceModelDefinitionLibrary&> (*libraries[deviceModelLibrary]);
}

VMarwenDeviceDefinitionLibrary& VDefinitionLibraryManager::VgetMarwenDeviceLibrary() const
{
    return static_cast<VMarwenDeviceDefinitionLibrary&> (*libraries[marwenDeviceLibrary]);
}

juce::Array<int> VDefinitionLibraryManager::VgetDefinitionIDListForType (int kind) const
{
    const juce::ScopedReadLock sl (libraryLock);
    for (int slot = 0; slot < numLibrarySlots; ++slot)
        if (kind >= 0 && kindNumbers[slot] == kind)
            return libraries[(size_t) slot]->VgetDefinitionIDList();
    return {};
}

//==============================================================================
bool VDefinitionLibraryManager::VloadAllDefinitions()
{
    return VloadAllDefinitions ([] (VObjectDefinitionLibrary& library, const juce::String& resourceName)
                                { return library.VloadLibraryXML (resourceName); });
}

bool VDefinitionLibraryManager::VloadAllDefinitions (const ResourceLoader& loadResource)
{
    const juce::ScopedWriteLock sl (libraryLock);

    // Later libraries refer to earlier ones while they load (devices look up
    // processors by name, device models by boot ID and cards by name), so the
    // slot order is the load order.
    for (int slot = 0; slot < luaDriverLibrary; ++slot)
        for (auto& resourceName : VgetResourceNames ((LibrarySlot) slot))
            if (! loadResource (*libraries[(size_t) slot], resourceName))
                return false;

    return libraries[genericProtocolLibrary]->VloadLibraryConfigFile (customProtocolFileName);
}

void VDefinitionLibraryManager::VclearAllLibraries()
{
    const juce::ScopedWriteLock sl (libraryLock);
    for (auto& library : libraries)
        if (library != nullptr)
            library->VclearLibrary();
}
