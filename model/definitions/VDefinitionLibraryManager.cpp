/*
 * Holds one definition library per slot and answers look-ups by ID, name, boot ID or kind under
 * one shared read-write lock. Built-in libraries are filled in slot order through a loader
 * callback, so the same loop can read a resource directly or use a document parsed earlier; the
 * user protocol file follows. The Lua driver slot stands apart: it has no built-in resource and is
 * filled from cache files and an official list, often together with the Marwen device library. A
 * LookupScope lets its thread remember definitions found by ID until a library changes.
 */
#include "model/definitions/VDefinitionLibraryManager.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionDocuments.h"
#include "model/definitions/VDefinitionLibraries.h"
#include "core/VSystemSettings.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDeviceModelDefinitionLibrary.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/definitions/VProtocolDefinitionLibrary.h"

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

// The manager's constructor reads this while it fills the protocol slot, so it has to be set
// before the first VgetInstance call; setting it later leaves the library already made in place.
// The null start value is a constant, so it is in place before any dynamic initialisation runs.
VDefinitionLibraryManager::ProtocolLibraryCreator protocolLibraryCreator = nullptr;

/** The generic protocol slot while no protocol library is installed: it holds no
    protocol, refuses every definition and writes nothing. */
class VNoProtocolLibrary : public VProtocolDefinitionLibrary
{
public:
    bool vloadComponentDefinition (const juce::XmlElement&) override { return false; }
    // With no protocol held, no name can clash, so the name asked for is returned as it is.
    juce::String VgetNextName (const juce::String& name) const override { return name; }
    bool VisNameRegistered (const juce::String&) const override { return false; }
    bool VupdateCustomGenericProtocolXML() override { return false; }
    bool VexportGenericProtocolXMLHeader (juce::OutputStream*) const override { return false; }
    bool VexportGenericProtocolXML (juce::OutputStream*, int) const override { return false; }
    bool VexportGenericProtocolXMLFooter (juce::OutputStream*) const override { return false; }
};
} // namespace

//==============================================================================
VDefinitionLibraryManager::VDefinitionLibraryManager()
    : largestUserDriverID (VLuaDeviceDriverDefinition::firstUserDriverID)
{
    for (int slot = 0; slot < numLibrarySlots; ++slot)
    {
        libraries[(size_t) slot] = VcreateLibrary ((LibrarySlot) slot);
        // Each library is given the manager's own lock, so one read lock taken here covers a
        // search through several libraries. The juce lock may be taken again by the thread that
        // already holds it, which the nested locking in the load methods relies on.
        libraries[(size_t) slot]->VshareLock (libraryLock);
    }
}

VDefinitionLibraryManager::~VDefinitionLibraryManager()
{
    // Definitions point into other libraries (device models, processors), so every
    // library is emptied before any is destroyed.
    VclearAllLibraries();
}

VDefinitionLibraryManager& VDefinitionLibraryManager::VgetInstance()
{
    // Built on the first call; the language makes that first construction happen once even when
    // several threads arrive together.
    static VDefinitionLibraryManager instance;
    return instance;
}

std::unique_ptr<VObjectDefinitionLibrary> VDefinitionLibraryManager::VcreateLibrary (LibrarySlot slot)
{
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
        case genericProtocolLibrary:
            if (protocolLibraryCreator != nullptr)
                return protocolLibraryCreator();
            VUtility::VlogMessage (1, "VDefinitionLibraryManager: No generic protocol library installed.");
            return std::make_unique<VNoProtocolLibrary>();
        case luaDriverLibrary:          return std::make_unique<VLuaDeviceDriverDefinitionLibrary>();
        case numLibrarySlots:           break;
    }
    // Reached for numLibrarySlots or a value outside the enum, neither of which has a library.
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
        // Two resources fill this one library, and they are loaded in the order listed.
        case marwenDeviceLibrary:       return { "PeloraMarwenDeviceComponentConf_xml", "Pelora3rdPartyDeviceConf_xml" };
        case thirdPartyControlLibrary:  return { "Pelora3rdPartyControlComponentConf_xml" };
        case genericControlLibrary:     return { "PeloraGenericControlComponentConf_xml" };
        case genericProtocolLibrary:    return { "PeloraGenericProtocolConf_xml" };
        // An empty list is a valid answer: the Lua driver library gets its content from files at
        // run time, and code that walks the names of every slot passes over it.
        case luaDriverLibrary:
        case numLibrarySlots:           break;
    }
    return {};
}

int VDefinitionLibraryManager::VgetKindNumber (LibrarySlot slot)
{
    // From index 8 on, the kind is not simply the slot number: index 8 gives 8, index 9 gives 17
    // and index 10 gives 9. A slot outside the range gives -1, the same answer as for the Lua
    // driver library.
    return slot >= 0 && slot < numLibrarySlots ? kindNumbers[slot] : -1;
}

VObjectDefinitionLibrary& VDefinitionLibraryManager::VgetLibrary (LibrarySlot slot) const
{
    jassert (slot >= 0 && slot < numLibrarySlots);
    return *libraries[(size_t) slot];
}

//==============================================================================
namespace
{
// Each thread has its own pointer, so a scope affects look-ups on the thread that made it, and its
// map needs no lock.
thread_local VDefinitionLibraryManager::LookupScope* currentLookupScope = nullptr;
} // namespace

VDefinitionLibraryManager::LookupScope::LookupScope()
{
    // Just the outermost scope on a thread becomes active. A nested one leaves the pointer alone,
    // so look-ups inside it go on using the outer scope's map.
    if (currentLookupScope == nullptr)
    {
        currentLookupScope = this;
        active = true;
    }
}

VDefinitionLibraryManager::LookupScope::~LookupScope()
{
    // An inactive, nested scope must not clear the pointer, or the outer scope would stop caching
    // halfway through its life. The scope has to end on the thread that made it, since the pointer
    // belongs to that thread.
    if (active)
        currentLookupScope = nullptr;
}

// Searches the libraries in idSearchOrder and returns the first match, so the order decides when
// two libraries hold the same ID. With a LookupScope active on this thread, a hit is answered from
// the scope's map on later calls. A miss is not remembered: it is searched for and logged each
// time.
VObjectDefinition* VDefinitionLibraryManager::VgetDefinition (int definitionID) const
{
    if (auto* scope = currentLookupScope)
    {
        // A changed count means a remembered definition may have been replaced or removed, so the
        // whole map is dropped. If the scope last saw 5 and the count is now 7, the map is emptied
        // and 7 is stored, and the search below starts afresh.
        if (const auto changes = VObjectDefinitionLibrary::VgetChangeCount(); changes != scope->seenChanges)
        {
            scope->found.clear();
            scope->seenChanges = changes;
        }
        auto known = scope->found.find (definitionID);
        if (known == scope->found.end())
        {
            // Declared outside the locked block so that the shared reference outlives the read
            // lock and can be moved into the scope's map after the lock is released.
            VSharedDefinition definition;
            {
                const juce::ScopedReadLock sl (libraryLock);
                for (auto slot : idSearchOrder)
                    if ((definition = libraries[(size_t) slot]->VfindDefinitionByID (definitionID)) != nullptr)
                        break;
            }
            // For a miss, known stays at the end iterator, and the code falls through to the log
            // message below.
            if (definition != nullptr)
                known = scope->found.emplace (definitionID, std::move (definition)).first;
        }
        // The libraries hand out their own, changeable definitions by plain pointer;
        // the shared reference only keeps this one alive.
        if (known != scope->found.end())
            return const_cast<VObjectDefinition*> (known->second.get());
    }
    else
    {
        // Without a scope nothing holds a reference for the caller: the plain pointer is valid for
        // as long as the library keeps the definition. Code that keeps a definition longer should
        // use VgetSharedDefinition.
        const juce::ScopedReadLock sl (libraryLock);
        for (auto slot : idSearchOrder)
            if (auto* definition = libraries[(size_t) slot]->VgetDefinitionByID (definitionID))
                return definition;
    }

    // The read lock has been released by now, so writing the message does not hold up a thread
    // waiting to change the libraries. The other look-ups that log a miss do the same.
    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetDefinition: Definition ID not found: " + juce::String (definitionID));
    return nullptr;
}

VObjectDefinition* VDefinitionLibraryManager::VgetDefinition (const juce::String& name) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        // The first library holding the name wins, so a name shared by an AW module and a
        // control-logic module gives the AW one. Look-ups by name do not use the LookupScope.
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

// Returns a shared reference, so the definition stays alive for the caller even if its library is
// cleared or reloaded afterwards. It searches in the same order as the plain look-up by ID but
// neither reads nor fills a LookupScope. An unknown ID is logged and gives null.
VSharedDefinition VDefinitionLibraryManager::VgetSharedDefinition (int definitionID) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        for (auto slot : idSearchOrder)
            if (auto definition = libraries[(size_t) slot]->VfindDefinitionByID (definitionID))
                return definition;
    }

    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetDefinition: Definition ID not found: " + juce::String (definitionID));
    return {};
}

VSharedDefinition VDefinitionLibraryManager::VgetSharedDefinition (const juce::String& name) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        for (auto slot : nameSearchOrder)
            if (auto definition = libraries[(size_t) slot]->VfindDefinitionByName (name))
                return definition;
    }

    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetDefinition: Definition Name not found: " + name);
    return {};
}

std::shared_ptr<const VDeviceModelDefinition> VDefinitionLibraryManager::VgetSharedDeviceModelDefinitionByBootID (juce::uint16 bootID) const
{
    return VgetDeviceModelLibrary().VfindDefinitionByBootID (bootID);
}

VDeviceModelDefinitionLibrary& VDefinitionLibraryManager::VgetDeviceModelLibrary() const
{
    // The unchecked cast holds because VcreateLibrary puts this exact type in the slot; changing
    // the type there means changing it here too. The Marwen and Lua driver accessors rest on the
    // same rule.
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
    // Passes a loader that has each library read and parse its resource itself, on the calling
    // thread.
    return VloadAllDefinitions ([] (VObjectDefinitionLibrary& library, const juce::String& resourceName)
                                { return library.VloadLibraryXML (resourceName); });
}

bool VDefinitionLibraryManager::VloadAllDefinitions (VDefinitionDocuments& prepared)
{
    // Uses each document parsed ahead where one can still be had. Vtake gives null for one already
    // taken, failed or out of date, and the library then reads that resource itself.
    return VloadAllDefinitions ([&prepared] (VObjectDefinitionLibrary& library, const juce::String& resourceName)
                                {
                                    if (auto root = prepared.Vtake (resourceName))
                                    {
                                        const bool loaded = library.VloadParsedLibrary (*root, resourceName);
                                        // The tree goes back after the library has finished
                                        // reading it, whether or not the load succeeded, so a
                                        // worker can delete it.
                                        prepared.Vdispose (std::move (root));
                                        return loaded;
                                    }
                                    return library.VloadLibraryXML (resourceName);
                                });
}

bool VDefinitionLibraryManager::VloadAllDefinitions (const ResourceLoader& loadResource)
{
    // Holding the write lock around both steps keeps readers from seeing the built-in definitions
    // before the user protocols are added. Both steps take the same lock again, which the writing
    // thread may do. If the built-in step fails, the user file is not read.
    const juce::ScopedWriteLock sl (libraryLock);
    return VloadBuiltInDefinitions (loadResource) && VloadCustomProtocols();
}

bool VDefinitionLibraryManager::VloadBuiltInDefinitions (const ResourceLoader& loadResource)
{
    // The lock is held from the first resource to the last, so readers wait for the whole load.
    // The first resource to fail ends it, and the libraries filled before that keep what they
    // loaded.
    const juce::ScopedWriteLock sl (libraryLock);

    // Later libraries refer to earlier ones while they load (devices look up
    // processors by name, device models by boot ID and cards by name), so the
    // slot order is the load order.
    for (int slot = 0; slot < luaDriverLibrary; ++slot)
        for (auto& resourceName : VgetResourceNames ((LibrarySlot) slot))
            if (! loadResource (*libraries[(size_t) slot], resourceName))
                return false;
    return true;
}

bool VDefinitionLibraryManager::VloadCustomProtocols()
{
    const juce::ScopedWriteLock sl (libraryLock);
    // User protocols go into the same slot as the built-in generic ones, which is why
    // VloadAllDefinitions runs this step second.
    return libraries[genericProtocolLibrary]->VloadLibraryConfigFile (customProtocolFileName);
}

bool VDefinitionLibraryManager::VareBuiltInLibrariesEmpty() const
{
    const juce::ScopedReadLock sl (libraryLock);
    // Stops before the Lua driver slot, so installed drivers do not count. VDefinitionLibraryBuild
    // builds ahead only when this returns true, and empties the same range of slots if its work is
    // abandoned.
    for (int slot = 0; slot < luaDriverLibrary; ++slot)
        if (libraries[(size_t) slot]->VgetNumDefinitions() > 0)
            return false;
    return true;
}

void VDefinitionLibraryManager::VclearBuiltInLibraries()
{
    // Lua drivers and the two largest-ID records are left as they are, unlike in
    // VclearAllLibraries.
    const juce::ScopedWriteLock sl (libraryLock);
    for (int slot = 0; slot < luaDriverLibrary; ++slot)
        libraries[(size_t) slot]->VclearLibrary();
}

void VDefinitionLibraryManager::VclearAllLibraries()
{
    const juce::ScopedWriteLock sl (libraryLock);
    for (auto& library : libraries)
        if (library != nullptr)
            library->VclearLibrary();
    // The records of the largest IDs go back to their starting values together with the
    // definitions they were taken from.
    largestCustomProtocolID = firstLargestCustomProtocolID;
    largestUserDriverID = VLuaDeviceDriverDefinition::firstUserDriverID;
}

//==============================================================================
void VDefinitionLibraryManager::VsetProtocolLibraryCreator (ProtocolLibraryCreator creator) noexcept
{
    protocolLibraryCreator = creator;
}

VProtocolDefinitionLibrary& VDefinitionLibraryManager::VgetGenericProtocolLibrary() const
{
    return static_cast<VProtocolDefinitionLibrary&> (*libraries[genericProtocolLibrary]);
}

bool VDefinitionLibraryManager::VisGenericProtocolNameUsed (const juce::String& name) const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VhasDefinitionName (name);
}

juce::String VDefinitionLibraryManager::VgetNextGenericProtocolName (const juce::String& name) const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VgetNextName (name);
}

bool VDefinitionLibraryManager::VisGenericProtocolNameRegistered (const juce::String& name) const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VisNameRegistered (name);
}

bool VDefinitionLibraryManager::VremoveGenericProtocolDefinition (int protocolID)
{
    const juce::ScopedWriteLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VremoveDefinitionByID (protocolID);
}

bool VDefinitionLibraryManager::VreplaceGenericProtocolDefinition (int protocolID, std::unique_ptr<VObjectDefinition>& definition)
{
    const juce::ScopedWriteLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VreplaceDefinition (protocolID, definition);
}

juce::StringArray VDefinitionLibraryManager::VgetGenericProtocolDescriptionList() const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VgetDefinitionDescriptionList();
}

bool VDefinitionLibraryManager::VupdateCustomGenericProtocolXML()
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetGenericProtocolLibrary().VupdateCustomGenericProtocolXML();
}

void VDefinitionLibraryManager::VnoteCustomProtocolID (int protocolID)
{
    auto largest = largestCustomProtocolID.load();
    // Raises the record to protocolID without a lock. When another thread gets in first, the
    // failed exchange reloads largest and the comparison runs again: noting 8 over 5 while another
    // thread stores 9 ends the loop with 9 kept. A spurious failure just goes round once more.
    while (protocolID > largest && ! largestCustomProtocolID.compare_exchange_weak (largest, protocolID))
    {
    }
}

//==============================================================================
VLuaDeviceDriverDefinitionLibrary& VDefinitionLibraryManager::VgetLuaDriverLibrary() const
{
    return static_cast<VLuaDeviceDriverDefinitionLibrary&> (*libraries[luaDriverLibrary]);
}

VLuaDeviceDriverDefinition* VDefinitionLibraryManager::VgetLuaDeviceDriverDefinition (int driverID) const
{
    {
        const juce::ScopedReadLock sl (libraryLock);
        if (auto* driver = VgetLuaDriverLibrary().VgetDriver (driverID))
            return driver;
    }
    VUtility::VlogMessageString (2, "VDefinitionLibraryManager->VgetLuaDeviceDriverDefinition: Definition ID not found: " + juce::String (driverID));
    return nullptr;
}

juce::String VDefinitionLibraryManager::VgetLuaDriverCacheFolder()
{
    return VLuaDeviceDriverDefinitionLibrary::VgetCacheFolder();
}

juce::String VDefinitionLibraryManager::VgetLuaDriverCacheFileName (int driverID)
{
    return VLuaDeviceDriverDefinitionLibrary::VgetCacheFileName (driverID);
}

juce::String VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (int driverID)
{
    return VLuaDeviceDriverDefinitionLibrary::VgetCacheFilePath (driverID);
}

int VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (const juce::String& fileName)
{
    return VLuaDeviceDriverDefinitionLibrary::VgetDriverIDFromCacheFileName (fileName);
}

bool VDefinitionLibraryManager::VisUserLuaDriverID (int driverID) noexcept
{
    // The driver ID alone separates the two groups: IDs from firstUserDriverID upwards are user
    // drivers, and the lower ones are treated as official.
    return driverID >= VLuaDeviceDriverDefinition::firstUserDriverID;
}

void VDefinitionLibraryManager::VnoteLuaDriverID (int driverID)
{
    // The record starts at firstUserDriverID and can only grow here, so noting an official
    // driver's ID leaves it unchanged.
    largestUserDriverID = juce::jmax (largestUserDriverID, driverID);
}

bool VDefinitionLibraryManager::VloadLuaOfficalDriverListFromFile()
{
    const juce::File file (VSystemSettings::get().VgetApplicationDataPath() + "/" + "LuaOfficalDriver.xml");
    // A missing list is not an error: it is logged and the method returns true. A file that exists
    // but cannot be parsed returns false, before any library is touched.
    if (! file.existsAsFile())
    {
        VUtility::VlogMessage (1, "VDefinitionLibraryManager::VloadLuaOfficalDriverListFromFile: File not found");
        return true;
    }

    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
        return false;

    // The file has been read and parsed by this point, so readers are kept waiting for the library
    // updates but not for the disk.
    const juce::ScopedWriteLock sl (libraryLock);
    for (auto* list : root->getChildIterator())
    {
        if (! list->hasTagName ("LUA_DRIVER_LIST"))
            continue;
        // With several driver lists in the file, the version of the last one stays in the
        // settings; a list without the attribute sets it to empty.
        VSystemSettings::get().luaOfficialDriverVersion = list->getStringAttribute ("DRIVER_FILE_VERSION");
        for (auto* element : list->getChildIterator())
        {
            if (! element->hasTagName ("DEFINITION"))
                continue;
            // The same element feeds both libraries, because a driver and its Marwen device share
            // one ID: VmarkLuaDriverDeleted looks both up by it.
            VgetLuaDriverLibrary().VreloadComponentDefinition (*element);
            VgetMarwenDeviceLibrary().VreloadComponentDefinition (*element);
        }
    }
    return true;
}

namespace
{
void appendCacheError (juce::String& errorText, int driverID, const juce::String& path)
{
    // Text is added to what the caller passed in, one line per failed driver, so a loop can gather
    // several failures in one string.
    errorText << "Lua Driver ID : " << driverID << " Error loading in driver definition cache file : " << path << "\n";
}
} // namespace

bool VDefinitionLibraryManager::VloadLuaDriverFromCache (int driverID, juce::String& errorText)
{
    const auto path = VgetLuaDriverCacheFilePath (driverID);
    // An ID of 0 or an empty cache path means there is nothing to install; the step is skipped and
    // does not count as a failure.
    if (driverID != 0 && path.isNotEmpty())
    {
        const juce::ScopedWriteLock sl (libraryLock);
        // The driver goes in first, and the device step is tried only if that worked. A failure of
        // either adds an error line and returns before the settings are touched.
        if (! VgetLuaDriverLibrary().VinstallLuaDriverXML (path) || ! VgetMarwenDeviceLibrary().VreInstallLuaDriverDeviceXML (path))
        {
            appendCacheError (errorText, driverID, path);
            return false;
        }
    }

    // Only user drivers are recorded in the settings. This runs after the write lock is released,
    // so saving the settings does not block readers.
    if (VisUserLuaDriverID (driverID))
    {
        auto& settings = VSystemSettings::get();
        // Testing first avoids a duplicate entry and a needless save when a driver that is already
        // recorded is loaded again.
        if (! settings.VgetInstalledDriverIDs().contains (driverID))
        {
            settings.VaddInstalledDriver (driverID);
            settings.VsaveSettings();
        }
    }
    return true;
}

bool VDefinitionLibraryManager::VloadOfficialDriversFromCache (juce::String& errorText)
{
    bool allLoaded = true;
    // The list is a separate array made under its own read lock, so installing drivers inside the
    // loop does not disturb the walk through it.
    for (int driverID : VgetInstalledLuaDriverIDList())
    {
        const auto path = VgetLuaDriverCacheFilePath (driverID);
        if (path.isEmpty())
            continue;
        // The lock is taken anew for each driver, so waiting readers can get in between two
        // installs.
        const juce::ScopedWriteLock sl (libraryLock);
        // Reloads the driver library alone; the Marwen device library is not touched here, unlike
        // in the two other cache loads. A driver that fails adds an error line, and the loop goes
        // on to the next.
        if (! VgetLuaDriverLibrary().VinstallLuaDriverXML (path))
        {
            appendCacheError (errorText, driverID, path);
            allLoaded = false;
        }
    }
    return allLoaded;
}

bool VDefinitionLibraryManager::VloadInstalledDriversFromCache (const juce::Array<int>& driverIDs, juce::String& errorText)
{
    bool allLoaded = true;
    for (int driverID : driverIDs)
    {
        const auto path = VgetLuaDriverCacheFilePath (driverID);
        if (driverID == 0 || path.isEmpty())
            continue;

        // The ID is noted before the install, so it counts towards the largest user driver ID even
        // when its cache file then fails to load.
        VnoteLuaDriverID (driverID);
        const juce::ScopedWriteLock sl (libraryLock);
        // A failed driver makes the final result false but does not stop the others, so one bad
        // cache file costs just its own driver.
        if (! VgetLuaDriverLibrary().VinstallLuaDriverXML (path) || ! VgetMarwenDeviceLibrary().VreInstallLuaDriverDeviceXML (path))
        {
            appendCacheError (errorText, driverID, path);
            allLoaded = false;
        }
    }
    return allLoaded;
}

juce::Array<int> VDefinitionLibraryManager::VgetInstalledLuaDriverIDList() const
{
    const juce::ScopedReadLock sl (libraryLock);
    juce::Array<int> ids;
    auto& library = VgetLuaDriverLibrary();
    // Every ID is looked up again and tested for null before its driver is asked whether it is
    // installed. The IDs keep the order in which the library lists them.
    for (int driverID : library.VgetDefinitionIDList())
        if (auto* driver = library.VgetDriver (driverID))
            if (driver->VisInstalled())
                ids.add (driverID);
    return ids;
}

juce::Array<int> VDefinitionLibraryManager::VgetNotInstalledOfficialDriverIDList() const
{
    const juce::ScopedReadLock sl (libraryLock);
    juce::Array<int> ids;
    auto& library = VgetLuaDriverLibrary();
    for (int driverID : library.VgetDefinitionIDList())
        if (auto* driver = library.VgetDriver (driverID))
            if (! VisUserLuaDriverID (driverID) && ! driver->VisInstalled())
                ids.add (driverID);
    return ids;
}

juce::Array<int> VDefinitionLibraryManager::VgetActiveLuaDriverIDList() const
{
    const juce::ScopedReadLock sl (libraryLock);
    juce::Array<int> ids;
    auto& library = VgetLuaDriverLibrary();
    for (int driverID : library.VgetDefinitionIDList())
        if (auto* driver = library.VgetDriver (driverID))
            if (! driver->VisDeleted())
                ids.add (driverID);
    // Sorted into ascending order, which the installed and not-installed lists do not do.
    ids.sort();
    return ids;
}

bool VDefinitionLibraryManager::VmarkLuaDriverDeleted (int driverID)
{
    // One write lock covers both marks, so a reader cannot see the driver deleted while its device
    // still looks present.
    const juce::ScopedWriteLock sl (libraryLock);
    auto* driver = VgetLuaDriverLibrary().VgetDriver (driverID);
    auto* device = VgetMarwenDeviceLibrary().VgetDefinitionByID (driverID);
    // Each one found is marked even when the other is missing, and the result is true only when
    // both exist. Marking removes neither definition from its library, so the driver can still be
    // looked up by ID but no longer appears in VgetActiveLuaDriverIDList.
    if (driver != nullptr)
        driver->VmarkDeleted();
    if (device != nullptr)
        device->VmarkDeleted();
    return driver != nullptr && device != nullptr;
}

int VDefinitionLibraryManager::VgetLuaDriverIDBySign (const juce::String& sign) const
{
    const juce::ScopedReadLock sl (libraryLock);
    return VgetLuaDriverLibrary().VgetDriverIDBySign (sign);
}
