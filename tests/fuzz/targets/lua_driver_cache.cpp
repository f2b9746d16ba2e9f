// Lua driver files from the data folder: the first byte picks the driver (official or
// user, bit 0) and the file (bit 1: the official driver list "LuaOfficalDriver.xml",
// else the driver's cache file); the rest is the file. It is loaded into the shared
// driver and device libraries twice (the second time reloads in place), which are
// emptied before and after.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VAppDataFolder.h"
#include "core/VSystemSettings.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"

VFUZZ_TARGET (lua_driver_cache) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const bool userDriver = (data[0] & 1) != 0;
    const bool driverList = (data[0] & 2) != 0;
    const int driverID = userDriver ? VLuaDeviceDriverDefinition::firstUserDriverID + 1 : 4100001;

    VSystemSettings::VresetForTests();
    auto& settings = VSystemSettings::get();
    const auto dataFolder = VAppDataFolder::VgetDataFolder();
    dataFolder.deleteRecursively();
    settings.VprepareApplicationFolders (VAppDataFolder::productFolderName, "Fuzz");

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    manager.VclearAllLibraries();

    const juce::File file (driverList ? settings.VgetApplicationDataPath() + "/LuaOfficalDriver.xml"
                                      : VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    VFUZZ_CHECK (file.isAChildOf (dataFolder));
    file.getParentDirectory().createDirectory();
    VUtility::VwriteDataToFile (file, data + 1, size - 1, VUtility::VFileAccess::ownerOnly);

    juce::String errors;
    for (int pass = 0; pass < 2; ++pass)
    {
        if (driverList)
            manager.VloadLuaOfficalDriverListFromFile();
        else
            manager.VloadLuaDriverFromCache (driverID, errors);
    }
    manager.VloadOfficialDriversFromCache (errors);
    manager.VgetActiveLuaDriverIDList();

    manager.VclearAllLibraries();
    VSystemSettings::VresetForTests();
    dataFolder.deleteRecursively();
    return 0;
}
