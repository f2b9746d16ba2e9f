// The second line's panel devices in a project: the touch and PC panels (pages,
// editors, panel-device file, compile and command 17) and the mini panel (template,
// compile into the mini configuration, panel schematic and command 18).
#include "model/devices/VSecondLineUnits.h"
#include "support/VTestFiles.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/boreline/VBorelineMiniDevice.h"
#include "model/devices/boreline/VBorelinePanelDevice.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/object/VModelLogCapture.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace VSecondLineTesting;

namespace
{
constexpr int32_t touchPanelType = 700104;   // "BTP-7M"
constexpr int32_t pcPanelType = 700100;      // "BPC-1M"
constexpr int32_t miniPanelType = 700110;    // "BWP-K1S4M"
constexpr int32_t touchPanelPageType = 130013;
constexpr uint64_t panelUnitID = 1234;

const juce::String panelNotMappedLine = "Device \"Hall\" is NOT mapped to a physical device Yet. please map device to a physical device.\n";

juce::String panelTextOf (const void* data, size_t size)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data)), size);
}

class VBorelinePanelDeviceTest : public VSecondLineDeviceTest
{
protected:
    struct Load
    {
        bool result = false;
        juce::String message;
        juce::Array<VPhysicalDeviceFace*> loading;
    };
    static Load load (VBaseDevice& device)
    {
        Load l;
        l.result = device.VgenerateDeviceDesignFiles (l.loading, false, true, l.message);
        return l;
    }

    /** A touch page named `name` with the display order, added to the device. */
    static VBaseObject* addTouchPage (VBorelineTouchDevice& device, const juce::String& name, int32_t order)
    {
        auto* page = VBaseObject::VcreateObject (touchPanelPageType, &device, nullptr);
        if (page == nullptr)
            return nullptr;
        page->VobjectInitialize();
        dynamic_cast<VNamedComponent*> (page)->VsetName (name);
        page->VsetDisplayOrder (order);
        device.VaddChild (page);
        return page;
    }

    static juce::StringArray namesOf (const juce::Array<VBaseObject*>& objects)
    {
        juce::StringArray names;
        for (auto* object : objects)
            names.add (dynamic_cast<VNamedComponent*> (object)->VgetName());
        return names;
    }
};

//==============================================================================
// Editors open for the pages in display order 0, 1, 2 ... and stop at the first gap.
TEST_F (VBorelinePanelDeviceTest, EditorsOpenForThePagesUpToTheFirstGapInTheOrder)
{
    auto* device = newDevice<VBorelineTouchDevice> (touchPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->VgetChildCount(), 1); // "Page 1", order 0
    EXPECT_EQ (namesOf (device->VgetEditedPages()), juce::StringArray ({ "Page 1" }));

    ASSERT_NE (addTouchPage (*device, "Three", 3), nullptr);
    ASSERT_NE (addTouchPage (*device, "One", 1), nullptr);
    EXPECT_EQ (namesOf (device->VgetEditedPages()), juce::StringArray ({ "Page 1", "One" }));
}

// Loading ID 1234: the panel-device file is written to "1234temp_PanelDevice.xml"
// through a temporary file beside it (what a crash left there is replaced), read
// whole into the configuration (hashed by MD5) and handed over with the picture list
// and the name by command 17; no work file remains and nothing is left modified.
// Without a compile, or when the unit refuses, the load fails with its message.
TEST_F (VBorelinePanelDeviceTest, ATouchPanelLoadHandsItsOwnPanelFileToTheUnit)
{
    RecordingProxy<VBorelineTouchDeviceProxy>* proxy = nullptr;
    auto& unit = units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (panelUnitID, "Lobby unit", true, &proxy);
    auto* device = newDevice<VBorelineTouchDevice> (touchPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (addTouchPage (*device, "Second", 1), nullptr);
    ASSERT_TRUE (device->VattachPhysicalDevice (panelUnitID));
    const auto workFile = dataFolder().getChildFile ("1234temp_PanelDevice.xml");
    EXPECT_EQ (device->VgetWorkFile(), workFile);
    ASSERT_TRUE (dataFolder().createDirectory() && VTestFiles::VwriteText (workFile, "left by a crash"));

    // Nothing compiled yet: nothing is written or sent.
    const auto early = load (*device);
    EXPECT_FALSE (early.result);
    EXPECT_EQ (early.message, VUtility::VgetMessageText (68) + "Hall\n");
    EXPECT_TRUE (proxy->commands.isEmpty());
    EXPECT_EQ (workFile.loadFileAsString(), "left by a crash");

    auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_TRUE (r.online);
    EXPECT_EQ (r.mapped, "Lobby unit");
    EXPECT_EQ (r.state, 0);
    device->VsetModifiedWithChildren (true);

    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:17" }));
    const auto& a = proxy->lastArguments;
    ASSERT_EQ (a.size(), 3);
    auto* configuration = dynamic_cast<VBorelinePanelConfig*> (a[0].getObject());
    ASSERT_NE (configuration, nullptr);
    EXPECT_NE (dynamic_cast<VBorelinePanelImageConfig*> (a[1].getObject()), nullptr);
    EXPECT_EQ (a[2].toString(), "Hall");
    EXPECT_EQ (configuration->VgetDeviceID(), panelUnitID);

    const auto text = panelTextOf (configuration->VgetData(), (size_t) configuration->VgetDataSize());
    EXPECT_TRUE (text.contains ("XML_TYPE=\"3\"")) << text.substring (0, 200);
    EXPECT_TRUE (text.contains ("<BORPANEL_TOUCH_DEVICE"));
    EXPECT_TRUE (text.contains ("Second"));
    EXPECT_FALSE (text.contains ("left by a crash"));
    EXPECT_EQ (configuration->VgetHash(),
               VUtility::VgetMD5HexString (configuration->VgetData(), (size_t) configuration->VgetDataSize()));

    EXPECT_EQ (l.loading, (juce::Array<VPhysicalDeviceFace*> { &unit }));
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
    EXPECT_FALSE (device->VisModified());
    for (int i = 0; i < device->VgetChildCount(); ++i)
        EXPECT_FALSE (dynamic_cast<VComponent*> (device->VgetChild (i))->VisModified()) << i;
    EXPECT_EQ (device->VgetPanelConfig(), nullptr);
    EXPECT_EQ (device->VgetPanelImages(), nullptr);

    proxy->accept = false;
    ASSERT_TRUE (compile (*device).result);
    const auto refused = load (*device);
    EXPECT_FALSE (refused.result);
    EXPECT_EQ (refused.message, VUtility::VgetMessageText (75) + "Hall\n");
}

// The panel-device file carries the pages' passwords: it is written owner-only, and a
// target that cannot be written is logged and leaves the device modified.
TEST_F (VBorelinePanelDeviceTest, ThePanelDeviceFileIsOwnerOnly)
{
    auto* device = newDevice<VBorelineTouchDevice> (touchPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (dataFolder().createDirectory());
    const auto target = dataFolder().getChildFile ("Hall.xml");
    ASSERT_TRUE (device->VsaveTouchDeviceXML (target));
    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    VModelLogCapture log;
    device->VsetModified (true);
    EXPECT_FALSE (device->VsaveTouchDeviceXML (dataFolder()));
    EXPECT_TRUE (device->VisModified());
    EXPECT_TRUE (log.VgetErrors().contains ("VBorelineTouchDevice::VsaveTouchDeviceXML: Error creating temp file"))
        << log.VgetErrors().joinIntoString ("\n");
}

// A panel device is ready only when mapped to a unit of its own kind: unmapped, or
// bound to a PC panel or a DSP processor, it is skipped and the load names it.
TEST_F (VBorelinePanelDeviceTest, APanelBoundToAUnitOfAnotherKindIsNotMapped)
{
    units.add<VBorelinePCPhysicalDevice, VBorelinePCDeviceProxy> (21, "PC", true);
    units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (22, "DSP", true);
    auto* device = newDevice<VBorelineTouchDevice> (touchPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    struct Case { const char* what; uint64_t bind; };
    for (const auto& c : { Case { "unmapped", 0 }, Case { "PC unit", 21 }, Case { "DSP unit", 22 } })
    {
        device->VdetachPhysicalDevice();
        if (c.bind != 0)
            ASSERT_TRUE (device->VattachPhysicalDevice (c.bind)) << c.what;
        const auto r = compile (*device);
        EXPECT_TRUE (r.result) << c.what;
        EXPECT_FALSE (r.ready) << c.what;
        EXPECT_EQ (r.attention, 1) << c.what;

        const auto l = load (*device);
        EXPECT_FALSE (l.result) << c.what;
        EXPECT_EQ (l.message, panelNotMappedLine) << c.what;
        EXPECT_TRUE (l.loading.isEmpty()) << c.what;
    }
}

// The PC panel writes its own element and hands over an empty picture list.
TEST_F (VBorelinePanelDeviceTest, APCPanelHandsOverAnEmptyPictureList)
{
    RecordingProxy<VBorelinePCDeviceProxy>* proxy = nullptr;
    units.add<VBorelinePCPhysicalDevice, VBorelinePCDeviceProxy> (panelUnitID, "Desk", false, &proxy);
    auto* device = newDevice<VBorelinePCDevice> (pcPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->VattachPhysicalDevice (panelUnitID));

    const auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_FALSE (r.online);
    const auto l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:17" }));
    auto* configuration = dynamic_cast<VBorelinePanelConfig*> (proxy->lastArguments[0].getObject());
    auto* images = dynamic_cast<VBorelinePanelImageConfig*> (proxy->lastArguments[1].getObject());
    ASSERT_NE (configuration, nullptr);
    ASSERT_NE (images, nullptr);
    EXPECT_EQ (images->VgetNumImages(), 0);
    EXPECT_TRUE (panelTextOf (configuration->VgetData(), (size_t) configuration->VgetDataSize()).contains ("<BORPANEL_PC_DEVICE"));
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
}

//==============================================================================
class VBorelineMiniDeviceTest : public VBorelinePanelDeviceTest
{
protected:
    void SetUp() override
    {
        VBorelinePanelDeviceTest::SetUp();
        unit = &units.add<VBorelineMiniPhysicalDevice, VBorelineMiniDeviceProxy> (panelUnitID, "Door", true, &proxy);
        device = newDevice<VBorelineMiniDevice> (miniPanelType, "Hall");
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->VattachPhysicalDevice (panelUnitID));
    }

    VBorelineMiniPhysicalDevice* unit = nullptr;
    RecordingProxy<VBorelineMiniDeviceProxy>* proxy = nullptr;
    VBorelineMiniDevice* device = nullptr;
};

// A new mini device holds the mini panel of its template.
TEST_F (VBorelineMiniDeviceTest, ANewMiniPanelTakesItsPanelFromItsTemplate)
{
    ASSERT_EQ (device->VgetChildCount(), 1);
    auto* panel = dynamic_cast<VBaseContainer*> (device->VgetChild (0));
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->VisContainerKindInMask (VBorelinePanelDevice::miniPageKindBit));
    EXPECT_NE (dynamic_cast<VControlPanelPage*> (panel), nullptr);
}

// Without a compile the load fails with message 68; after one the panel-device file
// (type 6) goes through "1234temp_PanelSchematic.xml" into the panel schematic, and
// command 18 carries the configuration (hashed over its data rounded up to whole
// kilobytes), the schematic, the name and force on.
TEST_F (VBorelineMiniDeviceTest, TheLoadHandsTheConfigurationAndThePanelSchematicOver)
{
    auto l = load (*device);
    EXPECT_FALSE (l.result);
    EXPECT_EQ (l.message, "Cannot obtain compiled data for Device:Hall\n");
    EXPECT_TRUE (proxy->commands.isEmpty());

    const auto r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_TRUE (r.online);
    ASSERT_NE (device->VgetMiniPanelConfig(), nullptr);
    ASSERT_NE (device->VgetPanelSchematic(), nullptr);

    l = load (*device);
    ASSERT_TRUE (l.result) << l.message;
    EXPECT_EQ (proxy->commands, juce::StringArray ({ "0:18" }));
    const auto& a = proxy->lastArguments;
    ASSERT_EQ (a.size(), 4);
    auto* configuration = dynamic_cast<VBorelineMiniPanelConfig*> (a[0].getObject());
    auto* schematic = dynamic_cast<VDSPPeloraSchematic*> (a[1].getObject());
    ASSERT_NE (configuration, nullptr);
    ASSERT_NE (schematic, nullptr);
    EXPECT_EQ (a[2].toString(), "Hall");
    EXPECT_TRUE ((bool) a[3]);

    const auto text = panelTextOf (schematic->VgetData(), schematic->VgetDataSize());
    EXPECT_TRUE (text.contains ("XML_TYPE=\"6\"")) << text.substring (0, 200);
    EXPECT_TRUE (text.contains ("<BORPANEL_MINI_DEVICE"));
    EXPECT_TRUE (text.contains ("<MINI_PANEL"));
    EXPECT_EQ (schematic->VgetHash(), VUtility::VgetMD5HexString (schematic->VgetData(), schematic->VgetDataSize()));

    EXPECT_EQ (configuration->VgetHash(),
               VUtility::VgetMD5HexString (configuration->VgetDataArea(), (size_t) configuration->VgetRoundedSize()));

    EXPECT_EQ (l.loading, (juce::Array<VPhysicalDeviceFace*> { unit }));
    EXPECT_TRUE (tempFilesInDataFolder().isEmpty()) << tempFilesInDataFolder().joinIntoString (" ");
    EXPECT_EQ (device->VgetMiniPanelConfig(), nullptr);
    EXPECT_EQ (device->VgetPanelSchematic(), nullptr);
}

// The hash the unit compares covers the configuration's data rounded up to whole
// kilobytes (the unit's flash pages), not just the bytes written.
TEST_F (VBorelineMiniDeviceTest, TheConfigurationHashCoversWholeKilobytes)
{
    juce::ReferenceCountedObjectPtr<VBorelineMiniPanelConfig> configuration (new VBorelineMiniPanelConfig());
    juce::ReferenceCountedObjectPtr<VDSPPeloraSchematic> schematic (new VDSPPeloraSchematic());
    std::vector<uint8_t> record (1100, 0x5a);
    ASSERT_TRUE (configuration->VappendData (record.data(), (int32_t) record.size()));

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    ASSERT_TRUE (VBorelinePanelDevice::VloadMiniPanelToPhysicalDevice ("Hall", unit, configuration.get(),
                                                                        schematic.get(), loading, message))
        << message;
    EXPECT_EQ (configuration->VgetHash(), VUtility::VgetMD5HexString (configuration->VgetDataArea(), 2048));
    EXPECT_NE (configuration->VgetHash(), VUtility::VgetMD5HexString (record.data(), record.size()));
}

// A mini device bound to a touch unit is skipped.
TEST_F (VBorelineMiniDeviceTest, AMiniPanelBoundToATouchUnitIsNotMapped)
{
    units.add<VBorelineTouchPhysicalDevice, VBorelineTouchDeviceProxy> (31, "Touch", true);
    device->VdetachPhysicalDevice();
    ASSERT_TRUE (device->VattachPhysicalDevice (31));
    const auto r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.ready);
    EXPECT_EQ (r.attention, 1);
    EXPECT_EQ (device->VgetMiniPanelConfig(), nullptr);
}
} // namespace
