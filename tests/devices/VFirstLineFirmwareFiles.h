#pragma once

#include "core/VChecksum.h"
#include "support/VTestFiles.h"
#include "core/VSystemSettings.h"
#include "firmware/VMarwenFirmware.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/**
    First-line firmware files for the upgrade tests, built with the test's own small
    encoders: a zipped CPU image (check value, length, family and variant bytes), and
    packages holding it with a main-board and a front-panel image under the entry
    names the package layout of a boot ID asks for. Files go to the test's data folder.
*/
namespace VFirstLineFirmwareFiles
{
/** `size` bytes of a pattern that differs per seed. */
inline juce::MemoryBlock pattern (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ((i * 31 + (size_t) seed * 17 + (i >> 8)) & 0xFF);
    return block;
}

/** A zip archive of the named entries, in order, stored unless told otherwise. */
inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries, int compression = 0)
{
    juce::ZipFile::Builder builder;
    for (auto& [name, data] : entries)
        builder.addEntry (new juce::MemoryInputStream (data, true), compression, name, juce::Time (2020, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** A zipped CPU image built for the boot ID. */
inline juce::MemoryBlock cpuZip (uint16_t bootID, size_t payload = 64, int seed = 1)
{
    juce::MemoryBlock image (10 + payload);
    auto* bytes = static_cast<uint8_t*> (image.getData());
    const auto length = (uint32_t) (payload + 2);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) (length >> (24 - 8 * i));
    bytes[8] = (uint8_t) (bootID >> 8);
    bytes[9] = (uint8_t) bootID;
    for (size_t i = 10; i < image.getSize(); ++i)
        bytes[i] = (uint8_t) (i * 13 + (size_t) seed);
    const auto crc = ~VUtility::VcalculateCRC32 (bytes + 4, (int) image.getSize() - 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (crc >> (24 - 8 * i));
    return zipOf ({ { "image.bin", image } });
}

/** Writes the bytes to a file of that name in the data folder; its full path. */
inline juce::String writeFile (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (VTestFiles::Vwrite (file, data.getData(), data.getSize()));
    return file.getFullPathName();
}

/** The entry names a package of the boot ID holds. */
struct PackageNames
{
    const char* cpu;
    const char* mainBoard;
    const char* frontPanel;
    const char* frontPanelExtension;
};

inline PackageNames packageNamesFor (uint16_t bootID)
{
    switch (bootID)
    {
        case 0x5020: return { "marwen_unified_v", "marwen_kt_main_v", "", "" };
        case 0x5021: return { "marwen_unified_v", "marwen_tz1_v", "", "" };
        case 0x6120: return { "dorin_v", "dorin_mainboard_v", "", "" };
        case 0x6121: return { "zuv_v", "zuv_bt_mainboard_v", "bm83_v", ".bin" };
        case 0x6122: return { "zuv_v", "zuv_usb_mainboard_v", "zuv_usb_lpc_v", ".vfw" };
        case 0x6124: return { "tovil_v", "", "tovil_amp_v", ".bin" };
        default:     return { "zuv_v", "", "", "" };
    }
}

/** What goes into a package; an empty version leaves that entry out, and a front-panel
    entry name given whole replaces the layout's. */
struct Package
{
    juce::String cpuVersion { "2.0.0" };
    juce::String mainBoardVersion;
    juce::String frontPanelVersion;
    juce::MemoryBlock mainBoard;
    juce::MemoryBlock frontPanel;
    juce::String frontPanelEntryName;
    size_t cpuPayload = 64;
};

/** Writes the package for the boot ID to a file; its full path. */
inline juce::String writePackage (uint16_t bootID, const Package& package, const juce::String& fileName = "package.zip")
{
    const auto names = packageNamesFor (bootID);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    entries.push_back ({ names.cpu + package.cpuVersion + ".zip", cpuZip (bootID, package.cpuPayload) });
    if (package.mainBoardVersion.isNotEmpty())
        entries.push_back ({ names.mainBoard + package.mainBoardVersion + ".vfw", package.mainBoard });
    if (package.frontPanelEntryName.isNotEmpty())
        entries.push_back ({ package.frontPanelEntryName, package.frontPanel });
    else if (package.frontPanelVersion.isNotEmpty())
        entries.push_back ({ names.frontPanel + package.frontPanelVersion + names.frontPanelExtension, package.frontPanel });
    return writeFile (fileName, zipOf (entries));
}

/** A package of the boot ID validated and loaded as the physical devices load one. */
inline VMarwenFirmware::Ptr loadPackage (uint16_t bootID, const Package& package, int upgradeType)
{
    const auto file = writePackage (bootID, package);
    VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
    juce::String error;
    EXPECT_TRUE (firmware->VvalidateFirmwareFile (bootID, file, error)) << error;
    EXPECT_TRUE (firmware->VloadFirmwarePackage (bootID, 4, upgradeType, file));
    return firmware;
}
} // namespace VFirstLineFirmwareFiles
