/*
 * Loads firmware images into memory and matches them against a 16-bit boot ID. A package is a ZIP
 * whose entry names consist of a fixed prefix, a version and an extension. VvalidateFirmwareFile
 * takes the versions out of the names and VloadFirmwarePackage builds the names from them again,
 * so validation with the same file and boot ID has to come first. Single files and packages both
 * pass through VtakeCPUImage, which sets the family and variant that VcheckFirmwareType compares,
 * so that check belongs after a successful load.
 */
#include "firmware/VMarwenFirmware.h"

#include "core/VChecksum.h"
#include "core/VTimeUtil.h"
#include "core/VZipUtil.h"
#include "texts/VTextTables.h"

namespace
{
const juce::String cpuExtension (".zip");
const juce::String mainBoardExtension (".vfw");

/** The entry names of one boot ID's package; an empty prefix means no such entry. */
struct PackageLayout
{
    uint16_t bootID;
    const char* cpuPrefix;
    const char* mainBoardPrefix;
    const char* frontPanelPrefix;
    const char* frontPanelExtension;
    // Matters only with a front panel prefix; without one no such entry is looked for.
    bool frontPanelOptional;
};

// For 0x6122 a package needs a "zuv_v" and a "zuv_usb_mainboard_v" entry, while "zuv_usb_lpc_v"
// may be absent. Within a row no prefix may be the beginning of another, because validation gives
// a name to the first prefix that fits.
const PackageLayout packageLayouts[] = {
    {0x5020, "marwen_unified_v", "marwen_kt_main_v", "", "", false},
    {0x5021, "marwen_unified_v", "marwen_tz1_v", "", "", false},
    {0x6120, "dorin_v", "dorin_mainboard_v", "", "", false},
    {0x6121, "zuv_v", "zuv_bt_mainboard_v", "bm83_v", ".bin", false},
    {0x6122, "zuv_v", "zuv_usb_mainboard_v", "zuv_usb_lpc_v", ".vfw", true},
    {0x6123, "zuv_v", "", "", "", false},
    {0x6124, "tovil_v", "", "tovil_amp_v", ".bin", false},
};

const PackageLayout* findLayout (uint16_t bootID)
{
    for (const auto& layout : packageLayouts)
        if (layout.bootID == bootID)
            return &layout;
    return nullptr;
}

/** Empty paths and folders count as missing files. */
bool isFileNamed (const juce::String& path)
{
    return path.isNotEmpty() && ! (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory());
}

/** Family and variant bytes a boot ID accepts. */
bool acceptsImage (uint16_t bootID, uint8_t family, uint8_t variant)
{
    switch (bootID)
    {
        // The two boot IDs share their images: family 0x50 with variant 0x21 also passes for
        // 0x5020.
        case 0x5020:
        case 0x5021:
            return family == 0x50 && (variant == 0x20 || variant == 0x21);
        // Another interchangeable pair, here across two families: 0x3022 also takes family 0x60
        // with variant 0x24. Neither ID has a row in packageLayouts, so VvalidateFirmwareFile
        // refuses packages for them.
        case 0x3022:
        case 0x6024:
            return (family == 0x30 && variant == 0x22) || (family == 0x60 && variant == 0x24);
        case 0x6120: case 0x6121: case 0x6122: case 0x6123: case 0x6124:
            return family == 0x61 && variant >= 0x20 && variant <= 0x24;
        default:
            // Any other boot ID must match exactly: 0x1234 takes only family 0x12 with variant
            // 0x34.
            return family == (bootID >> 8) && variant == (bootID & 0xFF);
    }
}
} // namespace

VMarwenFirmware::VMarwenFirmware()
{
    firmwareType = firmwareTypeMarwenVfw;
}

// The unpacked first entry holds a big-endian CRC, a big-endian payload length and then the
// payload, which starts with family and variant. The members are set only after the checks have
// passed, so a refused image leaves the earlier cpuImage, family and variant in place.
bool VMarwenFirmware::VtakeCPUImage (const juce::MemoryBlock& zip, juce::String& errorText)
{
    juce::MemoryBlock unzipped;
    if (! VUtility::VunzipFirstEntryToMemory (zip.getData(), zip.getSize(), unzipped) || unzipped.getSize() <= 8)
        return false;

    const auto* bytes = static_cast<const uint8_t*> (unzipped.getData());
    const uint32_t stored = juce::ByteOrder::bigEndianInt (bytes);
    // The CRC starts at offset 4 and so covers the length field as well as the payload.
    if (stored != ~VUtility::VcalculateCRC32 (bytes + 4, (int) unzipped.getSize() - 4))
    {
        errorText = "Invalid CRC32 checksum";
        return false;
    }

    const uint64_t payloadLength = juce::ByteOrder::bigEndianInt (bytes + 4);
    // The 8 stands for the CRC and length fields: an entry of 1008 bytes must state 1000. The sum
    // is taken in 64 bits so that a length near 0xFFFFFFFF cannot wrap round.
    if (payloadLength + 8 != (uint64_t) unzipped.getSize())
    {
        errorText = "Detected invalid Marwen DSP fimware file!";
        return false;
    }

    // Read before the move below, because bytes points into the block that is moved away.
    imageFamily = bytes[8];
    imageVariant = bytes[9];
    cpuImage = std::move (unzipped);
    return true;
}

bool VMarwenFirmware::VloadFirmwareFile (int type, const juce::String& file, juce::String& errorText)
{
    juce::MemoryBlock data;
    const auto read = VreadWholeFile (file, data);
    if (read == VFileReadResult::notFound)
        errorText = VfileNotFoundText (file);
    if (read != VFileReadResult::read)
        return false;

    // image keeps the file still zipped; the unpacked form goes to cpuImage.
    image = std::move (data);
    if (! VtakeCPUImage (image, errorText))
        return false;

    firmwareType = type;
    return true;
}

bool VMarwenFirmware::VcheckFirmwareType (uint16_t bootID, uint8_t, juce::String& errorText)
{
    if (acceptsImage (bootID, imageFamily, imageVariant))
        return true;

    errorText = VUtility::VgetMessageText (213) + juce::String::formatted ("%2x%2x", imageFamily, imageVariant)
              + "->" + juce::String::toHexString ((int) bootID);
    return false;
}

bool VMarwenFirmware::VvalidateFirmwareFile (uint16_t bootID, const juce::String& file, juce::String& errorText)
{
    if (! isFileNamed (file))
    {
        errorText = VfileNotFoundText (file);
        return false;
    }

    // Cleared before the package is looked at, so that versions of an earlier package do not
    // remain when this one lacks an entry.
    cpuVersion.clear();
    mainBoardVersion.clear();
    frontPanelVersion.clear();

    const auto* layout = findLayout (bootID);
    if (layout == nullptr)
    {
        errorText = VUtility::VgetMessageText (453) + juce::String::formatted ("0x%04x", bootID);
        return false;
    }

    const juce::String cpuPrefix (layout->cpuPrefix), mainPrefix (layout->mainBoardPrefix),
        frontPrefix (layout->frontPanelPrefix), frontExtension (layout->frontPanelExtension);
    bool cpuFound = false, mainFound = false, frontFound = false;

    // A relative path gives an empty list and so ends in message 451 below, as if the CPU entry
    // were absent.
    const auto names = juce::File::isAbsolutePath (file) ? VUtility::VgetZipEntryNames (juce::File (file)) : juce::StringArray();
    for (const auto& name : names)
    {
        // The first name that fits a prefix decides the version. With "zuv_v", the entry
        // "zuv_v1.2.zip" gives "1.2".
        if (! cpuFound && cpuPrefix.isNotEmpty() && name.startsWith (cpuPrefix))
        {
            cpuFound = true;
            cpuVersion = name.substring (cpuPrefix.length()).upToFirstOccurrenceOf (cpuExtension, false, false);
        }
        else if (! mainFound && mainPrefix.isNotEmpty() && name.startsWith (mainPrefix))
        {
            mainFound = true;
            mainBoardVersion = name.substring (mainPrefix.length()).upToFirstOccurrenceOf (mainBoardExtension, false, false);
        }
        else if (! frontFound && frontPrefix.isNotEmpty() && name.startsWith (frontPrefix))
        {
            frontFound = true;
            frontPanelVersion = name.substring (frontPrefix.length()).upToFirstOccurrenceOf (frontExtension, false, false);
        }
    }

    if (! cpuFound)
    {
        errorText = VUtility::VgetMessageText (451);
        return false;
    }
    if (mainPrefix.isNotEmpty() && ! mainFound)
    {
        errorText = VUtility::VgetMessageText (452);
        return false;
    }
    // A package without a front panel entry passes for 0x6122 but ends in message 475 for 0x6121
    // and 0x6124.
    if (frontPrefix.isNotEmpty() && ! frontFound && ! layout->frontPanelOptional)
    {
        errorText = VUtility::VgetMessageText (475);
        return false;
    }
    return true;
}

bool VMarwenFirmware::VloadFirmwarePackage (uint16_t bootID, int type, int selection, const juce::String& file)
{
    if (! isFileNamed (file))
        return false;
    componentSelection = selection;

    const auto* layout = findLayout (bootID);
    if (layout == nullptr)
        return false;

    juce::MemoryBlock package;
    if (VreadWholeFile (file, package) != VFileReadResult::read)
        return false;

    // Entries are unpacked from the one copy read above, so the components all come from the same
    // state of the file.
    const auto entry = [&package] (const juce::String& name, juce::MemoryBlock& result)
    {
        return VUtility::VunzipNamedEntryToMemory (package.getData(), package.getSize(), name, result);
    };

    juce::MemoryBlock cpuZip;
    // Reverses the split made in validation: "zuv_v", "1.2" and ".zip" become "zuv_v1.2.zip". The
    // name must match a real entry, so a version from another package can make the load fail.
    if (! entry (layout->cpuPrefix + cpuVersion + cpuExtension, cpuZip))
        return false;

    // This method answers only true or false, so the reason for a refused CPU image is dropped
    // here.
    juce::String ignored;
    if (! VtakeCPUImage (cpuZip, ignored))
        return false;

    firmwareType = type;
    // Moved only now because VtakeCPUImage had to read the zipped bytes first.
    image = std::move (cpuZip);

    const juce::String mainPrefix (layout->mainBoardPrefix);
    if (mainPrefix.isNotEmpty())
    {
        // Unpacked into a local block so that mainBoardImage changes only once the entry has been
        // read.
        juce::MemoryBlock mainBoard;
        if (! entry (mainPrefix + mainBoardVersion + mainBoardExtension, mainBoard))
            return false;
        mainBoardImage = std::move (mainBoard);
    }

    const juce::String frontPrefix (layout->frontPanelPrefix);
    if (frontPrefix.isEmpty())
        return true;

    juce::MemoryBlock frontPanel;
    if (entry (frontPrefix + frontPanelVersion + layout->frontPanelExtension, frontPanel))
    {
        frontPanelImage = std::move (frontPanel);
        return true;
    }
    if (! layout->frontPanelOptional)
        return false;

    // Drops the front panel image of an earlier load, which would not belong to this package.
    frontPanelImage.reset();
    return true;
}

// Takes the bytes as they are, with no unzipping or CRC check. Family and variant keep their
// earlier values, so VcheckFirmwareType says nothing about an image loaded this way.
bool VMarwenFirmware::VreadRawFirmwareFile (int, const juce::String& file, int selection, juce::String& errorText)
{
    juce::MemoryBlock data;
    const auto read = VreadWholeFile (file, data);
    if (read != VFileReadResult::read)
    {
        errorText = read == VFileReadResult::notFound ? VfileNotFoundText (file) : juce::String ("Cannot read fimware file!");
        return false;
    }

    image = std::move (data);
    componentSelection = selection;
    return true;
}

bool VMarwenFirmware::VloadIOCardFirmwareFile (int selection, const juce::String& file)
{
    if (! isFileNamed (file))
        return false;
    componentSelection = selection;

    juce::MemoryBlock data;
    if (VreadWholeFile (file, data) != VFileReadResult::read)
        return false;

    ioCardImage = std::move (data);
    return true;
}

// Selection 0 fills mainBoardImage and any other value goes to ioCardImage; in both cases the
// content is stored without a look at its format.
bool VMarwenFirmware::VloadComponentFirmwareFile (int selection, const juce::String& file)
{
    if (selection != 0)
        return VloadIOCardFirmwareFile (selection, file);
    if (! isFileNamed (file))
        return false;
    componentSelection = selection;

    juce::MemoryBlock data;
    if (VreadWholeFile (file, data) != VFileReadResult::read)
        return false;

    mainBoardImage = std::move (data);
    return true;
}

namespace VUtility
{
// Only these two boot IDs have a version to compare with; for others, the 0x61xx ones included,
// the answer is false whatever the version.
bool VcompareMainBoardVersion (uint16_t bootID, const juce::String& version)
{
    switch (bootID)
    {
        case 0x5020: return VisNewerOrSameVersion ("6.0", version);
        case 0x5021: return VisNewerOrSameVersion ("4.1", version);
        default:     return false;
    }
}

bool VisComponentUpgradeSupported (const juce::String& version)
{
    return VisNewerOrSameVersion (VMarwenFirmware::componentUpgradeVersion, version);
}
} // namespace VUtility
