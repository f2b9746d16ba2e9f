// The settings files of the data folder: the first byte picks "Settings.xml" (even)
// or "SystemDevice.xml" (odd), the rest is the file. The settings start from it;
// what they save must load back and save the same bytes.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VAppDataFolder.h"
#include "core/VSystemSettings.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"

namespace
{
const juce::String firstMAC ("00:1D:C1:00:00:01");

/** Starts a fresh run on the data folder as it stands and returns the bytes it saves. */
juce::MemoryBlock loadAndSave (bool systemDevice, const juce::File& file)
{
    VSystemSettings::VresetForTests();
    auto& settings = VSystemSettings::get();
    settings.VprepareApplicationFolders (VAppDataFolder::productFolderName, "Fuzz");
    if (systemDevice)
    {
        VSystemDevice::VloadSystemDevice (nullptr, "192.168.1.1", firstMAC, { firstMAC });
        VFUZZ_CHECK (VSystemDevice::VsaveSystemDevice());
    }
    else
    {
        VFUZZ_CHECK (settings.VsaveSettings());
    }

    juce::MemoryBlock saved;
    VFUZZ_CHECK (file.loadFileAsData (saved));
    return saved;
}
} // namespace

VFUZZ_TARGET (settings) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const bool systemDevice = (data[0] & 1) != 0;
    const auto folder = VAppDataFolder::VgetDataFolder();
    folder.deleteRecursively();
    VFUZZ_CHECK (folder.createDirectory());
    const auto file = folder.getChildFile (systemDevice ? "SystemDevice.xml" : "Settings.xml");
    VUtility::VwriteDataToFile (file, data + 1, size - 1, VUtility::VFileAccess::ownerOnly);

    const auto saved = loadAndSave (systemDevice, file);
    VFUZZ_CHECK (loadAndSave (systemDevice, file) == saved);

    VSystemDevice::VreleaseSystemDevice();
    VSystemSettings::VresetForTests();
    folder.deleteRecursively();
    return 0;
}
