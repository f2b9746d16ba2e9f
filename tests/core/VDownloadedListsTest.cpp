/*
 * Checks how two downloaded XML lists, firmware and DSP design templates, are read from the
 * application data folder, and separately that a fixed time zone table is consistent. The list
 * tests write a small XML file and any cached files beside it, call the static loader, then query
 * the static class for what was kept. Entries whose file locations would lead out of the cache
 * folder must be dropped without failing the load. Both lists are static state, so they are
 * cleared after each test. The time zone test needs no folder and runs without the fixture.
 */
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"
#include "core/VTimeZoneTable.h"

#include <gtest/gtest.h>

class VDownloadedListsTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
        // Read only after the folders are prepared; the tests build their paths from it.
        data = VSystemSettings::get().VgetApplicationDataFolder();
    }
    void TearDown() override
    {
        // The lists are static and outlive the fixture object, so without this, entries from one
        // test would still be there in the next.
        VDeviceFirmwareInfo::Vclear();
        VDSPDesignInfo::Vclear();
        VTempDataFolder::TearDown();
    }
    juce::File data;
};

TEST_F (VDownloadedListsTest, FirmwareListByBootID)
{
    // Written before the load, so the first entry is found as downloaded; b.vfw is left out on
    // purpose and must be reported as not downloaded.
    VTestFiles::VwriteText (data.getChildFile ("FirmwareCache/a.vfw"), "fw");
    // BOOT_ID is hexadecimal with or without the prefix: "0x2020" and "2020" both end up under
    // 0x2020. The entry whose FW_FILE climbs out with "../../" must vanish, leaving 0x10 unknown.
    VTestFiles::VwriteText (data.getChildFile ("FirmwareVersion.xml"), "<FIRMWARE_LIST FIRMWARE_FILE_VERSION=\"12\">"
        "<FIRMWARE NAME=\"Amp\" BOOT_ID=\"0x2020\" FW_VERSION=\"1.0\" FW_FILE=\"a.vfw\" FW_URL=\"u\" FW_DESC_NAME=\"n1\" UNZIP=\"TRUE\"/>"
        "<FIRMWARE NAME=\"Amp\" BOOT_ID=\"2020\" FW_VERSION=\"1.1\" FW_FILE=\"b.vfw\"/>"
        "<FIRMWARE NAME=\"Evil\" BOOT_ID=\"0x10\" FW_VERSION=\"9\" FW_FILE=\"../../Settings.xml\"/>"
        "<FIRMWARE NAME=\"Dsp\" BOOT_ID=\"0x4001\" FW_VERSION=\"2.0\" FW_FILE=\"c.img\"/>"
        "<FW_DESC NAME=\"n1\">Fixes.</FW_DESC>"
        "</FIRMWARE_LIST>");
    ASSERT_TRUE (VDeviceFirmwareInfo::VloadFirmwareListFromFile());
    EXPECT_EQ (VDeviceFirmwareInfo::VgetVersion(), "12");
    // Two entries share 0x2020, yet the ID is listed once.
    EXPECT_EQ (VDeviceFirmwareInfo::VgetBootIDs(), juce::Array<uint16_t> ({ 0x2020, 0x4001 }));
    auto* amp = VDeviceFirmwareInfo::VgetFirmwareByBootID (0x2020);
    ASSERT_NE (amp, nullptr);
    ASSERT_EQ (amp->size(), 2);
    EXPECT_TRUE ((*amp)[0]->downloaded);
    EXPECT_TRUE ((*amp)[0]->unzip);
    EXPECT_FALSE ((*amp)[1]->downloaded);
    EXPECT_EQ ((*amp)[1]->localFile, data.getChildFile ("FirmwareCache").getChildFile ("b.vfw"));
    EXPECT_EQ (VDeviceFirmwareInfo::VgetFirmwareByBootID (0x10), nullptr);
    EXPECT_EQ (VDeviceFirmwareInfo::VgetVersionDescription ("n1"), "Fixes.");

    // A failed load also empties what an earlier load had filled, version included, so no stale
    // list stays behind.
    data.getChildFile ("FirmwareVersion.xml").deleteFile();
    EXPECT_FALSE (VDeviceFirmwareInfo::VloadFirmwareListFromFile());
    EXPECT_TRUE (VDeviceFirmwareInfo::VgetBootIDs().isEmpty());
    EXPECT_EQ (VDeviceFirmwareInfo::VgetVersion(), "");
}

TEST_F (VDownloadedListsTest, DesignTemplatesByModel)
{
    // Models are stored in parentheses, which mark where a name ends; the entry with an absolute
    // design path must be dropped.
    VTestFiles::VwriteText (data.getChildFile ("DSPTemplateList.xml"), "<DESIGN_LIST DESIGN_TEMPLATE_VERSION=\"3\">"
        "<DESIGN NAME=\"Room\" DESC=\"d\" SUPPORTED_MODEL=\"(M-8)(M-16)\" DESIGN_CACHE_LOCATION=\"room.zip\" IMAGE_CACHE_LOCATION=\"room.png\"/>"
        "<DESIGN NAME=\"Hall\" SUPPORTED_MODEL=\"(M-16X)\" DESIGN_CACHE_LOCATION=\"hall.zip\" IMAGE_CACHE_LOCATION=\"hall.png\"/>"
        "<DESIGN NAME=\"Evil\" SUPPORTED_MODEL=\"(M-8)\" DESIGN_CACHE_LOCATION=\"/etc/x\" IMAGE_CACHE_LOCATION=\"e.png\"/>"
        "</DESIGN_LIST>");
    VTestFiles::VwriteText (data.getChildFile ("DSPDesignTemplate/room.zip"), "z");
    VTestFiles::VwriteText (data.getChildFile ("DSPDesignTemplate/room.png"), "not an image");
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
    EXPECT_EQ (VDSPDesignInfo::VgetVersion(), "3");
    EXPECT_TRUE (VDSPDesignInfo::VhasDesignForModel ("M-16"));
    // "M-1" is a part of "(M-16)", so a plain text search would wrongly find it; only a whole name
    // matches.
    EXPECT_FALSE (VDSPDesignInfo::VhasDesignForModel ("M-1"));

    juce::Array<VDSPDesignTemplate*> forModel, all;
    VDSPDesignInfo::VgetDesignsForModel ("M-8", forModel);
    // An empty model asks for every design: Room and Hall, in file order.
    VDSPDesignInfo::VgetDesignsForModel ("", all);
    ASSERT_EQ (forModel.size(), 1);
    EXPECT_EQ (forModel[0]->name, "Room");
    EXPECT_TRUE (forModel[0]->downloaded);
    EXPECT_EQ (all.size(), 2);
    EXPECT_FALSE (all[1]->downloaded);
    forModel[0]->VloadImage(); // unreadable picture: falls back, never throws

    // A preview cut short in the download is refused, not run through the decoder.
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    // The PNG signature (8 bytes) and header chunk (25) fill the first 33 bytes, so a 45-byte cut
    // still states the width 40 but lacks the complete picture data.
    ASSERT_TRUE (VTestFiles::Vwrite (data.getChildFile ("DSPDesignTemplate/room.png"), png.getData(), 45));
    forModel[0]->VloadImage();
    EXPECT_NE (forModel[0]->previewImage.getWidth(), 40);
    ASSERT_TRUE (VTestFiles::Vwrite (data.getChildFile ("DSPDesignTemplate/room.png"), png.getData(), png.getDataSize()));
    // The same object loads the completed file, so an earlier refusal does not stick.
    forModel[0]->VloadImage();
    EXPECT_EQ (forModel[0]->previewImage.getWidth(), 40);
}

TEST_F (VDownloadedListsTest, DesignCacheLocationsStayInsideTheTemplateFolder)
{
    struct Case { const char* location; bool kept; };
    // Kept locations are relative with plain names between single slashes. Refused are parent
    // steps, absolute and home paths, empty or dot parts, backslashes and a trailing slash.
    const Case cases[] = {
        { "T1/design.xml", true }, { "plain.zip", true }, { "a/b/c.xml", true },
        { "../x", false }, { "T1/../../x", false }, { "/etc/x", false }, { "~/x", false },
        { "a//b", false }, { "a/./b", false }, { "a\\b", false }, { "T1/", false },
    };
    for (const auto& c : cases)
    {
        // The location is tried as the design path of A and as the image path of B, each beside a
        // good partner. If only one attribute were checked, the count would be 1 instead of 2 or
        // 0.
        VTestFiles::VwriteText (data.getChildFile ("DSPTemplateList.xml"), juce::String ("<DESIGN_LIST><DESIGN NAME=\"A\" SUPPORTED_MODEL=\"(M)\" DESIGN_CACHE_LOCATION=\"") + c.location
            + "\" IMAGE_CACHE_LOCATION=\"a.png\"/><DESIGN NAME=\"B\" SUPPORTED_MODEL=\"(M)\" DESIGN_CACHE_LOCATION=\"b.xml\" IMAGE_CACHE_LOCATION=\""
            + c.location + "\"/></DESIGN_LIST>");
        ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile()) << c.location;
        juce::Array<VDSPDesignTemplate*> all;
        VDSPDesignInfo::VgetDesignsForModel ("M", all);
        EXPECT_EQ (all.size(), c.kept ? 2 : 0) << c.location;
        for (auto* t : all)
            EXPECT_TRUE (t->designCacheFile.isAChildOf (VSystemSettings::get().VgetDesignTemplateFolder())) << c.location;
    }
}

TEST_F (VDownloadedListsTest, SharedDesignEntriesOutliveAReload)
{
    auto list = data.getChildFile ("DSPTemplateList.xml");
    VTestFiles::VwriteText (list, "<DESIGN_LIST><DESIGN NAME=\"Room\" SUPPORTED_MODEL=\"(M)\" DESIGN_CACHE_LOCATION=\"r.xml\"/></DESIGN_LIST>");
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
    std::vector<std::shared_ptr<VDSPDesignTemplate>> held;
    // This overload shares ownership, which is what keeps the entry alive through the reload
    // below.
    VDSPDesignInfo::VgetDesignsForModel ("M", held);
    ASSERT_EQ (held.size(), 1u);

    VTestFiles::VwriteText (list, "<DESIGN_LIST><DESIGN NAME=\"Hall\" SUPPORTED_MODEL=\"(M)\" DESIGN_CACHE_LOCATION=\"h.xml\"/></DESIGN_LIST>");
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
    EXPECT_EQ (held[0]->name, "Room");   // still readable after the list moved on
    std::vector<std::shared_ptr<VDSPDesignTemplate>> fresh;
    VDSPDesignInfo::VgetDesignsForModel ("M", fresh);
    ASSERT_EQ (fresh.size(), 1u);
    EXPECT_EQ (fresh[0]->name, "Hall");
}

TEST (VTimeZoneTableTest, FixedEntriesAndOrder)
{
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (0).displayName, "Custom TimeZone");
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (0).rule, "");
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (1).rule, "IDWL+12:00:00");
    const int alaska = VTimeZoneTable::VfindByDisplayName ("(UTC-09:00) Alaska");
    // Index 0 is the custom entry, so a zone that was found lies above it.
    ASSERT_GT (alaska, 0);
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (alaska).daylightFlag, "true");
    // The rule's sign is the reverse of the displayed one: UTC-09:00 is written +09:00:00, counted
    // westwards as in POSIX.
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (alaska).rule, "AKST+09:00:00AKDT+08:00:00");
    EXPECT_STREQ (VTimeZoneTable::VgetEntry (VTimeZoneTable::VfindByDisplayName ("(UTC-10:00) Hawaii")).rule, "HAST+10:00:00");

    // eastwards order, every entry filled, exactly one "custom" flag, flags match rules
    int previous = -12 * 60, custom = 0;
    // Starts at 1 because entry 0 has no "(UTC" name and an empty rule.
    for (int i = 1; i < VTimeZoneTable::numEntries; ++i)
    {
        const auto& e = VTimeZoneTable::VgetEntry (i);
        const juce::String name (e.displayName), flag (e.daylightFlag), rule (e.rule);
        ASSERT_TRUE (name.startsWith ("(UTC")) << i;
        const auto offsetText = name.fromFirstOccurrenceOf ("UTC", false, false).upToFirstOccurrenceOf (")", false, false);
        // "-09:00" gives 9 * 60 + 0, negated to -540; a bare "(UTC)" gives 0. The sign covers the
        // whole sum, so "-03:30" would be -210, not -150.
        const int minutes = offsetText.isEmpty() ? 0 : (offsetText.substring (1, 3).getIntValue() * 60 + offsetText.substring (4, 6).getIntValue()) * (offsetText[0] == '-' ? -1 : 1);
        // Equal offsets are allowed, as several zones may share one.
        EXPECT_GE (minutes, previous) << name;
        previous = minutes;
        // Each offset has one sign: "HAST+10:00:00" leaves "+", a single offset, while
        // "AKST+09:00:00AKDT+08:00:00" leaves "++", standard and daylight time.
        const int offsets = rule.retainCharacters ("+-").length();
        EXPECT_EQ (offsets, flag == "none" ? 1 : 2) << name;
        custom += flag == "custom" ? 1 : 0;
    }
    EXPECT_EQ (custom, 1);
}
