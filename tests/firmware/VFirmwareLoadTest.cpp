/*
 * Checks how firmware files are loaded, validated and refused, using small images built in memory,
 * written to a temporary folder and read back through the loader under test. Helpers at the top
 * lay out bytes and check values, wrap them in zip archives and save them, so a case can spoil one
 * property and leave the rest valid. The tests go from plain images to CPU images inside a zip,
 * packages of several components, raw and IO card files, version rules and finally recovery files.
 * Most are tables of cases, run on a new firmware object per row so that state cannot leak between
 * rows. Tests that reuse one object do so to show what a later call keeps or clears.
 */
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VTestEnvironment.h"

#include "core/VChecksum.h"
#include "firmware/VMarwenFirmware.h"
#include "firmware/VMarwenRecoveryFirmware.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using Bytes = std::vector<uint8_t>;

// Writes the most significant byte first: 0x01020304 becomes 01 02 03 04, through shifts of 24,
// 16, 8 and 0. The vector must already hold four bytes from the given position, since nothing is
// resized here.
void putBigEndian (Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (uint8_t) (value >> (24 - 8 * i));
}

void appendBigEndian (Bytes& bytes, uint32_t value)
{
    // Room is made first because putBigEndian writes in place; the new size minus 4 is then the
    // old end of the vector.
    bytes.resize (bytes.size() + 4);
    putBigEndian (bytes, bytes.size() - 4, value);
}

// Check value over everything from the given offset to the end. The result of VcalculateCRC32 is
// inverted, and the image builders below store that inverted form in their first four bytes.
uint32_t crcOf (const Bytes& bytes, size_t from)
{
    return ~VUtility::VcalculateCRC32 (bytes.data() + from, (int) (bytes.size() - from));
}

/** A first-line CPU image: check value, payload length, family, variant, payload. */
Bytes cpuImage (uint8_t family, uint8_t variant, size_t payload = 20, int lengthError = 0, bool badCheck = false)
{
    Bytes bytes (10 + payload);
    // The length field counts family and variant as well as the payload: 20 payload bytes give 22,
    // in a file of 30. A non-zero lengthError makes the field disagree with the real size.
    putBigEndian (bytes, 4, (uint32_t) ((int) payload + 2 + lengthError));
    bytes[8] = family;
    bytes[9] = variant;
    // Position-dependent filler, cut to eight bits, so that a shifted or truncated copy compares
    // unequal.
    for (size_t i = 10; i < bytes.size(); ++i)
        bytes[i] = (uint8_t) (i * 7);
    // Computed last, over bytes 4 to the end, so an image with a wrong length still has a matching
    // check value and reaches the length check. badCheck flips one bit of the stored value.
    putBigEndian (bytes, 0, crcOf (bytes, 4) ^ (badCheck ? 1u : 0u));
    return bytes;
}

juce::MemoryBlock block (const Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

/** A zip archive of the named entries, in order; deflated unless told otherwise. */
juce::MemoryBlock zipOf (std::vector<std::pair<juce::String, juce::MemoryBlock>> entries, int compression = 9)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream, and the stream keeps its own copy of the data.
    // The default juce::Time gives entries a fixed time stamp instead of the current time.
    for (auto& [name, data] : entries)
        builder.addEntry (new juce::MemoryInputStream (data, true), compression, name, juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Fixture that puts input files in the test's configuration folder and hands back their full
// paths, which is the form the loaders take.
class VFirmwareLoadTest : public VTempDataFolder
{
protected:
    // Calls that leave the name out share firmware.bin, so a later save replaces the earlier file;
    // a test that needs two files at once must name them. EXPECT is used because gtest's ASSERT
    // macros cannot return from a function with a result.
    juce::String save (const juce::MemoryBlock& data, const juce::String& name = "firmware.bin")
    {
        const auto file = configRoot().getChildFile (name);
        // JUCE deletes the file when asked to write no bytes.
        if (data.isEmpty())
            EXPECT_TRUE (file.deleteFile() && file.create().wasOk());
        else
            EXPECT_TRUE (VTestFiles::Vwrite (file, data.getData(), data.getSize()));
        return file.getFullPathName();
    }

    // The length comes from strlen, so the terminating zero is not written and the text's last
    // character is the file's last byte.
    juce::String saveText (const char* text, const juce::String& name)
    {
        return save (juce::MemoryBlock (text, std::strlen (text)), name);
    }
};
} // namespace

TEST_F (VFirmwareLoadTest, PlainImageLoadsWholeOrSaysWhyNot)
{
    const auto folder = configRoot().getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto missing = configRoot().getChildFile ("missing.img").getFullPathName();

    // Must exist before the loads below, as it collects the errors they log.
    VLogCapture log;
    struct Case
    {
        juce::String path;
        juce::String error;
    };
    // The first three rows cannot be opened as files and give message 450 followed by the path,
    // which is blank for the empty path. An existing file of zero bytes gets message 211 without a
    // path.
    const Case failures[] = {
        {missing, VUtility::VgetMessageText (450) + missing},
        {folder.getFullPathName(), VUtility::VgetMessageText (450) + folder.getFullPathName()},
        {"", VUtility::VgetMessageText (450)},
        {save ({}, "empty.img"), VUtility::VgetMessageText (211)},
    };
    for (const auto& c : failures)
    {
        VPeloraFirmware::Ptr firmware (new VPeloraFirmware());
        juce::String error;
        EXPECT_FALSE (firmware->VloadFirmwareFile (1, c.path, error)) << c.path;
        EXPECT_EQ (error, c.error) << c.path;
        EXPECT_EQ (firmware->VgetImageSize(), 0);
        EXPECT_EQ (firmware->VgetFirmwareType(), 0);
    }
    // Of the four failures just the empty file is logged, with its bare name and not the full
    // path.
    EXPECT_EQ (log.errors(), juce::StringArray ("VPeloraFirmware::VloadFirmwareFile: invalid firmware size for file:empty.img"));

    VPeloraFirmware firmware;
    juce::String error;
    ASSERT_TRUE (firmware.VloadFirmwareFile (3, saveText ("payload612000", "ok.img"), error));
    EXPECT_EQ (firmware.VgetFirmwareType(), 3);
    // All 13 bytes are kept: the six trailer digits stay part of the image and are not cut off
    // after loading.
    EXPECT_EQ (firmware.VgetImage(), juce::MemoryBlock ("payload612000", 13));

    // A failed reload keeps the image already loaded.
    EXPECT_FALSE (firmware.VloadFirmwareFile (1, missing, error));
    EXPECT_EQ (firmware.VgetImageSize(), 13);
    EXPECT_EQ (firmware.VgetFirmwareType(), 3);
}

// The last six characters of a plain image are its trailer: four hex digits of boot ID, then two
// of kind. "abc612000" thus reads as boot ID 0x6120 and kind 00.
TEST_F (VFirmwareLoadTest, PlainTrailerNamesBootIDAndKind)
{
    struct Case
    {
        juce::MemoryBlock image;
        uint16_t bootID;
        bool accepted;
        juce::String found;
    };
    // In "abcx6-1200" the trailer is "6-1200"; its first four characters "6-12" lose the dash and
    // give 0x612. A zero byte ends the digits, so "61", zero, "0" gives 0x61. That literal is
    // split in two because "\0000" would be read as an octal escape that swallows two of the
    // digits. Fewer than six characters yield no boot ID, hence "0x->6120".
    const Case cases[] = {
        {juce::MemoryBlock ("abc612000", 9), 0x6120, true, {}},
        {juce::MemoryBlock ("612000", 6), 0x6120, true, {}},
        {juce::MemoryBlock ("5a3F2200", 8), 0x3f22, true, {}},
        {juce::MemoryBlock ("abc612001", 9), 0x6120, false, "0x01->0"},
        {juce::MemoryBlock ("abc612100", 9), 0x6120, false, "0x6121->6120"},
        {juce::MemoryBlock ("abcx6-1200", 10), 0x0612, true, {}}, // non-hex characters are skipped
        {juce::MemoryBlock ("abc61\0" "000", 9), 0x6120, false, "0x61->6120"},
        {juce::MemoryBlock ("61200", 5), 0x6120, false, "0x->6120"},
        {juce::MemoryBlock(), 0x6120, false, "0x->6120"},
    };
    for (const auto& c : cases)
    {
        VPeloraFirmware firmware;
        juce::String error;
        // An empty image cannot be loaded, as the loader refuses empty files, so that row skips
        // the load and checks a new object with no image.
        ASSERT_TRUE (c.image.isEmpty() || firmware.VloadFirmwareFile (1, save (c.image), error));
        EXPECT_EQ (firmware.VcheckFirmwareType (c.bootID, 0, error), c.accepted) << c.image.toString();
        if (! c.accepted)
        {
            // The mismatch text shows what was found, then what was asked for. With a matching
            // boot ID it names the kind, as in "0x01->0"; otherwise it names the boot ID.
            EXPECT_EQ (error, VUtility::VgetMessageText (213) + c.found);
        }
    }
}

TEST_F (VFirmwareLoadTest, CPUImageIsCheckedBeforeItCounts)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool loaded;
        juce::String error;
    };
    // The first row is deflated and the second stored, so both zip forms are read. The two length
    // rows carry a matching check value and so fail on length alone: 21 or 23 is stored where 22
    // is right. The last three rows fail without setting an error text, so a caller cannot take an
    // empty error as success.
    const Case cases[] = {
        {"good deflated", zipOf ({{"cpu.bin", block (cpuImage (0x50, 0x21))}}), true, {}},
        {"good stored", zipOf ({{"cpu.bin", block (cpuImage (0x61, 0x24))}}, 0), true, {}},
        {"bad check value", zipOf ({{"cpu.bin", block (cpuImage (0x50, 0x20, 20, 0, true))}}), false, "Invalid CRC32 checksum"},
        {"length one short", zipOf ({{"cpu.bin", block (cpuImage (0x50, 0x20, 20, -1))}}), false, "Detected invalid Marwen DSP fimware file!"},
        {"length one long", zipOf ({{"cpu.bin", block (cpuImage (0x50, 0x20, 20, 1))}}), false, "Detected invalid Marwen DSP fimware file!"},
        {"eight bytes", zipOf ({{"cpu.bin", juce::MemoryBlock (8, true)}}), false, {}},
        {"not a zip", block (cpuImage (0x50, 0x20)), false, {}},
        {"empty file", {}, false, {}},
    };
    for (const auto& c : cases)
    {
        VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
        juce::String error;
        EXPECT_EQ (firmware->VloadFirmwareFile (4, save (c.file), error), c.loaded) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
        if (c.loaded)
        {
            EXPECT_EQ (firmware->VgetImage(), c.file) << "the image keeps the zip as read";
            // 10 header bytes plus 20 of payload: the CPU image is the unpacked entry with its
            // header still in front.
            EXPECT_EQ (firmware->VgetCPUImage().getSize(), 30u);
        }
        else
        {
            // A rejected image must not leave its family behind, or a later type check could work
            // from data that failed its own checks.
            EXPECT_EQ (firmware->VgetImageFamily(), 0);
        }
    }

    const auto missing = configRoot().getChildFile ("none.zip").getFullPathName();
    VMarwenFirmware firmware;
    juce::String error;
    EXPECT_FALSE (firmware.VloadFirmwareFile (4, missing, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (450) + missing);
}

TEST_F (VFirmwareLoadTest, CPUImageFamilyMustSuitTheBootID)
{
    struct Case
    {
        uint8_t family, variant;
        uint16_t bootID;
        bool accepted;
        juce::String found;
    };
    // Family and variant need not equal the boot ID: 0x50 with 0x21 suits 0x5020, and 0x30 with
    // 0x22 suits 0x6024. Membership is still limited, as 0x5022 and 0x6125 are refused. An ID
    // outside these groups, such as 0x1234, passes here on an exact match. In the last row family
    // and variant are each padded to two places with a space, giving " 5 a", while the boot ID is
    // printed unpadded as 42.
    const Case cases[] = {
        {0x50, 0x21, 0x5020, true, {}},
        {0x50, 0x20, 0x5021, true, {}},
        {0x50, 0x22, 0x5020, false, "5022->5020"},
        {0x61, 0x24, 0x6120, true, {}},
        {0x61, 0x20, 0x6124, true, {}},
        {0x61, 0x25, 0x6121, false, "6125->6121"},
        {0x30, 0x22, 0x6024, true, {}},
        {0x60, 0x24, 0x3022, true, {}},
        {0x12, 0x34, 0x1234, true, {}},
        {0x50, 0x20, 0x1234, false, "5020->1234"},
        {0x05, 0x0a, 0x0042, false, " 5 a->42"},
    };
    for (const auto& c : cases)
    {
        VMarwenFirmware firmware;
        juce::String error;
        ASSERT_TRUE (firmware.VloadFirmwareFile (4, save (zipOf ({{"cpu", block (cpuImage (c.family, c.variant))}})), error));
        // Kind 7 is passed and suitable images still pass; the verdict follows family and variant,
        // unlike the plain trailer, whose kind must agree.
        EXPECT_EQ (firmware.VcheckFirmwareType (c.bootID, 7, error), c.accepted) << std::hex << c.bootID;
        EXPECT_EQ (error, c.accepted ? juce::String() : VUtility::VgetMessageText (213) + c.found);
    }
}

TEST_F (VFirmwareLoadTest, PackagesNeedTheirBootIDsEntries)
{
    const auto cpuZip = zipOf ({{"inner.bin", block (cpuImage (0x61, 0x21))}});
    const juce::MemoryBlock mainBoard ("main-board bytes", 16), frontPanel ("front", 5);

    struct Case
    {
        const char* name;
        uint16_t bootID;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
        int message;             // 0: valid
        juce::String suffix;
    };
    // The boot ID decides which entry names are looked for and which may be absent. Names are
    // matched with letter case and from the start of the entry's path, so a folder prefix hides an
    // entry. When CPU and main board are both missing, the CPU is reported, with 451. The main
    // board and front panel bytes here are plain text, so a package passes validation on its entry
    // names without those contents being real firmware.
    const Case cases[] = {
        {"wall-panel IO, all three", 0x6121, {{"zuv_v1.2.zip", cpuZip}, {"zuv_bt_mainboard_v3.vfw", mainBoard}, {"bm83_v9.bin", frontPanel}}, 0, {}},
        {"front panel missing", 0x6121, {{"zuv_v1.2.zip", cpuZip}, {"zuv_bt_mainboard_v3.vfw", mainBoard}}, 475, {}},
        {"optional front panel", 0x6122, {{"zuv_v1.2.zip", cpuZip}, {"zuv_usb_mainboard_v3.vfw", mainBoard}}, 0, {}},
        {"no CPU nor main board", 0x5020, {{"other.txt", mainBoard}}, 451, {}},
        {"main board missing", 0x5021, {{"marwen_unified_v4.zip", cpuZip}}, 452, {}},
        {"letter case differs", 0x5020, {{"Marwen_unified_v4.2.zip", cpuZip}, {"marwen_kt_main_v6.vfw", mainBoard}}, 451, {}},
        {"inside a folder", 0x5020, {{"pkg/marwen_unified_v4.2.zip", cpuZip}, {"marwen_kt_main_v6.vfw", mainBoard}}, 451, {}},
        {"unknown boot ID", 0x6125, {{"zuv_v1.zip", cpuZip}}, 453, "0x6125"},
        {"only a CPU needed", 0x6123, {{"zuv_v7.zip", cpuZip}}, 0, {}},
    };
    for (const auto& c : cases)
    {
        VMarwenFirmware firmware;
        juce::String error;
        EXPECT_EQ (firmware.VvalidateFirmwareFile (c.bootID, save (zipOf (c.entries)), error), c.message == 0) << c.name;
        EXPECT_EQ (error, c.message == 0 ? juce::String() : VUtility::VgetMessageText (c.message) + c.suffix) << c.name;
    }

    VMarwenFirmware firmware;
    juce::String error;
    EXPECT_FALSE (firmware.VvalidateFirmwareFile (0x5020, "", error));
    EXPECT_EQ (error, VUtility::VgetMessageText (450));
}

TEST_F (VFirmwareLoadTest, PackageVersionsAreCutAtTheirExtensions)
{
    const auto cpuZip = zipOf ({{"inner.bin", block (cpuImage (0x50, 0x20))}});
    // Two entries fit the CPU name; the expected 4.2.1 shows that the earlier one in the archive
    // wins, not the higher version.
    const auto path = save (zipOf ({{"readme.txt", {}},
                                    {"marwen_unified_v4.2.1.zip", cpuZip},
                                    {"marwen_unified_v9.zip", cpuZip},
                                    {"marwen_kt_main_v6.0-b.vfw", juce::MemoryBlock (3, true)}}));
    VMarwenFirmware firmware;
    juce::String error;
    ASSERT_TRUE (firmware.VvalidateFirmwareFile (0x5020, path, error)) << error;
    EXPECT_EQ (firmware.VgetCPUVersion(), "4.2.1");
    EXPECT_EQ (firmware.VgetMainBoardVersion(), "6.0-b");
    EXPECT_EQ (firmware.VgetFrontPanelVersion(), "");

    // The version is what follows "_v", up to the known extension. "tovil_v2" has no extension and
    // gives 2, while "tovil_amp_v5.bin.bak" is cut at ".bin" and gives 5. The same object is
    // reused on purpose, so the main board version from the first package has to disappear.
    ASSERT_TRUE (firmware.VvalidateFirmwareFile (0x6124, save (zipOf ({{"tovil_v2", cpuZip}, {"tovil_amp_v5.bin.bak", {}}})), error));
    EXPECT_EQ (firmware.VgetCPUVersion(), "2");
    EXPECT_EQ (firmware.VgetMainBoardVersion(), "") << "a validation clears the versions of the one before";
    EXPECT_EQ (firmware.VgetFrontPanelVersion(), "5");
}

TEST_F (VFirmwareLoadTest, PackageLoadFillsEveryImageExactly)
{
    const auto cpu = cpuImage (0x61, 0x21, 100);
    const auto cpuZip = zipOf ({{"inner.bin", block (cpu)}});
    const juce::MemoryBlock mainBoard ("main-board bytes", 16), frontPanel ("front", 5);
    const auto path = save (zipOf ({{"zuv_v1.2.zip", cpuZip}, {"zuv_bt_mainboard_v3.vfw", mainBoard}, {"bm83_v9.bin", frontPanel}}));

    VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
    juce::String error;
    // Validation has to run first on the same object: it records the component versions, and a
    // package load without them fails.
    ASSERT_TRUE (firmware->VvalidateFirmwareFile (0x6121, path, error));
    ASSERT_TRUE (firmware->VloadFirmwarePackage (0x6121, 4, 2, path));
    // The two CPU getters differ: VgetImage returns the inner zip as it lay in the package,
    // VgetCPUImage the unpacked bytes with their 10-byte header.
    EXPECT_EQ (firmware->VgetImage(), cpuZip) << "the CPU entry as stored";
    EXPECT_EQ (firmware->VgetCPUImage(), block (cpu));
    EXPECT_EQ (firmware->VgetMainBoardImage(), mainBoard);
    EXPECT_EQ (firmware->VgetFrontPanelImage(), frontPanel);
    EXPECT_EQ (firmware->VgetComponentSelection(), 2);
    EXPECT_EQ (firmware->VgetFirmwareType(), 4);
    EXPECT_TRUE (firmware->VcheckFirmwareType (0x6121, 0, error));

    // The optional front panel of the USB variant may be missing.
    const auto usb = save (zipOf ({{"zuv_v1.2.zip", cpuZip}, {"zuv_usb_mainboard_v3.vfw", mainBoard}}), "usb.zip");
    VMarwenFirmware usbFirmware;
    ASSERT_TRUE (usbFirmware.VvalidateFirmwareFile (0x6122, usb, error));
    ASSERT_TRUE (usbFirmware.VloadFirmwarePackage (0x6122, 4, 1, usb));
    EXPECT_TRUE (usbFirmware.VgetFrontPanelImage().isEmpty());
    EXPECT_EQ (usbFirmware.VgetMainBoardImage(), mainBoard);
}

TEST_F (VFirmwareLoadTest, PackageLoadFailuresStillRecordTheSelection)
{
    const auto good = zipOf ({{"inner.bin", block (cpuImage (0x50, 0x20))}});
    const auto broken = zipOf ({{"inner.bin", block (cpuImage (0x50, 0x20, 20, 0, true))}});
    struct Case
    {
        const char* name;
        uint16_t bootID;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
        bool validateFirst;
    };
    // The broken and the empty CPU entries pass validation, which goes by names, and fail once the
    // load unpacks them. The other two rows skip validation: one to leave the versions empty, the
    // other because validation itself refuses an unknown boot ID.
    const Case cases[] = {
        {"not validated: versions empty", 0x5020, {{"marwen_unified_v4.zip", good}, {"marwen_kt_main_v6.vfw", good}}, false},
        {"broken CPU image", 0x5020, {{"marwen_unified_v4.zip", broken}, {"marwen_kt_main_v6.vfw", good}}, true},
        {"empty CPU entry", 0x5020, {{"marwen_unified_v4.zip", {}}, {"marwen_kt_main_v6.vfw", good}}, true},
        {"unknown boot ID", 0x7777, {{"marwen_unified_v4.zip", good}}, false},
    };
    for (const auto& c : cases)
    {
        const auto path = save (zipOf (c.entries));
        VMarwenFirmware firmware;
        juce::String error;
        if (c.validateFirst)
        {
            ASSERT_TRUE (firmware.VvalidateFirmwareFile (c.bootID, path, error)) << c.name;
        }
        EXPECT_FALSE (firmware.VloadFirmwarePackage (c.bootID, 4, 3, path)) << c.name;
        // The selection is stored even though the load fails, so it cannot be taken as a sign that
        // an image is present.
        EXPECT_EQ (firmware.VgetComponentSelection(), 3) << c.name;
        EXPECT_TRUE (firmware.VgetImage().isEmpty()) << c.name;
    }

    VMarwenFirmware firmware;
    EXPECT_FALSE (firmware.VloadFirmwarePackage (0x5020, 4, 3, ""));
    // 1 is the value a new object starts with; an empty path makes the load return before it
    // stores the 3.
    EXPECT_EQ (firmware.VgetComponentSelection(), 1) << "nothing recorded without a file";
}

TEST_F (VFirmwareLoadTest, RawAndIOCardFilesAreReadWhole)
{
    const juce::MemoryBlock bytes ("io card image", 13);
    const auto path = save (bytes, "io.bin");
    const auto missing = configRoot().getChildFile ("none.bin").getFullPathName();

    VMarwenFirmware firmware;
    juce::String error;
    ASSERT_TRUE (firmware.VreadRawFirmwareFile (7, path, 7, error));
    EXPECT_EQ (firmware.VgetImage(), bytes);
    EXPECT_EQ (firmware.VgetComponentSelection(), 7);
    // Both failures come after a successful read on the same object, so the image check below
    // proves that the old bytes survive. A missing file and an empty one have different error
    // texts.
    EXPECT_FALSE (firmware.VreadRawFirmwareFile (0, missing, 0, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (450) + missing);
    EXPECT_FALSE (firmware.VreadRawFirmwareFile (0, save ({}, "empty.bin"), 0, error));
    EXPECT_EQ (error, "Cannot read fimware file!");
    EXPECT_EQ (firmware.VgetImage(), bytes) << "a failed read keeps the image";

    ASSERT_TRUE (firmware.VloadIOCardFirmwareFile (3, path));
    EXPECT_EQ (firmware.VgetIOCardImage(), bytes);
    EXPECT_EQ (firmware.VgetComponentSelection(), 3);
    // A folder cannot be read as a file. The selection stays at 3 and does not become 0, unlike a
    // failed package load, which does store its selection.
    EXPECT_FALSE (firmware.VloadIOCardFirmwareFile (0, configRoot().getFullPathName()));
    EXPECT_EQ (firmware.VgetComponentSelection(), 3);
}

TEST (VFirmwareVersionRulesTest, ComponentUpgradesNeedRecentFirmwareAndMainBoard)
{
    struct Case
    {
        uint16_t bootID;
        const char* version;
        bool accepted;
    };
    // The minimum depends on the boot ID: 6.0 is enough for 0x5020 and 4.1 for 0x5021, while
    // 0x6120 is refused even with 9.9.
    const Case mainBoard[] = {
        {0x5020, "6.0", true}, {0x5020, "5.9", false}, {0x5020, "6.1.2", true},
        {0x5021, "4.1", true}, {0x5021, "4.0.9", false}, {0x6120, "9.9", false},
    };
    for (const auto& c : mainBoard)
        EXPECT_EQ (VUtility::VcompareMainBoardVersion (c.bootID, c.version), c.accepted) << c.version;

    EXPECT_TRUE (VUtility::VisComponentUpgradeSupported ("4.1.0"));
    EXPECT_TRUE (VUtility::VisComponentUpgradeSupported ("4.10"));
    // The parts are weighed from the left, so a last part of 99 does not make up for a minor
    // number of 0. An empty version counts as unsupported.
    EXPECT_FALSE (VUtility::VisComponentUpgradeSupported ("4.0.99"));
    EXPECT_FALSE (VUtility::VisComponentUpgradeSupported (""));
}

//==============================================================================
namespace
{
/** A recovery file: check value, boot ID, then the body. */
Bytes recoveryFile (const Bytes& body, uint8_t high = 0x50, uint8_t low = 0x21)
{
    Bytes bytes (6);
    bytes[4] = high;
    bytes[5] = low;
    bytes.insert (bytes.end(), body.begin(), body.end());
    // Filled in last, because the check value covers the boot ID and the body but not its own four
    // bytes.
    putBigEndian (bytes, 0, crcOf (bytes, 4));
    return bytes;
}

/** A multi-block body: L1, block 1, the 32 MiB block 2, L2, then whatever follows. */
Bytes multiBlockBody (uint32_t length1, const Bytes& afterL2, uint32_t length2)
{
    Bytes body;
    appendBigEndian (body, length1);
    // Blocks 1 and 2 are appended in one step with the same filler byte. Block 2 has a fixed size
    // and therefore no length field of its own.
    body.resize (body.size() + length1 + VMarwenRecoveryFirmware::secondBlockSize, 0x5a);
    // Written as given and not derived from afterL2, so a case can announce more bytes than
    // follow.
    appendBigEndian (body, length2);
    body.insert (body.end(), afterL2.begin(), afterL2.end());
    return body;
}
} // namespace

TEST_F (VFirmwareLoadTest, RecoveryFileLengthsAreCheckedAgainstTheFile)
{
    // Each file is built when its case runs: several 32 MiB files at once would
    // weigh on the sanitizer build.
    struct Case
    {
        const char* name;
        std::function<Bytes()> file;
        int loadType;
        bool loaded;
        size_t sizes[4];
    };
    // Reads as block 3 (1, 2, 3), a four-byte length of 5, then block 4 (9, 8, 7, 6, 5). The 3
    // that announces block 3 is L2, which multiBlockBody writes in front.
    const Bytes afterL2 = {1, 2, 3, 0, 0, 0, 5, 9, 8, 7, 6, 5};
    // The whole body as one block: L1, 4 bytes of block 1, block 2, L2 and the 12 bytes above,
    // 33554456 in all.
    const size_t fullSize = 4 + 4 + 0x2000000 + 4 + afterL2.size();

    // Load type 5 takes everything after the six header bytes as block 1; type 4 splits it. A file
    // may stop after L2 and still load with blocks 3 and 4 empty, but a cut L2 fails. If block 4
    // is shorter than its length field says, it is dropped and block 3 kept. An L1 of 0xFFFFFFF0
    // would wrap a 32-bit sum once 16 is added, so that row guards the bounds check. The last file
    // has 9 bytes, one too few for header and L1.
    const Case cases[] = {
        {"five bytes", [] { return Bytes (5, 1); }, 5, false, {}},
        {"header only", [] { return recoveryFile ({}); }, 5, true, {0, 0, 0, 0}},
        {"single body", [] { return recoveryFile ({1, 2, 3}); }, 5, true, {3, 0, 0, 0}},
        {"multi-block", [&] { return recoveryFile (multiBlockBody (4, afterL2, 3)); }, 4, true, {4, 0x2000000, 3, 5}},
        {"multi-block read as one", [&] { return recoveryFile (multiBlockBody (4, afterL2, 3)); }, 5, true, {fullSize, 0, 0, 0}},
        {"ends right after L2", [] { return recoveryFile (multiBlockBody (4, {}, 3)); }, 4, true, {4, 0x2000000, 0, 0}},
        {"L2 field one byte short", [] { auto body = multiBlockBody (4, {}, 3); body.pop_back(); return recoveryFile (body); }, 4, false, {0, 0, 0, 0}},
        {"block 4 not whole", [] { return recoveryFile (multiBlockBody (0, {1, 2, 3, 0, 0, 0, 5, 9}, 3)); }, 4, true, {0, 0x2000000, 3, 0}},
        {"L1 near 4 GiB", [] { Bytes body; appendBigEndian (body, 0xFFFFFFF0u); body.resize (64, 0); return recoveryFile (body); }, 4, false, {0, 0, 0, 0}},
        {"under ten bytes", [] { return recoveryFile ({0, 0, 0}); }, 4, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (3));
        EXPECT_EQ (firmware->VgetFirmwareType(), 4);
        EXPECT_EQ (firmware->VloadRecoveryFile (c.loadType, save (block (c.file()), "recovery.bin")), c.loaded) << c.name;
        // Sizes are checked after failed loads too: blocks must read as empty then, even where
        // part of the file could be parsed.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (firmware->VgetImageSize (i), c.sizes[i]) << c.name << " block " << i + 1;
        if (c.loaded)
        {
            EXPECT_EQ (firmware->VgetBootIDHighByte(), 0x50);
            EXPECT_EQ (firmware->VgetBootIDLowByte(), 0x21);
        }
    }

    // A failed load leaves nothing of the one before it to send.
    VMarwenRecoveryFirmware reused (3);
    ASSERT_TRUE (reused.VloadRecoveryFile (5, save (block (recoveryFile ({1, 2, 3})), "first.vfw")));
    EXPECT_FALSE (reused.VloadRecoveryFile (5, save (block (Bytes (5, 1)), "short.vfw")));
    EXPECT_EQ (reused.VgetImageSize (0), 0u);

    // The multi-block form is only read for the network recovery kind.
    VMarwenRecoveryFirmware usb (9);
    ASSERT_TRUE (usb.VloadRecoveryFile (4, save (block (recoveryFile (multiBlockBody (4, afterL2, 3))), "usb.bin")));
    // Built with 9 instead of 3, the object treats load type 4 like a single body, so the length
    // fields count as data.
    EXPECT_EQ (usb.VgetImageSize (0), fullSize);
    EXPECT_FALSE (usb.VloadRecoveryFile (4, ""));
    EXPECT_FALSE (usb.VloadRecoveryFile (4, configRoot().getFullPathName()));
}

TEST_F (VFirmwareLoadTest, FirstLineNetworkRecoveryZipsBlocksThreeAndFour)
{
    const auto path = save (block (recoveryFile (multiBlockBody (2, {1, 2, 3, 0, 0, 0, 5, 9, 8, 7, 6, 5}, 3))));
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    // An older file is planted under the output name so that the comparison below fails if
    // preparing appends to it or leaves it in place.
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("recovery.vfw"), "stale"));

    VMarwenRecoveryFirmware firmware (3);
    ASSERT_TRUE (firmware.VloadRecoveryFile (4, path));
    ASSERT_TRUE (firmware.VprepareMarwenNetworkRecoveryBuffer());

    juce::MemoryBlock vfw;
    ASSERT_TRUE (folder.getChildFile ("recovery.vfw").loadFileAsData (vfw));
    // Blocks 1 and 2 are left out. The leading 16 counts what follows it: 4 bytes of L2, 3 of
    // block 3, 4 of the next length and 5 of block 4. The check value then goes in front and
    // covers these 20 bytes.
    const Bytes expectedBody = {0, 0, 0, 16, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 5, 9, 8, 7, 6, 5};
    Bytes expected (4);
    expected.insert (expected.end(), expectedBody.begin(), expectedBody.end());
    putBigEndian (expected, 0, crcOf (expected, 4));
    EXPECT_EQ (vfw, block (expected));

    const auto zip = folder.getChildFile ("recovery.zip");
    juce::ZipFile archive (zip);
    ASSERT_EQ (archive.getNumEntries(), 1);
    EXPECT_EQ (archive.getEntry (0)->filename, "recovery.vfw");
    EXPECT_FALSE (archive.getEntry (0)->isSymbolicLink);
    std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (0));
    juce::MemoryBlock unzipped;
    entry->readIntoMemoryBlock (unzipped);
    EXPECT_EQ (unzipped, vfw);

    juce::MemoryBlock zipBytes;
    ASSERT_TRUE (zip.loadFileAsData (zipBytes));
    // What is kept for sending is the archive itself, byte for byte as on disk, not the
    // recovery.vfw inside it.
    EXPECT_EQ (firmware.VgetImage(), zipBytes);
}

TEST_F (VFirmwareLoadTest, NetworkRecoveriesRefuseEmptyBlocks)
{
    VLogCapture log;
    VMarwenRecoveryFirmware firstLine (3);
    // The load succeeds because the file may end after L2, but blocks 3 and 4 are empty. Preparing
    // must refuse by itself and not rely on the load's result, and it must do so before an archive
    // is written.
    ASSERT_TRUE (firstLine.VloadRecoveryFile (4, save (block (recoveryFile (multiBlockBody (4, {}, 3))))));
    EXPECT_FALSE (firstLine.VprepareMarwenNetworkRecoveryBuffer());
    EXPECT_TRUE (firstLine.VgetImage().isEmpty());
    EXPECT_FALSE (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("recovery.zip").exists());

    VMarwenRecoveryFirmware wallPanel (3);
    ASSERT_TRUE (wallPanel.VloadRecoveryFile (5, save (block (recoveryFile ({})), "empty.vfw")));
    EXPECT_FALSE (wallPanel.VprepareDezudNetworkRecoveryBuffer());
    // Compared before the successful run below; the two refusals are the only errors expected up
    // to this point, in call order.
    EXPECT_EQ (log.errors(), juce::StringArray ({"VMarwenRecoveryFirmware::VprepareMarwenNetworkRecoveryBuffer: Invalid data buffer",
                                                 "VMarwenRecoveryFirmware::VprepareDezudNetworkRecoveryBuffer: Invalid data buffer"}));

    ASSERT_TRUE (wallPanel.VloadRecoveryFile (5, save (block (recoveryFile ({7, 8, 9})), "panel.vfw")));
    ASSERT_TRUE (wallPanel.VprepareDezudNetworkRecoveryBuffer());
    EXPECT_EQ (wallPanel.VgetImage(), block ({7, 8, 9}));
    // Preparing uses up the loaded block, so a second preparation needs a new load first; an empty
    // block 1 is refused, as shown above.
    EXPECT_EQ (wallPanel.VgetImageSize (0), 0u) << "block 1 moves into the image";
}
