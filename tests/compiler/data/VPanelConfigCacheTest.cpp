// The panel configurations a second-line panel device compiles, and the cache files
// of panels, mini panels and compiled schematics in the data folder.
#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "support/VTestFiles.h"
#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VBorelineWebFileListConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VChecksum.h"
#include "core/VSystemSettings.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The two 32-bit halves differ, so swapping or dropping one when the ID is put together would
// change the file name.
constexpr uint64_t cachedDevice = 0x1122334455667788ull;

juce::File panelCacheFile (const juce::String& suffix)
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (cachedDevice) + suffix);
}

int fileModeOf (const juce::File& file)
{
    struct stat info {};
    // The mask keeps the nine permission bits. A failed stat gives -1, which cannot equal an
    // expected mode such as 0600.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

/** A mini configuration whose area holds a counting pattern up to `size`. */
VBorelineMiniPanelConfig::Ptr patternedMiniConfig (int32_t size)
{
    VBorelineMiniPanelConfig::Ptr config (new VBorelineMiniPanelConfig());
    config->VsetDeviceID ((uint32_t) (cachedDevice >> 32), (uint32_t) cachedDevice);
    // The bytes go straight into the area, which does not count them, so VsetDataSize has to
    // follow. The pattern wraps at 256: index 1 holds 7 and index 37 holds 259 - 256 = 3.
    for (int32_t i = 0; i < size; ++i)
        config->VgetDataArea()[i] = (uint8_t) (i * 7);
    config->VsetDataSize (size);
    return config;
}
} // namespace

// Adds a log capture to the data folder fixture. The capture lives from the end of the base set-up
// to the start of the base tear-down, so tests can check the messages logged in between.
class VPanelConfigCacheTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the capture exists only while the base
        // fixture is in place.
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        VTempDataFolder::TearDown();
    }

    std::unique_ptr<VLogCapture> log;
};

TEST_F (VPanelConfigCacheTest, AMiniConfigurationIsHashedAndCachedInWholeKilobytes)
{
    struct Case
    {
        int32_t dataSize, cachedBytes;
    };
    // Sizes are rounded up to the next multiple of 1024: 1 becomes 1024 and 1025 becomes 2048,
    // while exact multiples and 0 stay as they are. 15360 is the full area, where there is no room
    // left to round up.
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1024 }, Case { 1024, 1024 }, Case { 1025, 2048 }, Case { 15360, 15360 } })
    {
        SCOPED_TRACE (c.dataSize);
        auto config = patternedMiniConfig (c.dataSize);
        // The filling up to the boundary is part of what is hashed and cached.
        EXPECT_EQ (config->VgenerateHash(), VUtility::VgetMD5HexString (config->VgetDataArea(), (size_t) c.cachedBytes));
        // Starting from -1 proves that VgetData sets the size even when the answer is 0.
        int32_t size = -1;
        EXPECT_EQ (config->VgetData (size), config->VgetDataArea());
        EXPECT_EQ (size, c.cachedBytes);

        ASSERT_TRUE (config->VwriteToCacheFile());
        juce::MemoryBlock cached;
        ASSERT_TRUE (panelCacheFile ("_MiniPanel.dat").loadFileAsData (cached));
        ASSERT_EQ ((int32_t) cached.getSize(), c.cachedBytes);
        // An empty file may load as a null pointer, which memcmp must not be given, so the size 0
        // case is settled before the call.
        EXPECT_TRUE (c.cachedBytes == 0 || std::memcmp (cached.getData(), config->VgetDataArea(), cached.getSize()) == 0);

        // Read back, it is recognised by the same hash.
        VBorelineMiniPanelConfig::Ptr loaded (new VBorelineMiniPanelConfig());
        loaded->VsetDeviceID (cachedDevice);
        ASSERT_TRUE (loaded->VloadFromCacheFile());
        // The file does not record the size before rounding, so a configuration of 1 byte comes
        // back as 1024. The hash still agrees, since it already covered the filling.
        EXPECT_EQ (loaded->VgetDataSize(), c.cachedBytes);
        EXPECT_EQ (loaded->VgenerateHash(), config->VgetHash());
    }
}

TEST_F (VPanelConfigCacheTest, AMiniCacheFileLongerThanTheAreaIsRefused)
{
    const auto file = panelCacheFile ("_MiniPanel.dat");
    file.getParentDirectory().createDirectory();
    // One byte more than the area of 15360.
    juce::MemoryBlock bytes (15361);
    bytes.fillWith (0x5A);
    ASSERT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize()));

    // The configuration starts with content so that the refusal can be seen to reset the size and
    // fill count without touching the bytes.
    auto config = patternedMiniConfig (100);
    EXPECT_FALSE (config->VloadFromCacheFile());
    EXPECT_TRUE (log->contains ("VBorelineMiniPanelConfig->VloadFromCacheFile: cache file size too large"));
    EXPECT_EQ (config->VgetDataSize(), 0);
    EXPECT_EQ (config->VgetFillCount(), 0);
    EXPECT_EQ (config->VgetDataArea()[1], 7) << "the area is left as it was";

    // A file of exactly the area loads; a shorter one leaves the bytes after it alone.
    ASSERT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), 15360));
    // 15360 bytes is the largest file accepted; the last index, 15359, shows that it was read to
    // the end.
    EXPECT_TRUE (config->VloadFromCacheFile());
    EXPECT_EQ (config->VgetDataSize(), 15360);
    EXPECT_EQ (config->VgetDataArea()[15359], 0x5A);
    ASSERT_TRUE (VTestFiles::Vwrite (file, "\x01\x02", 2));
    // The earlier load left 0x5A here. A different marker shows whether the short load writes
    // beyond its two bytes.
    config->VgetDataArea()[2] = 0x33;
    EXPECT_TRUE (config->VloadFromCacheFile());
    EXPECT_EQ (config->VgetDataSize(), 2);
    EXPECT_EQ (config->VgetDataArea()[1], 2);
    EXPECT_EQ (config->VgetDataArea()[2], 0x33);
}

TEST_F (VPanelConfigCacheTest, CacheOperationsFailAndNameTheReasonWithoutADeviceOrAWritableFile)
{
    // This one is given a device ID by the helper, while the panel and the schematic get theirs
    // later, so their first writes fail for lack of one.
    auto mini = patternedMiniConfig (10);
    VBorelinePanelConfig::Ptr panel (new VBorelinePanelConfig());
    std::memcpy (panel->VallocateData (4), "<P/>", 4);
    // The secondary buffer is filled so that its "zz" would show in the cache file if it were
    // written too.
    std::memcpy (panel->VallocateSecondaryData (2), "zz", 2);
    VDSPPeloraSchematic::Ptr schematic (new VDSPPeloraSchematic());
    schematic->VsetData ("<S/>", 4);

    // Device ID 0 names no cache file.
    VBorelineMiniPanelConfig::Ptr anonymous (new VBorelineMiniPanelConfig());
    EXPECT_FALSE (anonymous->VwriteToCacheFile());
    EXPECT_FALSE (anonymous->VloadFromCacheFile());
    EXPECT_FALSE (panel->VwriteToCacheFile());
    EXPECT_FALSE (schematic->VwriteToCacheFile());
    for (const char* line : { "VBorelineMiniPanelConfig->VwriteToCacheFile: Cannot read, device ID 0",
                              "VBorelineMiniPanelConfig->VloadFromCacheFile: Cannot load, device ID 0",
                              "VBorelinePanelConfig->VwriteToCacheFile: Cannot read, device ID 0",
                              "VDSPPeloraSchematic->VwriteToCacheFile: Cannot read, device ID 0" })
        EXPECT_TRUE (log->contains (line)) << line;

    // The panel cache holds the main buffer only.
    panel->VsetDeviceID ((uint32_t) (cachedDevice >> 32), (uint32_t) cachedDevice);
    // For a schematic the device ID arrives with the schematic info, not through VsetDeviceID.
    schematic->VsetSchematicInfo (cachedDevice, {}, 1000);
    ASSERT_TRUE (panel->VwriteToCacheFile());
    EXPECT_EQ (panelCacheFile ("_Panel.xml").loadFileAsString(), "<P/>");
    // Panels and schematics may carry passwords: their caches are the owner's alone.
    ASSERT_TRUE (schematic->VwriteToCacheFile());
    for (const char* suffix : { "_Panel.xml", "_Schematic.xml" })
        EXPECT_EQ (fileModeOf (panelCacheFile (suffix)), 0600) << suffix;

    // A missing file, and a cache path that cannot be written.
    EXPECT_FALSE (mini->VloadFromCacheFile());
    EXPECT_TRUE (log->contains ("VBorelineMiniPanelConfig->VloadFromCacheFile: File Not Found" + juce::String (cachedDevice)
                               + "_MiniPanel.dat"));
    for (const char* suffix : { "_MiniPanel.dat", "_Panel.xml", "_Schematic.xml" })
    {
        // Replacing each file with a folder of the same name blocks the write whatever rights the
        // test runs with. Any file from the steps above must go first, or the folder could not be
        // created.
        panelCacheFile (suffix).deleteFile();
        ASSERT_TRUE (panelCacheFile (suffix).createDirectory());
    }
    EXPECT_FALSE (mini->VwriteToCacheFile());
    EXPECT_FALSE (panel->VwriteToCacheFile());
    EXPECT_FALSE (schematic->VwriteToCacheFile());
    EXPECT_TRUE (log->contains ("VBorelinePanelConfig->VwriteToCacheFile: error removing old netlist File:"
                               + juce::String (cachedDevice) + "_Panel.xml"));
}

TEST_F (VPanelConfigCacheTest, TheSchematicCacheLoadsAnEmptyFileAndHashesOnlyItsData)
{
    VDSPPeloraSchematic::Ptr schematic (new VDSPPeloraSchematic());
    schematic->VsetSchematicInfo (cachedDevice, "project", 3);
    schematic->VsetData ("<SCHEMATIC/>", 12);
    // Taken as the reference before anything but the data changes. The name, number, second text
    // and entry list set below must leave it the same.
    const auto hash = schematic->VgenerateHash();

    // What travels beside the data is not part of the hash.
    schematic->VsetSchematicInfo (cachedDevice, "another project", 4);
    schematic->VsetSecondText ("second");
    schematic->VsetEntryList ({ 1, 2, 3 });
    EXPECT_EQ (schematic->VgenerateHash(), hash);

    const auto file = panelCacheFile ("_Schematic.xml");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.create());
    ASSERT_TRUE (file.existsAsFile());
    // An empty file counts as a successful load and replaces the 12 bytes held before with none.
    ASSERT_TRUE (schematic->VloadFromCacheFile());
    EXPECT_EQ (schematic->VgetDataSize(), 0u);

    // A file beyond what the XML reader takes is refused unread (sparse: nothing is written).
    schematic->VsetData ("<S/>", 4);
    // truncate extends the file to 268435457 bytes, one past 256 MiB, without storing them.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (256 * 1024 * 1024 + 1)), 0);
    EXPECT_FALSE (schematic->VloadFromCacheFile());
    // A refused schematic keeps its old data, unlike the mini configuration, whose size drops to
    // 0.
    EXPECT_EQ (schematic->VgetDataSize(), 4u);
}

TEST_F (VPanelConfigCacheTest, PanelImagesAreNumberedFromOneAfterEveryClearAndKeptAsCopies)
{
    VBorelinePanelImageConfig::Ptr images (new VBorelinePanelImageConfig());
    juce::MemoryBlock picture ("abc", 3);
    EXPECT_EQ (images->VaddPanelImage (picture), "PanelImage_1");
    EXPECT_EQ (images->VaddPanelImage (picture), "PanelImage_2") << "the same picture twice is two entries";
    // The names follow the number of images in the list, so clearing it makes the next one
    // "PanelImage_1" again. A name is therefore unique only until the next clear.
    images->VclearPanelImages();
    EXPECT_EQ (images->VgetNumImages(), 0);
    EXPECT_EQ (images->VaddPanelImage (picture), "PanelImage_1");
    EXPECT_EQ (images->VaddPanelImage (juce::MemoryBlock ("de", 2)), "PanelImage_2");

    // The page may change its picture while the list is being sent.
    picture.fillWith (0);
    // Zeroing the caller's block does not reach the stored image, so the list holds its own bytes.
    EXPECT_EQ (images->VgetImage (0), juce::MemoryBlock ("abc", 3));
    // Two images are held, so 2 is the first index past the end. Out-of-range indices give an
    // empty block and not an error.
    EXPECT_TRUE (images->VgetImage (2).isEmpty());
    EXPECT_TRUE (images->VgetImage (-1).isEmpty());
}

TEST_F (VPanelConfigCacheTest, WebFilesAreKeptAsTwoListsOfPairs)
{
    VBorelineWebFileListConfig::Ptr files (new VBorelineWebFileListConfig());
    files->VaddConfigFile ("/tmp/translator.conf", "conf/translator.conf");
    files->VaddWebFile ("style_css", "web/style.css");
    files->VaddWebFile ("main_js", "web/main.js");
    // A pair is joined by its index alone: entry n of the sources belongs to entry n of the device
    // paths. Both lists keep the order in which files were added.
    EXPECT_EQ (files->VgetConfigFilePaths(), juce::StringArray ("/tmp/translator.conf"));
    EXPECT_EQ (files->VgetConfigFileDevicePaths(), juce::StringArray ("conf/translator.conf"));
    EXPECT_EQ (files->VgetWebFileResources(), juce::StringArray ({ "style_css", "main_js" }));
    EXPECT_EQ (files->VgetWebFileDevicePaths(), juce::StringArray ({ "web/style.css", "web/main.js" }));
    files->VclearFileList();
    EXPECT_TRUE (files->VgetConfigFilePaths().isEmpty() && files->VgetWebFileDevicePaths().isEmpty());
}

TEST_F (VPanelConfigCacheTest, RecordsAreAppendedOnlyWhileTheyFitTheArea)
{
    VBorelineMiniPanelConfig config;
    uint8_t record[64];
    std::memset (record, 0x11, sizeof (record));
    int written = 0;
    // 64 divides 15360 exactly, so 240 records fill the area and the 241st is refused, which ends
    // the loop.
    while (config.VappendData (record, 64))
        ++written;
    EXPECT_EQ (written, 15360 / 64);
    EXPECT_TRUE (config.VisFull());
    EXPECT_EQ (config.VgetDataSize(), 15360);
    config.VresetData();
    EXPECT_EQ (config.VgetFillCount(), 0);
    EXPECT_FALSE (config.VisFull());
    // The records were all 0x11, so 0xFF here shows that the reset refills the area as well as
    // setting the counters back.
    EXPECT_EQ (config.VgetDataArea()[0], 0xFF);
}
