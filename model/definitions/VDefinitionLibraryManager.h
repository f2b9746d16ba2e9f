#pragma once

#include "model/definitions/VObjectDefinitionLibrary.h"

#include <array>
#include <functional>

class VDeviceModelDefinition;
class VDeviceModelDefinitionLibrary;
class VMarwenDeviceDefinitionLibrary;

/**
    The single holder of every definition library. It loads the built-in definitions
    at start-up, answers look-ups by definition ID and by NAME for the whole system
    and hands out the ID list of one kind.

    Thread safety: the libraries are filled, reloaded and cleared on the message
    thread under the manager's write lock; every look-up takes the read lock, so
    device proxies and other worker threads may look definitions up while a library
    is being reloaded. A definition pointer stays valid until its library is cleared.
*/
class VDefinitionLibraryManager
{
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

    /** The ID list of the library with that kind number; empty for other numbers. */
    juce::Array<int> VgetDefinitionIDListForType (int kind) const;

    //==============================================================================
    /** Loads every built-in library resource in order, then the user protocol file.
        Stops with false at the first load that fails; later libraries stay empty. */
    bool VloadAllDefinitions();

    /** The same walk with the resource loading handed in (tests give broken data). */
    using ResourceLoader = std::function<bool (VObjectDefinitionLibrary& library, const juce::String& resourceName)>;
    bool VloadAllDefinitions (const ResourceLoader& loadResource);

    /** Clears every library in member order, the Lua driver library last. */
    void VclearAllLibraries();

    //==============================================================================
    /** The library in a slot. Changing it from outside the message thread, or while
        other threads may read, must happen under `VgetLibraryLock()`'s write lock. */
    VObjectDefinitionLibrary& VgetLibrary (LibrarySlot slot) const;

    /** The libraries with operations of their own (boot IDs, driver reloads). */
    VDeviceModelDefinitionLibrary& VgetDeviceModelLibrary() const;
    VMarwenDeviceDefinitionLibrary& VgetMarwenDeviceLibrary() const;

    /** Guards the libraries: look-ups read, loading and reloading write. */
    juce::ReadWriteLock& VgetLibraryLock() const noexcept { return libraryLock; }

    /** The built-in resource names a slot loads, in order (empty for the Lua drivers). */
    static juce::StringArray VgetResourceNames (LibrarySlot slot);

    /** The kind number of a slot (-1 for the Lua driver library). */
    static int VgetKindNumber (LibrarySlot slot);

    /** Creator hook: builds the library of a slot. Generic protocols and Lua drivers
        are served here by a generic library of their nearest base class until their
        own library replaces it. */
    static std::unique_ptr<VObjectDefinitionLibrary> VcreateLibrary (LibrarySlot slot);

    /** The user protocol file read after the built-in resources. */
    static constexpr const char* customProtocolFileName = "CustomGenericProtocolConf.xml";

private:
    std::array<std::unique_ptr<VObjectDefinitionLibrary>, numLibrarySlots> libraries;
    mutable juce::ReadWriteLock libraryLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDefinitionLibraryManager)
};
