#pragma once

#include "model/ids/VUniqueName.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "model/definitions/VObjectDefinitionLibrary.h"

/**
    Every Lua device driver definition: official ones from the maker's driver list and
    the driver cache, user ones made in the program or imported.

    Besides the two maps of every library it keeps a sign map (the 64-bit hash of a
    user driver's `SIGN` to its ID) and fills the shared name and description
    registries of the driver definitions. Driver files are read from the cache
    folder "LuaDriverCache" of the data folder, one "Lua_<id>.xml" per driver.

    The sign map and the registries are guarded by the library's lock like its maps;
    the registries handed out by reference are for the message thread. A reload
    exchanges a held driver for a new one, so a reader's driver keeps its values.
*/
class VLuaDeviceDriverDefinitionLibrary : public VObjectDefinitionLibrary
{
public:
    bool vloadComponentDefinition (const juce::XmlElement& element) override;
    /** The base add, then the name registries and, for a signed user driver, the sign map. */
    bool vaddDefinition (std::unique_ptr<VObjectDefinition> definition) override;
    /** Forgets the definition's sign entries and names, then retires it. */
    void vremoveDefinition (VObjectDefinition* definition) override;
    /** The base clearing, then the sign map and both registries are emptied. */
    void VclearLibrary() override;

    //==============================================================================
    /** False for an official ID; else the ID's sign entry becomes this `SIGN`. */
    bool VsetSignForID (int driverID, const juce::String& sign);
    /** The user driver with that `SIGN` that is held and not deleted; 0 when none. */
    int VgetDriverIDBySign (const juce::String& sign) const;

    /** Loads (or reloads into new objects) every driver definition of a driver file. An
        element whose ID is not a Lua driver ID (4000000 to 5999999) is skipped
        (logged) and makes the result false. */
    bool VinstallLuaDriverXML (const juce::String& path);
    /** Reloads the driver of the element's ID into a new object, or adds a new one; an ID that
        is not a Lua driver ID is refused (logged). */
    bool VreloadComponentDefinition (const juce::XmlElement& element);

    bool VisNameUsed (const juce::String& name) const;
    bool VisDescriptionUsed (const juce::String& description) const;
    juce::String VmakeUniqueName (const juce::String& name) const;
    juce::String VmakeUniqueDescription (const juce::String& description) const;

    /** The NAME and DESC texts in use, shared by every driver definition. */
    VUniqueName& VgetNameRegistry() noexcept { return nameRegistry; }
    VUniqueName& VgetDescriptionRegistry() noexcept { return descriptionRegistry; }

    /** The driver with that ID, or null when none (or not a driver). */
    VLuaDeviceDriverDefinition* VgetDriver (int driverID) const;

    //==============================================================================
    /** The data folder + "/LuaDriverCache". */
    static juce::String VgetCacheFolder();
    /** "Lua_" + ID + ".xml". */
    static juce::String VgetCacheFileName (int driverID);
    /** The cache folder + "/" + the cache file name. */
    static juce::String VgetCacheFilePath (int driverID);
    /** The number between "Lua_" and ".xml"; 0 when there is none. */
    static int VgetDriverIDFromCacheFileName (const juce::String& fileName);
    /** The text after the last '/' or '\\' of a path. */
    static juce::String VgetFileNameOfPath (const juce::String& path);

private:
    juce::HashMap<juce::int64, int> signMap;
    VUniqueName nameRegistry;
    VUniqueName descriptionRegistry;

    void vforgetSignsOf (int driverID);
};
