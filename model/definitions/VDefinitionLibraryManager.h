#pragma once

#include "model/definitions/VObjectDefinitionLibrary.h"

#include <array>
#include <atomic>
#include <functional>
#include <unordered_map>

class VDefinitionDocuments;
class VDeviceModelDefinition;
class VDeviceModelDefinitionLibrary;
class VLuaDeviceDriverDefinition;
class VLuaDeviceDriverDefinitionLibrary;
class VMarwenDeviceDefinitionLibrary;
class VProtocolDefinitionLibrary;

/**
    The single holder of every definition library. It loads the built-in definitions
    at start-up, answers look-ups by definition ID and by NAME for the whole system
    and hands out the ID list of one kind.

    Thread safety: every library guards itself with the manager's one lock (look-ups
    read, changes write; the lock may be taken again by the thread that holds it), so
    look-ups are safe from any thread, also through `VgetLibrary`. A definition in a
    library is never changed (a reload exchanges it for a new object, which only its
    deleted mark may follow), so what a reader got keeps its values: a plain pointer
    stays valid until the libraries are cleared (enough on the message thread, which
    clears them); a thread that may outlive a clear holds a shared one from the
    `VgetShared...` look-ups.
*/
class VDefinitionLibraryManager
{
public:
    /**
        While one lives on a thread, the look-ups by ID on that thread answer each ID
        the scope has seen from its own table, without the libraries' locks: a load
        that builds tens of thousands of objects of a few hundred kinds looks each
        kind up once. The scope holds a shared reference to every definition it hands
        out, so what it answered stays valid until the scope ends, even if the
        libraries are cleared meanwhile; any change to a library's ID table makes it
        look everything up again. A scope opened inside another does nothing.
    */
    class LookupScope
    {
    public:
        LookupScope();
        ~LookupScope();

    private:
        friend class VDefinitionLibraryManager;
        bool active = false;
        uint64_t seenChanges = 0;
        std::unordered_map<int, VSharedDefinition> found;

        JUCE_DECLARE_NON_COPYABLE (LookupScope)
    };

public:
    /** The libraries, in the order they are constructed and cleared. */
    enum LibrarySlot
    {
        ioLibrary = 0,
        linkLibrary,
        deviceModelLibrary,
        deviceProcessorLibrary,
        ioBoardLibrary,
        controlLibrary,
        containerLibrary,
        editorLibrary,
        miniPanelLibrary,
        awdspLibrary,
        dspLibrary,
        ctlLibrary,
        systemComponentLibrary,
        borelineDeviceLibrary,
        marwenDeviceLibrary,
        thirdPartyControlLibrary,
        genericControlLibrary,
        genericProtocolLibrary,
        luaDriverLibrary,
        numLibrarySlots
    };

    VDefinitionLibraryManager();
    ~VDefinitionLibraryManager();

    /** The one manager of the process, built on first use. */
    static VDefinitionLibraryManager& VgetInstance();

    //==============================================================================
    /** The first definition with that ID in the ID search order; null (warning logged)
        when none. Lua driver definitions are not found this way. */
    VObjectDefinition* VgetDefinition (int definitionID) const;

    /** The first definition with that NAME in the name search order; null (warning
        logged) when none. */
    VObjectDefinition* VgetDefinition (const juce::String& name) const;

    /** The device-model definition registered under the boot ID, or null; no log. */
    VDeviceModelDefinition* VgetDeviceModelDefinitionByBootID (juce::uint16 bootID) const;

    /** The same three look-ups with shared ownership: what they return stays valid,
        with the values it had, for as long as the caller holds it, even across a
        reload or the clearing of every library. For other threads. */
    VSharedDefinition VgetSharedDefinition (int definitionID) const;
    VSharedDefinition VgetSharedDefinition (const juce::String& name) const;
    std::shared_ptr<const VDeviceModelDefinition> VgetSharedDeviceModelDefinitionByBootID (juce::uint16 bootID) const;

    /** The ID list of the library with that kind number; empty for other numbers. */
    juce::Array<int> VgetDefinitionIDListForType (int kind) const;

    //==============================================================================
    /** Loads every built-in library resource in order, then the user protocol file.
        Stops with false at the first load that fails; later libraries stay empty. */
    bool VloadAllDefinitions();

    /** The same walk with the resource loading handed in (tests give broken data). */
    using ResourceLoader = std::function<bool (VObjectDefinitionLibrary& library, const juce::String& resourceName)>;
    bool VloadAllDefinitions (const ResourceLoader& loadResource);

    /** The same load from the resources parsed ahead (each taken from `prepared`; one
        it cannot give is read the plain way): the libraries come out as the plain load
        makes them. */
    bool VloadAllDefinitions (VDefinitionDocuments& prepared);

    /** The two halves of `VloadAllDefinitions`, each under the write lock: every
        built-in resource in slot order (false at the first that fails, later ones
        left empty), then the user protocol file. */
    bool VloadBuiltInDefinitions (const ResourceLoader& loadResource);
    bool VloadCustomProtocols();

    /** Whether every library but the Lua drivers' holds no definition. */
    bool VareBuiltInLibrariesEmpty() const;
    /** Empties every library but the Lua drivers'. */
    void VclearBuiltInLibraries();

    /** Clears every library in member order, the Lua driver library last. */
    void VclearAllLibraries();

    //==============================================================================
    /** The library in a slot. It takes the manager's lock in each of its operations;
        a caller that needs several of them to see one state holds
        `VgetLibraryLock()` (read, or write to change) around them. */
    VObjectDefinitionLibrary& VgetLibrary (LibrarySlot slot) const;

    /** The libraries with operations of their own (boot IDs, driver reloads). */
    VDeviceModelDefinitionLibrary& VgetDeviceModelLibrary() const;
    VMarwenDeviceDefinitionLibrary& VgetMarwenDeviceLibrary() const;

    /** Guards the libraries: look-ups read, loading and reloading write. Re-entrant
        for the thread that holds it. */
    juce::ReadWriteLock& VgetLibraryLock() const noexcept { return libraryLock; }

    /** The built-in resource names a slot loads, in order (empty for the Lua drivers). */
    static juce::StringArray VgetResourceNames (LibrarySlot slot);

    /** The kind number of a slot (-1 for the Lua driver library). */
    static int VgetKindNumber (LibrarySlot slot);

    /** Creator hook: builds the library of a slot. */
    static std::unique_ptr<VObjectDefinitionLibrary> VcreateLibrary (LibrarySlot slot);

    /** Builds the generic protocol library, which the protocols define. */
    using ProtocolLibraryCreator = std::unique_ptr<VProtocolDefinitionLibrary> (*) ();
    /** Installs the creator of the generic protocol library (`VregisterProtocolKinds`,
        before the first manager is built and before any other thread starts).
        Without one the slot gets a library that holds no protocol and refuses
        every definition. */
    static void VsetProtocolLibraryCreator (ProtocolLibraryCreator creator) noexcept;

    /** The user protocol file read after the built-in resources. */
    static constexpr const char* customProtocolFileName = "CustomGenericProtocolConf.xml";

    //==============================================================================
    // Generic protocols (changes take the write lock; message thread)
    VProtocolDefinitionLibrary& VgetGenericProtocolLibrary() const;
    /** Whether a protocol has exactly this NAME. */
    bool VisGenericProtocolNameUsed (const juce::String& name) const;
    /** The next free variant of a name in the protocol name registry. */
    juce::String VgetNextGenericProtocolName (const juce::String& name) const;
    bool VisGenericProtocolNameRegistered (const juce::String& name) const;
    bool VremoveGenericProtocolDefinition (int protocolID);
    /** False (nothing changed) when another protocol owns the new definition's NAME. */
    bool VreplaceGenericProtocolDefinition (int protocolID, std::unique_ptr<VObjectDefinition>& definition);
    juce::StringArray VgetGenericProtocolDescriptionList() const;
    /** Writes the user protocols to the user file. */
    bool VupdateCustomGenericProtocolXML();

    /** User protocol IDs: a new one gets the largest seen so far plus 1. The largest
        starts at 2500000 and is raised by every custom protocol loaded or saved;
        clearing every library starts it again. */
    static constexpr int firstLargestCustomProtocolID = 2500000;
    void VnoteCustomProtocolID (int protocolID);
    int VgetLargestCustomProtocolID() const noexcept { return largestCustomProtocolID.load(); }

    //==============================================================================
    VLuaDeviceDriverDefinitionLibrary& VgetLuaDriverLibrary() const;

    //==============================================================================
    // Lua drivers. Each driver lives in the Lua driver library and, with the same ID,
    // as a device in the first-line device library. Driver files are cached as
    // "LuaDriverCache/Lua_<id>.xml" in the data folder. Called on the message thread;
    // changes take the write lock.

    /** The driver with that ID; null (warning logged) when none. */
    VLuaDeviceDriverDefinition* VgetLuaDeviceDriverDefinition (int driverID) const;

    static juce::String VgetLuaDriverCacheFolder();
    static juce::String VgetLuaDriverCacheFileName (int driverID);
    static juce::String VgetLuaDriverCacheFilePath (int driverID);
    static int VgetDriverIDFromCacheFileName (const juce::String& fileName);

    /** Reads "LuaOfficalDriver.xml" of the data folder into both libraries and keeps
        its `DRIVER_FILE_VERSION`. A missing file is logged and counts as success. */
    bool VloadLuaOfficalDriverListFromFile();

    /** Loads a driver's cache file into both libraries; on failure appends a line to
        `errorText`. A user driver is then added to `INSTALLED_DRIVERS` (saved). */
    bool VloadLuaDriverFromCache (int driverID, juce::String& errorText);
    /** Reloads every installed driver from its cache file (driver library only). */
    bool VloadOfficialDriversFromCache (juce::String& errorText);
    /** Loads each listed driver (the settings' installed list) into both libraries,
        noting each ID; the others still load after one fails. */
    bool VloadInstalledDriversFromCache (const juce::Array<int>& driverIDs, juce::String& errorText);

    juce::Array<int> VgetInstalledLuaDriverIDList() const;
    juce::Array<int> VgetNotInstalledOfficialDriverIDList() const;
    /** IDs of the drivers not marked deleted, ascending. */
    juce::Array<int> VgetActiveLuaDriverIDList() const;
    /** Marks the driver and its device definition deleted; true when both exist. */
    bool VmarkLuaDriverDeleted (int driverID);
    int VgetLuaDriverIDBySign (const juce::String& sign) const;

    /** Raises the largest user driver ID seen to the ID when it is larger. */
    void VnoteLuaDriverID (int driverID);
    /** The largest user driver ID seen + 1 (4500001 with none). */
    int VgetNextLuaDriverID() const noexcept { return largestUserDriverID + 1; }
    static bool VisUserLuaDriverID (int driverID) noexcept;

private:
    // The lock comes first: the libraries use it until they are destroyed.
    mutable juce::ReadWriteLock libraryLock;
    std::array<std::unique_ptr<VObjectDefinitionLibrary>, numLibrarySlots> libraries;
    int largestUserDriverID;
    std::atomic<int> largestCustomProtocolID { firstLargestCustomProtocolID };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDefinitionLibraryManager)
};
